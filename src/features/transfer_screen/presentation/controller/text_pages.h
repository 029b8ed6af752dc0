#pragma once

#include <QStringView>

// A transcript line is laid out on the UI thread a page at a time: a whole line of 1 MiB took the window minutes to
// lay out, a page of this length takes a few milliseconds whatever the line's length.
namespace TextPages {

inline constexpr qsizetype maxLength = 2000;

// Where the page of `text` that starts at `from` ends: after at most `maxLength` characters, after the last space or
// line break of the page's final quarter when it has one (so words stay whole), and never between the two halves of
// a surrogate pair.
qsizetype end(QStringView text, qsizetype from);

} // namespace TextPages
