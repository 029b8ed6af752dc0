/*
 * Encodes text as UTF-8 and writes it to a C stream; line() and json() both end in partial(),
 * which does the flush.
 */
#include "features/command_line/presentation/console_writer.h"

#include <QJsonDocument>

void ConsoleWriter::partial(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void ConsoleWriter::line(FILE *stream, const QString &text)
{
    partial(stream, text + u'\n');
}

void ConsoleWriter::json(const QJsonObject &event)
{
    // Compact output escapes line ends inside strings, so one event stays one line.
    line(stdout, QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
}
