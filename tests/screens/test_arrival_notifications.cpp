/*
 * Runs ArrivalNotifications against a transfer screen from the rig and checks what reaches the
 * notifier. Each data row fixes the window state and the two settings, then one text arrives, one
 * line is sent and one file arrives. The recorded notifications and the unread count are compared
 * before and after the window is activated.
 */
#include "features/discovery_screen/application/peer_settings.h"
#include "main/arrival_notifications.h"
#include "platform/notifier.h"
#include "support/transfer_screen_rig.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Joins title and text, so "Desk" and "hello" become "Desk: hello". Notifications pile up in
// order, while unread holds just the last count it was given.
struct RecordingNotifier final : Notifier {
    void notify(const QString &title, const QString &text) override { shown << title + u": "_s + text; }
    void setUnreadCount(int count) override { unread = count; }

    QStringList shown;
    int unread = 0;
};

} // namespace

class ArrivalNotificationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Lines that arrive over a real link while the window is active or not, with each switch on or off.
    void onlyArrivalsInTheBackgroundAreAnnounced_data()
    {
        QTest::addColumn<bool>("windowActive");
        QTest::addColumn<QVariant>("notifySetting");
        QTest::addColumn<QVariant>("countSetting");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("unread");
        const QStringList both { u"Desk: hello"_s, u"Desk: 📥 notes.txt received"_s };
        QTest::newRow("active window") << true << QVariant() << QVariant() << QStringList() << 0;
        QTest::newRow("inactive, defaults") << false << QVariant() << QVariant() << both << 2;
        // The two switches are independent: with notifications off, both arrivals still count.
        QTest::newRow("inactive, notifications off") << false << QVariant(false) << QVariant() << QStringList() << 2;
        QTest::newRow("inactive, count off") << false << QVariant() << QVariant(false) << both << 0;
    }

    void onlyArrivalsInTheBackgroundAreAnnounced()
    {
        QFETCH(bool, windowActive);
        QFETCH(QVariant, notifySetting);
        QFETCH(QVariant, countSetting);
        QFETCH(QStringList, shown);
        QFETCH(int, unread);
        TransferScreenRig rig;
        PeerSettings settings(rig.platform.preferences);
        // An invalid QVariant leaves the setting unwritten, so those rows check the default.
        if (notifySetting.isValid())
            settings.setNotifyArrivals(notifySetting.toBool());
        if (countSetting.isValid())
            settings.setShowUnreadCount(countSetting.toBool());
        RecordingNotifier notifier;
        ArrivalNotifications arrivals(notifier, settings, [&windowActive] { return windowActive; });
        TransferScreenState &screen = rig.open(u"Desk"_s);
        arrivals.watch(*screen.messages(), screen.peerName());

        QVERIFY(rig.receiveText(u"hello"_s));
        // The expected lists hold no entry for this line and the count stops at 2, so sending must
        // neither notify nor count.
        screen.setInputText(u"my own line"_s);
        screen.sendText();
        QVERIFY(rig.receiveFile(rig.outboxFile(u"notes.txt"_s)));
        QCOMPARE(notifier.shown, shown);
        QCOMPARE(notifier.unread, unread);

        // Activation must clear the count both in the notifier and in the object; in the rows that
        // expect 2 this is a real change.
        arrivals.windowActivated();
        QCOMPARE(notifier.unread, 0);
        QCOMPARE(arrivals.unreadCount(), 0);
    }
};

QTEST_MAIN(ArrivalNotificationsTest)
#include "test_arrival_notifications.moc"
