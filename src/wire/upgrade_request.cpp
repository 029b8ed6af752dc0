/*
 * Decides from the bytes of an HTTP request head whether it opens a WebSocket.
 * isWebSocketUpgrade() cuts the head at its first blank line and checks the request line, then
 * looks up the remaining lines through headerValue() and tests the values found. Nothing is kept
 * between calls, and a head whose blank line has not arrived gives false just as a wrong one does.
 */
#include "wire/upgrade_request.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace {

constexpr QByteArrayView endOfHead = "\r\n\r\n";

// Header names compare case-insensitively; repeated headers join into one comma-separated list.
QByteArray headerValue(const QList<QByteArray> &headerLines, QByteArrayView name)
{
    QByteArray joined;
    for (const QByteArray &line : headerLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || QByteArrayView(line).first(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Joining makes a repeated single-value header fail later: two version lines of 13 become
        // "13,13", which is not "13".
        if (!joined.isEmpty())
            joined += ',';
        joined += line.sliced(colon + 1).trimmed();
    }
    return joined;
}

bool listHasToken(const QByteArray &list, QByteArrayView token)
{
    // Whole items are compared, so "keep-alive, Upgrade" holds the token "upgrade" but
    // "Upgrade-Later" does not.
    const QList<QByteArray> items = list.split(',');
    return std::any_of(items.begin(), items.end(),
        [token](const QByteArray &item) { return item.trimmed().compare(token, Qt::CaseInsensitive) == 0; });
}

bool isHttp11OrLater(const QByteArray &version)
{
    if (!version.startsWith("HTTP/"))
        return false;
    const QList<QByteArray> numbers = version.sliced(5).split('.');
    if (numbers.size() != 2)
        return false;
    bool majorOk = false;
    bool minorOk = false;
    const int major = numbers[0].toInt(&majorOk);
    const int minor = numbers[1].toInt(&minorOk);
    return majorOk && minorOk && (major > 1 || (major == 1 && minor >= 1));
}

bool isSixteenByteKey(const QByteArray &base64)
{
    // Without the abort option, characters outside the alphabet would be skipped and a damaged key
    // could still decode to 16 bytes.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 16;
}

} // namespace

bool UpgradeRequest::isWebSocketUpgrade(QByteArrayView head)
{
    const qsizetype end = head.indexOf(endOfHead);
    if (end < 0)
        return false;
    QList<QByteArray> lines = head.first(end).toByteArray().split('\n');
    for (QByteArray &line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    // split() gives at least one item, so takeFirst() has a line even for an empty head;
    // afterwards only header lines remain.
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    if (requestLine.size() != 3 || requestLine[0] != "GET" || requestLine[1].isEmpty()
        || !isHttp11OrLater(requestLine[2]))
        return false;
    return !headerValue(lines, "Host").isEmpty() && listHasToken(headerValue(lines, "Upgrade"), "websocket")
        && listHasToken(headerValue(lines, "Connection"), "Upgrade")
        && isSixteenByteKey(headerValue(lines, "Sec-WebSocket-Key"))
        && headerValue(lines, "Sec-WebSocket-Version") == "13";
}
