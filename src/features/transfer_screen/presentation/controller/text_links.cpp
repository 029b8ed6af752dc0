#include "features/transfer_screen/presentation/controller/text_links.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace TextLinks {

namespace {

// Greedy up to white space or a character that cannot be in an address; the trailing punctuation is trimmed after.
const QRegularExpression address(u"\\b(?:https?://|mailto:)[^\\s<>\"]+"_s, QRegularExpression::CaseInsensitiveOption);
const QString trailingPunctuation = u".,;:!?)]}'"_s;

QString escaped(QStringView text)
{
    return text.toString().toHtmlEscaped();
}

} // namespace

QString toRichText(const QString &text)
{
    QString html;
    qsizetype done = 0;
    bool found = false;
    for (QRegularExpressionMatchIterator it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QStringView link = QStringView(text).sliced(match.capturedStart(), match.capturedLength());
        while (!link.isEmpty() && trailingPunctuation.contains(link.back()))
            link.chop(1);
        const QUrl url(link.toString(), QUrl::StrictMode);
        const bool isWeb = url.scheme().startsWith("http"_L1, Qt::CaseInsensitive);
        if (!url.isValid() || (isWeb ? url.host().isEmpty() : url.path().isEmpty()))
            continue;
        html += escaped(QStringView(text).sliced(done, match.capturedStart() - done));
        html += u"<a href=\""_s + escaped(url.toString(QUrl::FullyEncoded)) + u"\">"_s + escaped(link) + u"</a>"_s;
        done = match.capturedStart() + link.size();
        found = true;
    }
    if (!found)
        return {};
    html += escaped(QStringView(text).sliced(done));
    // Rich text collapses white space; pre-wrap keeps it, line breaks included, and still wraps long lines.
    return u"<span style=\"white-space: pre-wrap\">"_s + html + u"</span>"_s;
}

bool isOpenable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http"_L1 || scheme == "https"_L1 || scheme == "mailto"_L1);
}

} // namespace TextLinks
