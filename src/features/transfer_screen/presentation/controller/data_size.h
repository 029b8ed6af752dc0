#pragma once

#include <QString>

// A byte count in decimal units, as file managers show it: "200.0 MB" is 200,000,000 bytes.
QString decimalDataSize(qint64 bytes);
