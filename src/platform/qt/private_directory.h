#pragma once

#include <QString>

#include <optional>

struct stat;

// This user's own directory inside a shared temporary directory such as /tmp, where nobody else can read what we put
// there or swap it for something else.
namespace PrivateDirectory {

// True when `info` describes a directory of this user that nobody else can enter.
bool isOurs(const struct stat &info);
// True when `path` itself (not what a symlink there points to) is such a directory.
bool isOurs(const QString &path);

// A new directory named `prefix` and six random characters, made with mode 0700 in one step (mkdtemp), so nobody can
// guess its name or create it first. Nothing when it cannot be made.
std::optional<QString> makeFresh(const QString &prefix);

// "<system temp>/tavrin-<uid>", created with mode 0700 when missing. In a shared /tmp anyone can create that name
// first and wait for our files; then an earlier fallback "<system temp>/tavrin-<uid>-XXXXXX" of ours is used, or a
// fresh one made like mkdtemp, and one console line says so. Nothing when none can be had.
std::optional<QString> obtain(const QString &systemTemporaryDirectory);

} // namespace PrivateDirectory
