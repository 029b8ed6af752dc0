#pragma once

#include "common/timestamp.h"
#include "features/discovery_screen/domain/models/device_info.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The presence beacon: one compact UTF-8 JSON object {"room","port","name","type"}, members in that order, with
// non-ASCII text as raw UTF-8 rather than \u escapes.
QByteArray encodeBeacon(const QString &room, qint64 port, const QString &name, const QString &type);

// The record a beacon stands for, or nothing when the payload is not a beacon: not strict UTF-8, not a JSON object,
// a missing "room", "port", "name" or "type" (checked in that order), a member of the wrong type, or a "port" that
// does not fit a 64-bit integer. A fractional "port" is truncated toward zero; further members are ignored.
// Pure: no I/O, safe on any bytes.
std::optional<DeviceInfo> decodeBeacon(QByteArrayView payload, const QString &sourceAddress, Timestamp receivedAt);
