#pragma once

#include <QString>

#include <string>

// The text of a JSON string as the peer wrote it. QString::fromUtf8 drops a byte order mark (U+FEFF) at the start,
// which would change a name, room, text or file name that begins with one.
QString utf8Text(const std::string &utf8);
