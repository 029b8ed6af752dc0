#pragma once

#include <QString>
#include <QUrl>

// Web and mail addresses in transcript text.
namespace TextLinks {

// `text` as rich text that keeps every character, space and line break, with each http://, https:// and mailto:
// address made a link; empty when `text` has none, so the caller can draw it as plain text. An address ends at white
// space, and trailing punctuation (".", ",", ")", ...) stays outside it, as in "see https://example.org.".
QString toRichText(const QString &text);

// Whether a clicked link may be handed to the desktop: only the three schemes the chat makes links of.
bool isOpenable(const QUrl &url);

} // namespace TextLinks
