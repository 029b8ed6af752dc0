/*
 * Checks how large a window opens on a first start and how its geometry is carried from one window
 * to the next. The first test compares plain sizes and needs no widget. The other two put real
 * widgets through restore and save, each with its own fake preference store, so nothing saved by
 * one test reaches another.
 */
#include "main/window_placement.h"
#include "support/transfer_platform_fakes.h"

#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

class WindowPlacementTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstSizeFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("size");
        // The rows agree with nine tenths of each available side, capped at 480x800 and never
        // under 360x480: 740 high gives 666, 500 wide gives 450, and 320x400 still gives 360x480,
        // larger than the screen itself.
        QTest::newRow("full HD") << QSize(1920, 1050) << QSize(480, 800);
        QTest::newRow("4K") << QSize(3840, 2100) << QSize(480, 800);
        QTest::newRow("just tall enough") << QSize(1280, 889) << QSize(480, 800);
        QTest::newRow("1366x768 laptop under a panel") << QSize(1366, 740) << QSize(480, 666);
        QTest::newRow("netbook") << QSize(1024, 570) << QSize(480, 513);
        QTest::newRow("narrow portrait") << QSize(500, 1200) << QSize(450, 800);
        QTest::newRow("smaller than the minimum") << QSize(320, 400) << QSize(360, 480);
    }

    void firstSizeFitsTheScreen()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, size);
        QCOMPARE(WindowPlacement::firstSize(available), size);
    }

    void aWindowOpensWhereTheLastOneClosed()
    {
        FakePreferenceStore preferences;
        WindowPlacement placement(preferences);
        QWidget first;
        placement.restore(first);
        QCOMPARE(first.minimumSize(), WindowPlacement::minimumSize);
        const QRect available = first.screen()->availableGeometry();
        QCOMPARE(first.size(), WindowPlacement::firstSize(available.size()));
        QCOMPARE(first.geometry().center(), available.center());

        // Differs from the default in both place and size, so a restore that fell back to the
        // first size would fail the last comparison.
        const QRect moved(available.topLeft() + QPoint(60, 80), WindowPlacement::minimumSize + QSize(40, 30));
        first.setGeometry(moved);
        placement.save(first);
        QWidget second;
        // A new placement over the same store shows that the geometry travels through the
        // preferences, not through the object that saved it.
        WindowPlacement(preferences).restore(second);
        QCOMPARE(second.geometry(), moved);
    }

    void unreadableGeometryFallsBackToTheFirstSize()
    {
        FakePreferenceStore preferences;
        preferences.values.insert(u"window_geometry"_s, QByteArrayLiteral("not a geometry"));
        QWidget window;
        WindowPlacement(preferences).restore(window);
        QCOMPARE(window.size(), WindowPlacement::firstSize(window.screen()->availableGeometry().size()));
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "test_window_placement.moc"
