#pragma once

#include <QString>

// Adds the column "name" and one row per name at or over the file system's 255-byte limit, in characters of every
// UTF-8 length, each ending in ".txt".
void addLongFileNameRows();

// Whether `stored` is what the long `name` of such a row is stored under, numbered `number` (0: not numbered): the
// stem cut at a whole character only as far as 255 bytes require, then " (number)" and ".txt".
bool isFittedName(const QString &stored, const QString &name, int number);
