/*
 * Reads the system clock in microseconds and formats through QDateTime, appending the digits it
 * cannot hold.
 */
#include "common/timestamp.h"

#include <QDateTime>

#include <chrono>

Timestamp Timestamp::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Timestamp(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
}

QString Timestamp::toString() const
{
    // A C++ remainder takes the dividend's sign, so the shift keeps this in 0 to 999 before the
    // epoch too: -1 gives 999 here and -1 for millis.
    const qint64 micros = ((_microseconds % 1000) + 1000) % 1000;
    const qint64 millis = (_microseconds - micros) / 1000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis, _isUtc ? Qt::UTC : Qt::LocalTime);
    QString text = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}
