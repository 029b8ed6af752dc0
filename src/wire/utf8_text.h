#pragma once

#include <QByteArrayView>
#include <QString>

// Text a peer sent as UTF-8 (a JSON string, a DNS-SD TXT value), every character kept: QString::fromUtf8 drops a byte
// order mark (U+FEFF) at the start, which would change a name, room, text or file name that begins with one. Invalid
// UTF-8 turns into replacement characters.
QString utf8Text(QByteArrayView utf8);
