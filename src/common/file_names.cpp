#include "common/file_names.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct SplitName {
    QString stem;
    QString extension; // with its dot; empty when there is none
};

SplitName splitExtension(const QString &name)
{
    // A leading dot starts a hidden name, and a trailing one ends the stem; neither starts an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return { name, {} };
    return { name.first(dot), name.sliced(dot) };
}

qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

// The longest start of `text` that takes at most `maxBytes` of UTF-8, cut between characters.
QString cutToBytes(const QString &text, qsizetype maxBytes)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes)
        return text;
    qsizetype end = std::max<qsizetype>(maxBytes, 0);
    // Continuation bytes are 10xxxxxx: back up to the first byte of the character that does not fit.
    while (end > 0 && (uchar(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(utf8.first(end));
}

// `name` shortened so that it and `decorationBytes` more fit in a file name. The stem gives way; an extension longer
// than half the room is no real extension and is cut like the rest.
SplitName fitted(const QString &name, qsizetype decorationBytes)
{
    const qsizetype room = maxFileNameBytes - decorationBytes;
    SplitName split = splitExtension(name);
    const qsizetype extensionBytes = utf8Size(split.extension);
    if (utf8Size(split.stem) + extensionBytes <= room)
        return split;
    if (extensionBytes > room / 2)
        return { cutToBytes(name, room), {} };
    return { cutToBytes(split.stem, room - extensionBytes), split.extension };
}

} // namespace

std::optional<QString> plainFileName(const QString &received)
{
    const QString last = received.sliced(received.lastIndexOf(u'/') + 1);
    if (last.isEmpty() || last == "."_L1 || last == ".."_L1 || last.contains(QChar::Null))
        return std::nullopt;
    return last;
}

QString numberedFileName(const QString &name, int number)
{
    const QString mark = number == 0 ? QString() : u" (%1)"_s.arg(number);
    const SplitName split = fitted(name, utf8Size(mark));
    return split.stem + mark + split.extension;
}

QString partFileName(const QString &name, QStringView token)
{
    const QString suffix = u".part-"_s + token.toString();
    const SplitName split = fitted(name, 1 + utf8Size(suffix));
    return u'.' + split.stem + split.extension + suffix;
}
