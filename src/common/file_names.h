#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The names this app gives files it writes. Pure rules, no I/O: callers try them on the disk.
//
// Every name made here fits `maxFileNameBytes` of UTF-8: when it would not, the stem is shortened (whole characters
// only) and the extension kept, so a long name received from a peer can always be stored, numbered and staged.

// Most file systems refuse a longer file name, in bytes (NAME_MAX on Linux; APFS counts UTF-8 bytes likewise).
inline constexpr qsizetype maxFileNameBytes = 255;

// The file name that a name received from a peer stands for: its last path component, so it can never point outside
// the directory it is stored in. Nothing for a name that is no file name there: empty, ".", "..", or holding a NUL
// (which the file system would cut at).
std::optional<QString> plainFileName(const QString &received);

// `name` with " (number)" before its extension, made to fit: "photo.jpg", 2 -> "photo (2).jpg". Number 0 gives `name`
// itself (shortened if it does not fit). Only the last extension counts ("a.tar (1).gz"); a leading dot starts a
// hidden name and a trailing dot ends the stem ("notes. (1)"), neither an extension.
QString numberedFileName(const QString &name, int number);

// The hidden name a file for `name` is written under until it is complete: "." + name + ".part-" + token, made to
// fit. `token` tells apart files of one name written at the same time.
QString partFileName(const QString &name, QStringView token);
