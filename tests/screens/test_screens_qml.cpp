#include "features/discovery_screen/presentation/ui/discovery_screen_state.h"
#include "features/transfer_screen/presentation/controller/text_pages.h"
#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"
#include "support/discovery_test_kit.h"
#include "support/quick_items.h"
#include "support/recording_page.h"
#include "support/transfer_screen_rig.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString qmlRoot = QStringLiteral("qrc:/qt/qml/Tavrin/");
const QString transferScreen = QStringLiteral("features/transfer_screen/presentation/ui/TransferScreen.qml");

// Shows one screen's QML, bound to `state`, in a window of phone size.
class ScreenView {
public:
    ScreenView(const QString &file, ScreenState *state)
    {
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setInitialProperties({ { QStringLiteral("screenState"), QVariant::fromValue(state) } });
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(QUrl(qmlRoot + file));
        view.resize(480, 800);
        view.show();
    }

    bool ready() { return view.status() == QQuickView::Ready && QTest::qWaitForWindowExposed(&view); }

    QQuickItem *item(const QString &objectName, QQuickItem *within = nullptr)
    {
        return findItem(within ? within : view.rootObject(), objectName);
    }

    QQuickView view;
};

} // namespace

class ScreensQmlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", _runtime.path().toUtf8()); }

    void discoveryScreenShowsTheEmptyStateThenThePeers()
    {
        AppRouter router(recordingPageBuilders());
        DiscoveryTestKit::ControllerRig<> rig;
        WsServer phone { rig.io };
        const qint64 phonePort = phone.start().result();
        DiscoveryScreenState state(rig.controller, router, rig.network, rig.device);
        state.setUp();
        QTRY_VERIFY(!rig.browser.startedTypes.isEmpty());
        ScreenView screen(QStringLiteral("features/discovery_screen/presentation/ui/DiscoveryScreen.qml"), &state);
        QVERIFY(screen.ready());

        QQuickItem *title = screen.item(QStringLiteral("title"));
        QCOMPARE(title->property("text").toString(), QStringLiteral("Tavrin"));
        QCOMPARE(title->property("font").value<QFont>().pixelSize(), 32);
        QCOMPARE(title->property("font").value<QFont>().weight(), QFont::Bold);
        QQuickItem *empty = screen.item(QStringLiteral("emptyStateText"));
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->property("text").toString(),
            QStringLiteral("Откройте приложение на другом устройстве, которое подключено к той же сети WI-FI"));

        Q_EMIT rig.udp.devicesChanged(
            { DiscoveryTestKit::peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk"), 50123),
                DiscoveryTestKit::peerRecord(
                    QStringLiteral("127.0.0.1"), QStringLiteral("Phone"), phonePort, QStringLiteral("Телефон")) });
        QTRY_VERIFY(screen.item(QStringLiteral("deviceRow_1")));
        QVERIFY(!empty->isVisible());
        QQuickItem *row = screen.item(QStringLiteral("deviceRow_0"));
        QCOMPARE(screen.item(QStringLiteral("subtitle"), row)->property("text").toString(),
            QStringLiteral("192.168.1.20:50123"));
        QVERIFY(
            screen.item(QStringLiteral("typeIcon"), row)->property("source").toUrl().path().endsWith(u"desktop.svg"));
        QVERIFY(screen.item(QStringLiteral("typeIcon"), screen.item(QStringLiteral("deviceRow_1")))
                    ->property("source")
                    .toUrl()
                    .path()
                    .endsWith(u"phone.svg"));

        QMetaObject::invokeMethod(screen.item(QStringLiteral("deviceRow_1")), "clicked");
        QTRY_COMPARE(router.depth(), 1);
        QCOMPARE(static_cast<RecordingPage *>(router.topPage())->args.deviceInfo.name(), QStringLiteral("Phone"));
        state.tearDown();
    }

    void autoSaveButtonShowsTheFlagOnceItIsLoaded()
    {
        TransferScreenRig rig;
        ScreenView screen(transferScreen, &rig.open());
        QVERIFY(screen.ready());
        QCOMPARE(screen.item(QStringLiteral("title"))->property("text").toString(), QStringLiteral("Chat with Desk"));
        QQuickItem *button = screen.item(QStringLiteral("autoSaveButton"));
        QCOMPARE(button->property("text").toString(), QStringLiteral("AS disabled"));
        rig.controller().toggleAutoSave();
        QCOMPARE(button->property("text").toString(), QStringLiteral("AS enabled"));
        QMetaObject::invokeMethod(button, "clicked");
        QCOMPARE(button->property("text").toString(), QStringLiteral("AS disabled"));
        QCOMPARE(screen.item(QStringLiteral("chatTabButton"))->property("text").toString(), QStringLiteral("Chat"));
        QCOMPARE(screen.item(QStringLiteral("filesTabButton"))->property("text").toString(), QStringLiteral("Files"));
    }

    void copyPutsTheExactLineOnTheClipboard()
    {
        TransferScreenRig rig;
        ScreenView screen(transferScreen, &rig.open());
        QVERIFY(screen.ready());
        QVERIFY(rig.receiveText(QStringLiteral("  spaced text  ")));
        QVERIFY(rig.sendFile(rig.outboxFile(QStringLiteral("report.pdf"))));
        QTRY_VERIFY(screen.item(QStringLiteral("copyButton_1")));
        QCOMPARE(screen.item(QStringLiteral("line_0"))->property("text").toString(), QStringLiteral("  spaced text  "));
        QQuickItem *snack = screen.item(QStringLiteral("snackBar"));
        QVERIFY(!snack->isVisible());
        QMetaObject::invokeMethod(screen.item(QStringLiteral("copyButton_1")), "clicked");
        QCOMPARE(rig.platform.clipboard.text, QStringLiteral("📤 report.pdf sent"));
        QVERIFY(snack->isVisible());
    }

    void aLostLinkIsShownInPlaceAndSendingStops()
    {
        TransferScreenRig rig;
        ScreenView screen(transferScreen, &rig.open());
        QVERIFY(screen.ready());
        QVERIFY(rig.receiveText(QStringLiteral("hello")));
        QTRY_VERIFY(screen.item(QStringLiteral("line_0")));
        QQuickItem *bar = screen.item(QStringLiteral("linkStateBar"));
        QVERIFY(!bar->isVisible());
        QVERIFY(screen.item(QStringLiteral("sendButton"))->isEnabled());

        rig.link->second->breakConnection();

        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(screen.item(QStringLiteral("linkStateText"))->property("text").toString(),
            QStringLiteral("Link lost: the connection broke"));
        QVERIFY(screen.item(QStringLiteral("connectAgainButton"))->isVisible());
        QVERIFY(!screen.item(QStringLiteral("sendButton"))->isEnabled());
        QVERIFY(!screen.item(QStringLiteral("attachButton"))->isEnabled());
        QCOMPARE(screen.item(QStringLiteral("line_0"))->property("text").toString(), QStringLiteral("hello"));
    }

    void typedTextSurvivesAnArrivingLineAndEnterSendsIt()
    {
        TransferScreenRig rig;
        ScreenView screen(transferScreen, &rig.open());
        QVERIFY(screen.ready());
        QQuickItem *field = screen.item(QStringLiteral("messageField"));
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Type a message"));
        field->forceActiveFocus();
        for (const char c : QByteArrayView("word"))
            QTest::keyClick(&screen.view, c);
        QCOMPARE(rig.controller().inputText(), QStringLiteral("word"));
        QVERIFY(rig.receiveText(QStringLiteral("from the peer")));
        QCOMPARE(field->property("text").toString(), QStringLiteral("word"));
        QTest::keyClick(&screen.view, Qt::Key_Return);
        QCOMPARE(rig.controller().messages(), QStringList({ QStringLiteral("from the peer"), QStringLiteral("word") }));
        QCOMPARE(field->property("text").toString(), QString());
    }

    // A line of 1 MiB is drawn as its first page only, so laying it out cannot hold the window; the copy button still
    // copies all of it, and "Show more" opens the whole line as pages of which only those in view are made.
    void longLineShowsItsFirstPageAndCopiesWhole()
    {
        TransferScreenRig rig;
        ScreenView screen(transferScreen, &rig.open());
        QVERIFY(screen.ready());
        QString line;
        while (line.size() < 1024 * 1024)
            line += QStringLiteral("word%1 ").arg(line.size() % 97);
        QVERIFY(rig.receiveText(QStringLiteral("short")));
        QVERIFY(rig.receiveText(line));
        QTRY_VERIFY(screen.item(QStringLiteral("copyButton_1")));

        const QString shown = screen.item(QStringLiteral("line_1"))->property("text").toString();
        QVERIFY2(shown.size() <= TextPages::maxLength, qPrintable(QString::number(shown.size())));
        QVERIFY(!shown.isEmpty() && line.startsWith(shown));
        QVERIFY(!screen.item(QStringLiteral("showMoreButton_0"))->isVisible());
        QQuickItem *showMore = screen.item(QStringLiteral("showMoreButton_1"));
        QVERIFY(showMore->isVisible());
        QCOMPARE(showMore->property("text").toString(), QStringLiteral("Show more"));

        QMetaObject::invokeMethod(screen.item(QStringLiteral("copyButton_1")), "clicked");
        QCOMPARE(rig.platform.clipboard.text, line);

        QMetaObject::invokeMethod(showMore, "clicked");
        QQuickItem *overlay = screen.view.contentItem();
        QTRY_VERIFY(screen.item(QStringLiteral("page_0"), overlay));
        QQuickItem *pages = screen.item(QStringLiteral("linePages"), overlay);
        QVERIFY(pages->isVisible());
        QVERIFY(pages->property("count").toInt() > line.size() / TextPages::maxLength);
        QCOMPARE(screen.item(QStringLiteral("page_0"), overlay)->property("text").toString(), shown);
        QVERIFY(!screen.item(QStringLiteral("page_100"), overlay));
    }

    void filesTabShowsEachStatesPictureAndSubtitle()
    {
        TransferScreenRig rig;
        TransferScreenState &state = rig.open();
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString picture = rig.outboxFile(QStringLiteral("PHOTO.JPG"));
        QVERIFY(image.save(picture, "JPG"));
        QVERIFY(rig.receiveFile(picture));
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("notes.txt"))));
        QVERIFY(rig.sendFile(rig.outboxFile(QStringLiteral("report.pdf"))));
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("saved.txt"))));
        rig.platform.selector.chosen = rig.root.filePath(QStringLiteral("saved.txt"));
        state.download(3);
        QTRY_VERIFY(rig.controller().files().at(3)->isSaved);
        ScreenView screen(transferScreen, &state);
        QVERIFY(screen.ready());
        QTRY_VERIFY(screen.item(QStringLiteral("fileRow_3")));

        const auto subtitle = [&](int row) {
            return screen.item(QStringLiteral("subtitle"), screen.item(QStringLiteral("fileRow_%1").arg(row)))
                ->property("text")
                .toString();
        };
        const auto icon = [&](int row) {
            QQuickItem *item
                = screen.item(QStringLiteral("fileIcon"), screen.item(QStringLiteral("fileRow_%1").arg(row)));
            return item->isVisible() ? item->property("source").toUrl().fileName() : QString();
        };
        QCOMPARE(subtitle(0), QStringLiteral("not saved"));
        QCOMPARE(subtitle(1), QStringLiteral("not saved"));
        QCOMPARE(subtitle(2), QStringLiteral("sent"));
        QCOMPARE(subtitle(3), QStringLiteral("received"));
        QCOMPARE(icon(0), QString());
        QCOMPARE(icon(1), QStringLiteral("document.svg"));
        QCOMPARE(icon(2), QStringLiteral("upload.svg"));
        QCOMPARE(icon(3), QStringLiteral("document.svg"));
        QQuickItem *thumbnail = screen.item(QStringLiteral("thumbnail"), screen.item(QStringLiteral("fileRow_0")));
        QVERIFY(thumbnail->isVisible());
        QCOMPARE(thumbnail->width(), 48.0);
        QTRY_COMPARE(thumbnail->property("status").toInt(), 1); // Image.Ready
        for (int row = 0; row < 4; ++row)
            QVERIFY(screen.item(QStringLiteral("saveButton"), screen.item(QStringLiteral("fileRow_%1").arg(row)))
                        ->isVisible());

        const QList<FileEntryPtr> files = rig.controller().files();
        QMetaObject::invokeMethod(screen.item(QStringLiteral("fileRow_0")), "clicked");
        QCOMPARE(state.viewedImage(), QUrl::fromLocalFile(files.at(0)->path));
        QMetaObject::invokeMethod(screen.item(QStringLiteral("fileRow_1")), "clicked");
        QCOMPARE(rig.platform.opener.opened, QStringList { files.at(1)->path });
    }

private:
    QTemporaryDir _runtime;
};

QTEST_MAIN(ScreensQmlTest)
#include "test_screens_qml.moc"
