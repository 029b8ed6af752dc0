/*
 * Shows the progress and result of a SendRun, as JSON events, a redrawn bar or plain lines. The
 * style is fixed at construction, and from then on the run's signals drive everything. The opening
 * of the link starts the clock from which speed and duration are measured, so time spent finding
 * the peer is not counted. Progress updates the byte count that the speed and the closing summary
 * share.
 */
#include "features/command_line/presentation/send_reporter.h"

#include "features/command_line/application/send_run.h"
#include "features/command_line/presentation/console_writer.h"

#include <QFileInfo>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Redrawing more often only costs the terminal work; a JSON reader gets the same pace.
constexpr qint64 redrawIntervalMs = 200;
// Number of cells between the brackets, not the length of the whole line.
constexpr int barWidth = 30;

QString describe(const SendItem &item)
{
    return item.kind == SendItem::Kind::File ? QFileInfo(item.value).fileName() : u"a text"_s;
}

} // namespace

QString formatDuration(qint64 seconds)
{
    // Under an hour the form is minutes and seconds: 75 gives 1:15. From an hour on the minutes
    // are padded too: 3725 gives 1:02:05.
    if (seconds < 3600)
        return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
    return u"%1:%2:%3"_s.arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString formatBytes(double bytes)
{
    static const char *const units[] = { "B", "kB", "MB", "GB", "TB" };
    int unit = 0;
    // Decimal units: 1536000 is divided twice and gives '1.5 MB'. The bound on unit stops at the
    // last entry, so larger values stay in TB.
    while (bytes >= 1000 && unit < 4) {
        bytes /= 1000;
        ++unit;
    }
    return unit == 0 ? u"%1 B"_s.arg(qint64(bytes))
                     : u"%1 %2"_s.arg(bytes, 0, 'f', 1).arg(QLatin1StringView(units[unit]));
}

QString progressBar(qint64 sent, qint64 total, double bytesPerSecond, int width)
{
    // An empty total counts as complete, which avoids dividing by zero. For 50 of 200 bytes at 10
    // bytes a second and width 30: 25%, 7 cells filled, 23 dots, 0:15 left.
    const double done = total > 0 ? double(sent) / double(total) : 1.0;
    const int filled = int(done * width);
    // Without a speed yet there is no estimate to make, and dashes take its place.
    const QString timeLeft
        = bytesPerSecond > 0 ? formatDuration(qint64(double(total - sent) / bytesPerSecond)) : u"-:--"_s;
    return u"%1% [%2%3] %4/s, %5 left"_s.arg(int(done * 100), 3)
        .arg(QString(filled, u'#'), QString(width - filled, u'.'), formatBytes(bytesPerSecond), timeLeft);
}

SendReporter::SendReporter(SendRun &run, Style style, QObject *parent)
    : QObject(parent)
    , _style(style)
{
    connect(&run, &SendRun::linkOpened, this, &SendReporter::_onLinkOpened);
    connect(&run, &SendRun::progress, this, &SendReporter::_onProgress);
    connect(&run, &SendRun::itemSent, this, &SendReporter::_onItemSent);
    connect(&run, &SendRun::finished, this, &SendReporter::_onFinished);
}

SendReporter::Style SendReporter::styleFor(bool json)
{
    if (json)
        return Style::Json;
    // Asks about standard error because the bar is drawn there; redirecting standard output does
    // not turn the bar off.
    return isatty(STDERR_FILENO) ? Style::Bar : Style::Lines;
}

void SendReporter::_onLinkOpened(const QString &host, quint16 port)
{
    _sinceOpen.start();
    if (_style == Style::Json)
        ConsoleWriter::json({ { u"event"_s, u"link"_s }, { u"host"_s, host }, { u"port"_s, port } });
    else
        ConsoleWriter::line(stderr, u"Link open to %1:%2."_s.arg(host).arg(port));
}

void SendReporter::_onProgress(qint64 sent, qint64 total)
{
    // Stored before the early return, so the totals stay right even when this update is not shown.
    _sent = sent;
    const qint64 now = _sinceOpen.elapsed();
    // A negative _lastShownMs lets an update through at once, and the last one (sent equal to
    // total) is shown whatever the pace, so the display ends at 100%.
    if (_lastShownMs >= 0 && now - _lastShownMs < redrawIntervalMs && sent < total)
        return;
    _lastShownMs = now;
    if (_style == Style::Json) {
        ConsoleWriter::json({ { u"event"_s, u"progress"_s }, { u"sent"_s, sent }, { u"total"_s, total },
            { u"bytesPerSecond"_s, qint64(_bytesPerSecond()) } });
    } else if (_style == Style::Bar) {
        // The carriage return moves back to the start of the line, so each bar is drawn over the
        // one before.
        ConsoleWriter::partial(stderr, u"\r"_s + progressBar(sent, total, _bytesPerSecond(), barWidth));
        _barShown = true;
    }
}

void SendReporter::_onItemSent(const SendItem &item)
{
    // In the bar style nothing is printed here, as a line would cut into the bar.
    if (_style == Style::Json) {
        const bool file = item.kind == SendItem::Kind::File;
        ConsoleWriter::json({ { u"event"_s, u"sent"_s }, { u"kind"_s, file ? u"file"_s : u"text"_s },
            { file ? u"path"_s : u"text"_s, item.value } });
    } else if (_style == Style::Lines) {
        ConsoleWriter::line(stderr, u"Sent %1."_s.arg(describe(item)));
    }
}

void SendReporter::_onFinished(ExitCode code, const QString &problem)
{
    // Comes first so that the summary or the problem does not start on the bar's line.
    _clearBar();
    // The clock has not started if no link was opened; the duration is then 0.
    const double seconds = _sinceOpen.isValid() ? double(_sinceOpen.elapsed()) / 1000 : 0;
    if (_style == Style::Json) {
        QJsonObject event { { u"event"_s, code == ExitCode::Done ? u"done"_s : u"error"_s },
            { u"exitCode"_s, int(code) }, { u"bytes"_s, _sent }, { u"seconds"_s, seconds } };
        if (!problem.isEmpty())
            event.insert(u"message"_s, problem);
        ConsoleWriter::json(event);
    } else if (code == ExitCode::Done) {
        ConsoleWriter::line(stderr,
            u"Done: %1 in %2 s, %3/s."_s.arg(formatBytes(double(_sent)))
                .arg(seconds, 0, 'f', 1)
                .arg(formatBytes(_bytesPerSecond())));
    }
    // In the JSON style the problem therefore appears twice, in the event and on standard error.
    if (!problem.isEmpty())
        ConsoleWriter::line(stderr, problem);
}

void SendReporter::_clearBar()
{
    // Leaves the bar visible and only ends its line. Resetting the flag keeps a second call from
    // adding an empty line.
    if (_barShown)
        ConsoleWriter::line(stderr, QString());
    _barShown = false;
}

double SendReporter::_bytesPerSecond() const
{
    const qint64 ms = _sinceOpen.isValid() ? _sinceOpen.elapsed() : 0;
    // The average since the link opened, not the current rate: 5000000 bytes after 2000 ms give
    // 2500000. It is 0 until a millisecond has passed.
    return ms > 0 ? double(_sent) * 1000 / double(ms) : 0;
}
