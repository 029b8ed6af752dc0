#pragma once

#include "features/command_line/domain/command_arguments.h"

#include <QElapsedTimer>
#include <QObject>

class SendRun;

// Shows a send as it goes: a progress bar with speed and time left on a terminal, plain lines otherwise, or one JSON
// object a line on standard output. Problems always go to standard error as one sentence.
class SendReporter : public QObject {
    Q_OBJECT
public:
    enum class Style { Bar, Lines, Json };

    SendReporter(SendRun &run, Style style, QObject *parent = nullptr);

    // The bar on a terminal, lines otherwise, JSON when asked.
    static Style styleFor(bool json);

private:
    void _onLinkOpened(const QString &host, quint16 port);
    void _onProgress(qint64 sent, qint64 total);
    void _onItemSent(const SendItem &item);
    void _onFinished(ExitCode code, const QString &problem);
    void _clearBar();
    double _bytesPerSecond() const;

    Style _style;
    QElapsedTimer _sinceOpen;
    qint64 _lastShownMs = -1;
    qint64 _sent = 0;
    bool _barShown = false;
};

// "0:07", "1:02:03": a duration for people.
QString formatDuration(qint64 seconds);
// "512 B", "1.5 MB": a size in decimal units, as file managers show it.
QString formatBytes(double bytes);
// The terminal's progress line: percent, a bar of `width` cells, speed and time left.
QString progressBar(qint64 sent, qint64 total, double bytesPerSecond, int width);
