#pragma once

#include <QByteArray>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QString>

struct ResolvedService {
    QString hostName;
    qint64 port = 0;
    QMap<QString, QByteArray> txt;
};

// Browses DNS-SD for one service type and reports each resolved service. Signals are emitted on the UI thread.
class DnsSdBrowser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Completes once browsing runs; fails when it cannot start (no daemon, for instance).
    virtual QFuture<void> startBrowsing(const QString &serviceType) = 0;
    virtual void stopBrowsing() = 0;

Q_SIGNALS:
    void serviceResolved(const ResolvedService &service);
    void browsingFailed(const QString &error);
};
