/*
 * Checks how Async::logFailure reports the outcome of a future that nobody waits for. Each row
 * drives a QPromise to one outcome, before or after its future is handed over, while a LogCapture
 * gathers what is logged. The captured lines are then compared with the expected ones, category
 * included.
 */
#include "common/async.h"
#include "common/logging.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every message logged while it lives, as "category: text".
class LogCapture {
public:
    // The message handler is one per process, so the previous one is remembered here and put back
    // by the destructor. Captures must therefore end in the reverse order of their start.
    LogCapture() { _previous = qInstallMessageHandler(&LogCapture::_record); }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        lines().clear();
    }

    // Static because a Qt message handler is a plain function and carries no object. The
    // destructor empties the list, so one row's lines do not leak into the next.
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    // The severity is not recorded, so the tests compare category and text only.
    static void _record(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        lines().append(QString::fromUtf8(context.category) + u": "_s + message);
    }

    QtMessageHandler _previous = nullptr;
};

} // namespace

class TestAsync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A future nobody waits for leaves one warning on its category when it fails, whether it had failed before it was
    // handed over or fails later; success and cancellation leave nothing.
    void logFailureWarnsOnlyWhenTheFutureFails_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("expected");
        const QStringList warning { u"tavrin.transfer: Saving a.txt failed: disk full"_s };
        QTest::newRow("failed before") << u"failed before"_s << warning;
        QTest::newRow("fails later") << u"fails later"_s << warning;
        QTest::newRow("succeeds later") << u"succeeds later"_s << QStringList();
        QTest::newRow("cancelled") << u"cancelled"_s << QStringList();
    }

    void logFailureWarnsOnlyWhenTheFutureFails()
    {
        QFETCH(QString, outcome);
        QFETCH(QStringList, expected);
        LogCapture log;
        QPromise<int> promise;
        promise.start();
        if (outcome == u"failed before") {
            promise.setException(TavrinError(u"disk full"_s));
            promise.finish();
        }
        // In the "failed before" row the future is already finished at this point; in the others
        // its outcome is still open.
        Async::logFailure(promise.future(), lcTransfer, u"Saving a.txt"_s);
        if (outcome == u"fails later") {
            promise.setException(TavrinError(u"disk full"_s));
            promise.finish();
        } else if (outcome == u"succeeds later") {
            promise.addResult(1);
            promise.finish();
        } else if (outcome == u"cancelled") {
            // Each future taken from the promise shares its state, so cancelling this one also
            // cancels the one handed over above.
            promise.future().cancel();
            promise.finish();
        }
        // No event loop runs between finishing the promise and this check, so the warning has to
        // be written while finish() or logFailure runs.
        QCOMPARE(LogCapture::lines(), expected);
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "test_async.moc"
