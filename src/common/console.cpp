/*
 * Writes a line either to a sink, when one is set, or as UTF-8 to the current stream.
 */
#include "common/console.h"

#include <cstdio>

namespace {

std::function<void(const QString &)> &sink()
{
    static std::function<void(const QString &)> current;
    return current;
}

FILE *&stream()
{
    static FILE *current = stdout;
    return current;
}

} // namespace

void Console::writeLine(const QString &line)
{
    // The sink gets the line without a newline, and the stream chosen by useStandardError is then
    // left untouched.
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream());
    std::fputc('\n', stream());
    std::fflush(stream());
}

void Console::useStandardError()
{
    stream() = stderr;
}

void Console::setSinkForTesting(std::function<void(const QString &)> newSink)
{
    sink() = std::move(newSink);
}
