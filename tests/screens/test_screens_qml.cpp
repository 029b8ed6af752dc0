/*
 * Loads the real QML screens into a window and checks them from the outside. ScreenView binds a
 * screen to its state object, and a rig supplies the controller, the link and recording versions
 * of the clipboard, opener, picker and other platform services. Tests find items by object name,
 * act by key, mouse or an invoked signal, and then compare item properties with what the
 * controller and the rig recorded. Whatever depends on the link, on item creation or on an
 * animation is polled with the QTRY macros. State and rig are declared before the view, so they
 * outlive the QML bound to them.
 */
#include "features/discovery_screen/presentation/ui/discovery_screen_state.h"
#include "features/transfer_screen/presentation/controller/text_pages.h"
#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"
#include "main/theme_palette.h"
#include "support/discovery_test_kit.h"
#include "support/quick_items.h"
#include "support/recording_page.h"
#include "support/transfer_screen_rig.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Ends in a slash because the relative path of a screen is appended as it is.
const QString qmlRoot = QStringLiteral("qrc:/qt/qml/Tavrin/");
const QString transferScreen = QStringLiteral("features/transfer_screen/presentation/ui/TransferScreen.qml");

// The middle of `item`, in the window's coordinates.
QPoint center(const QQuickItem *item)
{
    // mapToScene takes in the offsets of the item's parents, such as a scrolled list. The item
    // must exist and be laid out already, or the point is meaningless.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Shows one screen's QML, bound to `state`, in a window of phone size.
class ScreenView {
public:
    ScreenView(const QString &file, ScreenState *state)
    {
        // The import path and the initial properties have to be set before setSource, which
        // creates the root object; after that they would come too late for its first bindings.
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Only the pointer is handed over. The caller keeps the state and must keep it alive as
        // long as the view.
        view.setInitialProperties({ { QStringLiteral("screenState"), QVariant::fromValue(state) } });
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(QUrl(qmlRoot + file));
        view.resize(480, 800);
        view.show();
    }

    // A QML error leaves the status short of Ready and ends the check at once. Tests call this
    // before they use rootObject(), which is null when loading failed.
    bool ready() { return view.status() == QQuickView::Ready && QTest::qWaitForWindowExposed(&view); }

    // Names such as "subtitle" or "bubble" recur in each row, so `within` narrows the search to
    // one of them. A delegate that has not been made yet gives null, which the tests poll for.
    QQuickItem *item(const QString &objectName, QQuickItem *within = nullptr)
    {
        return findItem(within ? within : view.rootObject(), objectName);
    }

    // Moves the pointer onto `item` from elsewhere: a window that opens where the last one was gets no move otherwise.
    void hover(const QQuickItem *item)
    {
        // The far corner counts as elsewhere, so the second move is a real change of position and
        // starts the hover.
        QTest::mouseMove(&view, QPoint(view.width() - 1, view.height() - 1));
        QTest::mouseMove(&view, center(item));
    }

    // Has the peer send `text`, the screen's first line, and returns that line's text item once the chat shows it.
    QQuickItem *receivedLine(TransferScreenRig &rig, const QString &text)
    {
        // The name is fixed to row 0, so this works only while the chat is still empty.
        const QString name = QStringLiteral("line_0");
        // Gives null both when the text does not arrive and when its item does not appear in time,
        // so one QVERIFY in the caller covers the two.
        if (!rig.receiveText(text) || !QTest::qWaitFor([&] { return item(name); }))
            return nullptr;
        return item(name);
    }

    // A non-visual object, such as a tool tip, by its name.
    QObject *object(const QString &objectName) { return view.rootObject()->findChild<QObject *>(objectName); }

    QQuickView view;
};

} // namespace

class ScreensQmlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Points the runtime directory at a temporary one, so the tests leave the user's session
        // directory alone. Both variables are set here, before the first screen is made.
        qputenv("XDG_RUNTIME_DIR", _runtime.path().toUtf8());
        // The offscreen platform reports no pointer, so controls would ignore hovering as on a touch screen.
        qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");
    }

    void discoveryScreenShowsTheEmptyStateThenThePeers()
    {
        AppRouter router(recordingPageBuilders());
        DiscoveryTestKit::ControllerRig<> rig;
        // A real server on this machine, so that the second peer accepts a connection when its row
        // is clicked. result() blocks until the server has started and gives the port.
        WsServer phone { rig.io };
        const qint64 phonePort = phone.start().result();
        DiscoveryScreenState state(rig.controller, router, rig.network, rig.device, rig.settings);
        state.setUp();
        // Peers are announced only after browsing has begun.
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
            QStringLiteral("Open the app on another device connected to the same Wi-Fi network"));

        // The signal brings both peers in at once. The second has the loopback address and the
        // port of the server above; the first is only looked at.
        Q_EMIT rig.udp.devicesChanged(
            { DiscoveryTestKit::peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk"), 50123),
                DiscoveryTestKit::peerRecord(
                    QStringLiteral("127.0.0.1"), QStringLiteral("Phone"), phonePort, QStringLiteral("Телефон")) });
        QTRY_VERIFY(screen.item(QStringLiteral("deviceRow_1")));
        QVERIFY(!empty->isVisible());
        // Each row has its own "subtitle" and "typeIcon", hence the search inside the row.
        QQuickItem *row = screen.item(QStringLiteral("deviceRow_0"));
        QCOMPARE(screen.item(QStringLiteral("subtitle"), row)->property("text").toString(),
            QStringLiteral("room · 192.168.1.20:50123"));
        QVERIFY(
            screen.item(QStringLiteral("typeIcon"), row)->property("source").toUrl().path().endsWith(u"desktop.svg"));
        QVERIFY(screen.item(QStringLiteral("typeIcon"), screen.item(QStringLiteral("deviceRow_1")))
                    ->property("source")
                    .toUrl()
                    .path()
                    .endsWith(u"phone.svg"));

        // Invoking the signal runs the QML handler without a pointer position. The router was not
        // started, so its depth goes from 0 to 1 and the new page is the top one.
        QMetaObject::invokeMethod(screen.item(QStringLiteral("deviceRow_1")), "clicked");
        QTRY_COMPARE(router.depth(), 1);
        QCOMPARE(static_cast<RecordingPage *>(router.topPage())->args.deviceInfo.name(), QStringLiteral("Phone"));
        // Ends what setUp began while the controller, router and settings that the state refers to
        // still exist.
        state.tearDown();
    }

    void autoSaveSwitchShowsTheStoredFlag()
    {
        TransferScreenRig rig;
        ScreenView screen(transferScreen, &rig.open());
        QVERIFY(screen.ready());
        QCOMPARE(screen.item(QStringLiteral("title"))->property("text").toString(), QStringLiteral("Chat with Desk"));
        QQuickItem *autoSave = screen.item(QStringLiteral("autoSaveSwitch"));
        QCOMPARE(autoSave->property("text").toString(), QStringLiteral("Auto-save"));
        QVERIFY(!autoSave->property("checked").toBool());
        // Changed from the controller's side, to show that the switch follows the stored flag and
        // not just its own clicks.
        rig.controller().toggleAutoSave();
        QVERIFY(autoSave->property("checked").toBool());
        // A refused store leaves the switch as it was.
        rig.platform.preferences.refuseWrites = true;
        // A switch flips itself on a click, so after a refused write it has to be brought back to
        // the stored value. The same click with writes allowed then turns it off.
        QTest::mouseClick(&screen.view, Qt::LeftButton, {}, center(autoSave));
        QVERIFY(autoSave->property("checked").toBool());
        rig.platform.preferences.refuseWrites = false;
        QTest::mouseClick(&screen.view, Qt::LeftButton, {}, center(autoSave));
        QVERIFY(!autoSave->property("checked").toBool());
        screen.hover(autoSave);
        QObject *tip = screen.object(QStringLiteral("autoSaveToolTip"));
        QTRY_VERIFY(tip->property("visible").toBool());
        // The tip names the folder that files go to. The directory is dereferenced, so the rig
        // must have one set.
        QVERIFY(tip->property("text").toString().endsWith(*rig.platform.paths.downloadsDirectory()));
        QCOMPARE(screen.item(QStringLiteral("chatTabButton"))->property("text").toString(), QStringLiteral("Chat"));
        QCOMPARE(screen.item(QStringLiteral("filesTabButton"))->property("text").toString(), QStringLiteral("Files"));
    }

    void darkSchemeRepaintsTheScreen()
    {
        TransferScreenRig rig;
        ScreenView screen(transferScreen, &rig.open());
        QVERIFY(screen.ready());
        QVERIFY(screen.receivedLine(rig, u"hello"_s));
        ThemePalette *theme = ThemePalette::of(screen.view.rootObject());
        QVERIFY(theme);
        // Both colours are read through lambdas, since they have to be fetched anew after the
        // scheme changes.
        const auto pageColor
            = [&] { return screen.view.rootObject()->property("background").value<QQuickItem *>()->property("color"); };
        const auto lineColor = [&] { return screen.item(u"line_0"_s)->property("color"); };
        // property() returns a QVariant, so the expected colour is wrapped in one to compare like
        // with like.
        QCOMPARE(pageColor(), QVariant(ThemeColors::light().pageBackground));
        QCOMPARE(lineColor(), QVariant(ThemeColors::light().text));
        // No wait is needed after this: bindings on the palette are evaluated again within the
        // call.
        theme->setDark(true);
        QCOMPARE(pageColor(), QVariant(ThemeColors::dark().pageBackground));
        QCOMPARE(lineColor(), QVariant(ThemeColors::dark().text));
    }

    // A name too long for the header is cut there; hovering the title shows all of it.
    void hoveringACutTitleShowsTheWholeName_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("tipShown");
        QTest::newRow("short") << QStringLiteral("Desk") << false;
        QTest::newRow("long") << QStringLiteral("The workstation in the far corner of the second floor office") << true;
    }

    void hoveringACutTitleShowsTheWholeName()
    {
        QFETCH(QString, peer);
        QFETCH(bool, tipShown);
        TransferScreenRig rig;
        ScreenView screen(transferScreen, &rig.open(peer));
        QVERIFY(screen.ready());
        QQuickItem *title = screen.item(QStringLiteral("title"));
        // One column serves two checks: the title is cut exactly when a tip is expected.
        QCOMPARE(title->property("truncated").toBool(), tipShown);
        screen.hover(title);
        QObject *tip = screen.object(QStringLiteral("titleToolTip"));
        QTRY_COMPARE(tip->property("visible").toBool(), tipShown);
        // The text is bound whether or not the tip is shown, so it is compared for the short name
        // too.
        QCOMPARE(tip->property("text").toString(), QStringLiteral("Chat with ") + peer);
    }

    void copyPutsTheExactLineOnTheClipboard()
    {
        TransferScreenRig rig;
        ScreenView screen(transferScreen, &rig.open());
        QVERIFY(screen.ready());
        QVERIFY(rig.receiveText(QStringLiteral("  spaced text  ")));
        // Sending a file adds a chat line of its own, row 1, whose text is copied below.
        QVERIFY(rig.sendFile(rig.outboxFile(QStringLiteral("report.pdf"))));
        QTRY_VERIFY(screen.item(QStringLiteral("copyButton_1")));
        // The spaces at both ends must survive the way through the link and the chat.
        QCOMPARE(screen.item(QStringLiteral("line_0"))->property("text").toString(), QStringLiteral("  spaced text  "));
        QQuickItem *snack = screen.item(QStringLiteral("snackBar"));
        QVERIFY(!snack->isVisible());
        QMetaObject::invokeMethod(screen.item(QStringLiteral("copyButton_1")), "clicked");
        // This is the rig's clipboard, which keeps the text for comparison; the desktop's
        // clipboard is not read here.
        QCOMPARE(rig.platform.clipboard.text, QStringLiteral("📤 report.pdf sent"));
        QVERIFY(snack->isVisible());
    }

    // Keys pressed while the user types: Escape closes an open viewer first and goes back only from the page itself.
    void keysCloseViewersGoBackAndAttach_data()
    {
        QTest::addColumn<QString>("openViewer");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<int>("pickerOpened");
        // An empty flag set means no modifier. The values below are cast to the exact column
        // types, because test data is checked against the declared type.
        const Qt::KeyboardModifiers none;
        QTest::newRow("Esc closes the picture") << u"imageViewer"_s << int(Qt::Key_Escape) << none << false << 0;
        QTest::newRow("Esc closes the long line") << u"lineViewer"_s << int(Qt::Key_Escape) << none << false << 0;
        QTest::newRow("Esc goes back") << QString() << int(Qt::Key_Escape) << none << true << 0;
        QTest::newRow("Alt+Left goes back")
            << QString() << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::AltModifier) << true << 0;
        QTest::newRow("Ctrl+W goes back")
            << QString() << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ControlModifier) << true << 0;
        QTest::newRow("Ctrl+O attaches") << QString() << int(Qt::Key_O) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                         << false << 1;
        // The same key as in the Ctrl+W row, without the modifier: the shortcut must not swallow
        // ordinary typing.
        QTest::newRow("a letter only types") << QString() << int(Qt::Key_W) << none << false << 0;
    }

    void keysCloseViewersGoBackAndAttach()
    {
        QFETCH(QString, openViewer);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, leaves);
        QFETCH(int, pickerOpened);
        TransferScreenRig rig;
        TransferScreenState &state = rig.open();
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // save() picks the format from the ".png" ending, and the name also makes the file count
        // as an image.
        const QString picture = rig.outboxFile(u"photo.png"_s);
        QVERIFY(image.save(picture));
        // The picture becomes file 0 and chat row 0, so the text after it is row 1. At twice the
        // page length that text is certain to get a "Show more" button.
        QVERIFY(rig.receiveFile(picture));
        QVERIFY(rig.receiveText(QString(TextPages::maxLength * 2, u'x')));
        ScreenView screen(transferScreen, &state);
        QVERIFY(screen.ready());
        // With the focus in the field, each key reaches the text input first, which is where a
        // shortcut could get lost.
        screen.item(u"messageField"_s)->forceActiveFocus();
        // The picture is opened through the state and the long line through its button.
        // invokeMethod returns false for a null item, so the wait also covers a row that has not
        // been made yet.
        if (openViewer == "imageViewer"_L1)
            state.open(0);
        else if (openViewer == "lineViewer"_L1)
            QTRY_VERIFY(QMetaObject::invokeMethod(screen.item(u"showMoreButton_1"_s), "clicked"));
        // The viewers are popups and not items in the page, so they are looked up as plain
        // objects.
        QObject *viewer = openViewer.isEmpty() ? nullptr : screen.object(openViewer);
        if (viewer)
            QTRY_VERIFY(viewer->property("opened").toBool());

        QTest::keyClick(&screen.view, Qt::Key(key), modifiers);
        // The future finishes when the router takes the page off, so it tells whether the key left
        // the screen.
        QCOMPARE(rig.popped.isFinished(), leaves);
        if (viewer) {
            // Escape closes the popup from the QML side; the state has to learn of it as well, or
            // it would still report a picture in view.
            QTRY_VERIFY(!viewer->property("visible").toBool());
            QVERIFY(!state.isViewingImage());
        }
        QCOMPARE(rig.platform.picker.opened, pickerOpened);
    }

    void chatFollowsNewLinesAtTheBottomAndMarksThemAbove()
    {
        TransferScreenRig rig;
        ScreenView screen(transferScreen, &rig.open());
        QVERIFY(screen.ready());
        QQuickItem *list = screen.item(u"chatList"_s);
        const auto atEnd = [list] { return list->property("atYEnd").toBool(); };
        const auto scrollToTop = [list] { QMetaObject::invokeMethod(list, "positionViewAtBeginning"); };
        // Thirty lines are more than the window can show, so the list can be scrolled away from
        // its end.
        for (int i = 0; i < 30; ++i)
            QVERIFY(rig.receiveText(u"line %1"_s.arg(i)));
        // A list view makes items only near the visible part, so the last line having one means
        // the list has moved down to it.
        QTRY_VERIFY(screen.item(u"line_29"_s));
        QTRY_VERIFY(atEnd());
        QQuickItem *marker = screen.item(u"newMessagesButton"_s);
        QVERIFY(!marker->isVisible());

        scrollToTop();
        QTRY_VERIFY(!atEnd());
        // The reader is at the top now, so the line must raise the marker and leave the position
        // as it is.
        QVERIFY(rig.receiveText(u"below the fold"_s));
        QTRY_VERIFY(marker->isVisible());
        QCOMPARE(marker->property("text").toString(), u"New messages"_s);
        QVERIFY(!atEnd());
        QTest::mouseClick(&screen.view, Qt::LeftButton, {}, center(marker));
        QTRY_VERIFY(atEnd());
        QVERIFY(!marker->isVisible());

        // One's own line brings the list down even from above.
        scrollToTop();
        QTRY_VERIFY(!atEnd());
        // The focus has to be in the field for the next two keys to type a line and send it.
        screen.item(u"messageField"_s)->forceActiveFocus();
        QTest::keyClick(&screen.view, Qt::Key_A);
        QTest::keyClick(&screen.view, Qt::Key_Return);
        QTRY_VERIFY(atEnd());
        QVERIFY(!marker->isVisible());
    }

    void ownLinesSitRightAndThePeersLeftWithTheirTimes()
    {
        TransferScreenRig rig;
        TransferScreenState &state = rig.open();
        // The peer's line comes first and is row 0; the own line is row 1. Both are there before
        // the view is made.
        QVERIFY(rig.receiveText(u"from the peer"_s));
        state.setInputText(u"mine"_s);
        state.sendText();
        ScreenView screen(transferScreen, &state);
        QVERIFY(screen.ready());
        QTRY_VERIFY(screen.item(u"lineItem_1"_s));
        // Each row has an item named "bubble", so the row is found first and the bubble inside it.
        const auto bubble = [&](int row) { return screen.item(u"bubble"_s, screen.item(u"lineItem_%1"_s.arg(row))); };
        const qreal width = screen.item(u"chatList"_s)->width();
        // Both sides keep a margin of 12: the peer's bubble starts there, and the own one ends 12
        // short of the list's width, at 468 in a list 480 wide.
        QCOMPARE(bubble(0)->x(), 12.0);
        QCOMPARE(bubble(1)->x() + bubble(1)->width(), width - 12);
        // A bubble stretched over the whole row would also end at the right margin, so the width
        // is checked to show that it hugs its short text.
        QVERIFY(bubble(1)->width() < width / 2);
        QCOMPARE(bubble(1)->property("color").value<QColor>(), ThemeColors::light().ownLine);
        QCOMPARE(bubble(0)->property("color").value<QColor>(), ThemeColors::light().surface);
        for (const int row : { 0, 1 })
            QVERIFY(!screen.item(u"time_%1"_s.arg(row))->property("text").toString().isEmpty());
        QVERIFY(!screen.item(u"pendingMark_1"_s)->isVisible());

        // Queued behind a file: dimmed, with a clock, until it goes out.
        rig.controller().messageModel()->setPending(1, true);
        // The pending flag is set straight on the model, so no file has to be in transit for the
        // mark to show.
        QVERIFY(screen.item(u"pendingMark_1"_s)->isVisible());
        QVERIFY(bubble(1)->opacity() < 1);
        screen.hover(bubble(1));
        // The tip belongs to its bubble and is not a visual item, so findChild is used in place of
        // the item search.
        QTRY_VERIFY(bubble(1)->findChild<QObject *>(u"pendingToolTip_1"_s)->property("visible").toBool());
        rig.controller().messageModel()->setPending(1, false);
        QVERIFY(!screen.item(u"pendingMark_1"_s)->isVisible());
        QCOMPARE(bubble(1)->opacity(), 1.0);
    }

    // Ctrl+V in the message field sends copied files; copied text pastes as ever.
    void pasteSendsCopiedFilesElseTypesTheText()
    {
        TransferScreenRig rig;
        TransferScreenState &state = rig.open();
        ScreenView screen(transferScreen, &state);
        QVERIFY(screen.ready());
        QQuickItem *field = screen.item(u"messageField"_s);
        field->forceActiveFocus();
        // Text goes through the application's clipboard, while copied files are taken from the
        // rig's clipboard.
        QGuiApplication::clipboard()->setText(u"copied words"_s);

        // The rig's clipboard lists no files yet, so the key falls through to the field's normal
        // paste.
        QTest::keyClick(&screen.view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->property("text").toString(), u"copied words"_s);

        // The copied text is still there, so this shows that files win over it: one file goes out
        // and the field keeps its old content without a second paste.
        rig.platform.clipboard.files = { QUrl::fromLocalFile(rig.outboxFile(u"a.txt"_s)) };
        QTest::keyClick(&screen.view, Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(rig.controller().files().size(), 1);
        QCOMPARE(field->property("text").toString(), u"copied words"_s);
    }

    // Files dragged over the screen show the drop hint, over the header as well; dropped, they are sent.
    void droppedFilesAreSent()
    {
        TransferScreenRig rig;
        TransferScreenState &state = rig.open();
        ScreenView screen(transferScreen, &state);
        QVERIFY(screen.ready());
        // The events hold only a pointer to this object, so it has to outlive both of them.
        QMimeData files;
        files.setUrls(
            { QUrl::fromLocalFile(rig.outboxFile(u"a.txt"_s)), QUrl::fromLocalFile(rig.outboxFile(u"b.txt"_s)) });
        const QPoint onHeader = center(screen.item(u"title"_s));

        // The drag is built by hand and sent straight to the window. It has to be accepted, since
        // a refused enter means that no drop would follow.
        QDragEnterEvent enter(onHeader, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&screen.view, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(screen.item(u"dropHint"_s)->isVisible());
        // The drop also ends the drag, so the hint has to go without a separate leave event.
        QDropEvent drop(onHeader, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&screen.view, &drop);

        QVERIFY(!screen.item(u"dropHint"_s)->isVisible());
        QTRY_COMPARE(rig.controller().files().size(), 2);
    }

    void aClickedLinkOpensOnTheDesktop()
    {
        TransferScreenRig rig;
        ScreenView screen(transferScreen, &rig.open());
        QVERIFY(screen.ready());
        QQuickItem *line = screen.receivedLine(rig, u"see https://example.org/page, then reply"_s);
        QVERIFY(line);
        // A line with a link is shown as rich text, which is what makes the link clickable.
        QCOMPARE(line->property("textFormat").toInt(), int(Qt::RichText));
        // Emits the signal that a click on the link would, so the test need not know where in the
        // line the link is drawn.
        QVERIFY(QMetaObject::invokeMethod(line, "linkActivated", Q_ARG(QString, u"https://example.org/page"_s)));
        QCOMPARE(rig.platform.opener.openedUrls, QList<QUrl> { QUrl(u"https://example.org/page"_s) });
    }

    // Shift+Enter breaks the line and the field grows with it, up to a few lines; Enter sends the whole text.
    void shiftEnterBreaksTheLineAndTheFieldGrows()
    {
        TransferScreenRig rig;
        ScreenView screen(transferScreen, &rig.open());
        QVERIFY(screen.ready());
        QQuickItem *field = screen.item(u"messageField"_s);
        QQuickItem *scroll = screen.item(u"messageScroll"_s);
        field->forceActiveFocus();
        // Taken before any key, as the measure for growth; the exact height depends on the font.
        const qreal oneLine = scroll->height();
        QTest::keyClick(&screen.view, Qt::Key_A);
        QTest::keyClick(&screen.view, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(&screen.view, Qt::Key_B);
        QCOMPARE(rig.controller().inputText(), u"a\nb"_s);
        QTRY_VERIFY(scroll->height() > oneLine);
        // Together with the break typed before, this makes twelve lines, well past the cap, so the
        // height has to stop growing.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(&screen.view, Qt::Key_Return, Qt::ShiftModifier);
        // The cap in InputBar.qml: about five lines.
        QTRY_COMPARE(scroll->height(), 132.0);
        QTest::keyClick(&screen.view, Qt::Key_Return);
        // The ten empty lines at the end are trimmed off before sending, while the break between
        // the letters stays.
        QCOMPARE(rig.controller().messages(), QStringList { u"a\nb"_s });
        QCOMPARE(field->property("text").toString(), QString());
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

        // Breaks the peer's end; the screen learns of it through its own end of the pair, hence
        // the wait that follows.
        rig.link->second->breakConnection();

        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(screen.item(QStringLiteral("linkStateText"))->property("text").toString(),
            QStringLiteral("Link lost: the connection broke"));
        QVERIFY(screen.item(QStringLiteral("connectAgainButton"))->isVisible());
        // These two need no wait: once the bar shows, the controls that send must be off as well.
        QVERIFY(!screen.item(QStringLiteral("sendButton"))->isEnabled());
        QVERIFY(!screen.item(QStringLiteral("attachButton"))->isEnabled());
        // What was said before the break stays readable.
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
        // The view over the literal leaves out its closing null, which would otherwise be sent as
        // one more key.
        for (const char c : QByteArrayView("word"))
            QTest::keyClick(&screen.view, c);
        QCOMPARE(rig.controller().inputText(), QStringLiteral("word"));
        QVERIFY(rig.receiveText(QStringLiteral("from the peer")));
        // The field must not be reset when the chat gets a new row.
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
        // The number is the current length modulo 97, so the words vary along the line and a wrong
        // piece of it would not compare equal. The loop stops within one word past 1,048,576
        // characters.
        while (line.size() < 1024 * 1024)
            line += QStringLiteral("word%1 ").arg(line.size() % 97);
        QVERIFY(rig.receiveText(QStringLiteral("short")));
        QVERIFY(rig.receiveText(line));
        QTRY_VERIFY(screen.item(QStringLiteral("copyButton_1")));

        const QString shown = screen.item(QStringLiteral("line_1"))->property("text").toString();
        // Compares sizes and prints only a number on failure, since a dump of the text could be
        // huge.
        QVERIFY2(shown.size() <= TextPages::maxLength, qPrintable(QString::number(shown.size())));
        // The empty case is ruled out first because startsWith accepts an empty string.
        QVERIFY(!shown.isEmpty() && line.startsWith(shown));
        QVERIFY(!screen.item(QStringLiteral("showMoreButton_0"))->isVisible());
        QQuickItem *showMore = screen.item(QStringLiteral("showMoreButton_1"));
        QVERIFY(showMore->isVisible());
        QCOMPARE(showMore->property("text").toString(), QStringLiteral("Show more"));

        QMetaObject::invokeMethod(screen.item(QStringLiteral("copyButton_1")), "clicked");
        QCOMPARE(rig.platform.clipboard.text, line);

        QMetaObject::invokeMethod(showMore, "clicked");
        // A popup is placed in the window's overlay, beside the root object and not under it, so
        // its items are searched from the window's content item.
        QQuickItem *overlay = screen.view.contentItem();
        QTRY_VERIFY(screen.item(QStringLiteral("page_0"), overlay));
        QQuickItem *pages = screen.item(QStringLiteral("linePages"), overlay);
        QVERIFY(pages->isVisible());
        // The integer quotient counts full pages, and the rest of the line needs at least one
        // more.
        QVERIFY(pages->property("count").toInt() > line.size() / TextPages::maxLength);
        // The viewer's first page is the same text as in the chat, so reading goes on where the
        // bubble stopped.
        QCOMPARE(screen.item(QStringLiteral("page_0"), overlay)->property("text").toString(), shown);
        QVERIFY(!screen.item(QStringLiteral("page_100"), overlay));
    }

    // A file on its way: its progress and a cancel button; once done, the actions on a whole file. A long name is cut
    // in the middle and shown whole on hover.
    void aFileOnItsWayShowsProgressThenTheActionsOnTheFile()
    {
        TransferScreenRig rig;
        TransferScreenState &state = rig.open();
        // The file is sent in full first; the fields of its entry are then overwritten to pose as
        // a transfer a quarter done, which keeps the test free of timing.
        QVERIFY(rig.sendFile(rig.outboxFile(u"holiday photos from the summer at the lake, all of them.zip"_s)));
        const FileEntryPtr entry = rig.controller().files().at(0);
        entry->state = FileState::Moving;
        entry->size = 200'000'000;
        entry->bytesDone = 50'000'000;
        entry->bytesPerSecond = 10'000'000;
        // The writes above go unnoticed by the model until it is told.
        rig.controller().fileModel()->entryChanged(entry);
        ScreenView screen(transferScreen, &state);
        QVERIFY(screen.ready());
        // Index 1 is the page with the files.
        screen.item(u"pages"_s)->setProperty("currentIndex", 1);
        QTRY_VERIFY(screen.item(u"fileRow_0"_s));
        QQuickItem *row = screen.item(u"fileRow_0"_s);
        // The pages slide sideways, so the test waits until the row has come to rest at the left
        // edge; a hover computed earlier would miss it.
        QTRY_COMPARE(row->mapToScene(QPointF(0, 0)).x(), 0.0);
        const auto shown = [&](const QString &name) { return screen.item(name, row)->isVisible(); };

        QVERIFY(shown(u"progressBar"_s));
        // 50,000,000 of 200,000,000 bytes.
        QCOMPARE(screen.item(u"progressBar"_s, row)->property("value").toDouble(), 0.25);
        QCOMPARE(screen.item(u"subtitle"_s, row)->property("text").toString(), u"Sending"_s);
        // The text begins with the separator because it follows the subtitle. The time left is
        // (200 - 50) / 10 = 15 s, already on a step of five.
        QCOMPARE(screen.item(u"details"_s, row)
                     ->property("text")
                     .toString()
                     .replace(QChar::Nbsp, u' ')
                     .remove(QChar(0x2060)),
            u" · 50.0 MB of 200.0 MB · 10.0 MB/s · 15 s left"_s);
        QVERIFY(shown(u"cancelButton"_s));
        QVERIFY(!shown(u"saveButton"_s));
        QVERIFY(!shown(u"showInFolderButton"_s));

        QQuickItem *name = screen.item(u"name"_s, row);
        QVERIFY(name->property("truncated").toBool());
        // The name was found cut just above, and the tip appears for that reason.
        screen.hover(name);
        QTRY_VERIFY(name->findChild<QObject *>(u"nameToolTip"_s)->property("visible").toBool());

        entry->state = FileState::Done;
        // One notification is enough to swap the progress bar and cancel button for the actions on
        // a whole file.
        rig.controller().fileModel()->entryChanged(entry);
        QVERIFY(!shown(u"progressBar"_s));
        QVERIFY(!shown(u"cancelButton"_s));
        QVERIFY(shown(u"saveButton"_s));
        QMetaObject::invokeMethod(screen.item(u"showInFolderButton"_s, row), "clicked");
        QCOMPARE(rig.platform.opener.shownInFolder, QStringList { entry->path });
    }

    void filesTabShowsEachStatesPictureAndSubtitle()
    {
        TransferScreenRig rig;
        TransferScreenState &state = rig.open();
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString picture = rig.outboxFile(QStringLiteral("PHOTO.JPG"));
        // The format is named outright, and the upper-case ending shows that the row finds an
        // image by name whatever the case.
        QVERIFY(image.save(picture, "JPG"));
        // The order of these four transfers sets the row numbers used below: 0 picture, 1 notes, 2
        // sent report, 3 the file that gets saved.
        QVERIFY(rig.receiveFile(picture));
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("notes.txt"))));
        QVERIFY(rig.sendFile(rig.outboxFile(QStringLiteral("report.pdf"))));
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("saved.txt"))));
        // The answer that the save dialog would give. The copy is finished later, so the test
        // waits for the entry's flag before it builds the screen.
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
        // A hidden icon counts as none and gives an empty string, since its source may be set even
        // when it is not shown.
        const auto icon = [&](int row) {
            QQuickItem *item
                = screen.item(QStringLiteral("fileIcon"), screen.item(QStringLiteral("fileRow_%1").arg(row)));
            return item->isVisible() ? item->property("source").toUrl().fileName() : QString();
        };
        QCOMPARE(subtitle(0), QStringLiteral("not saved"));
        QCOMPARE(subtitle(1), QStringLiteral("not saved"));
        QCOMPARE(subtitle(2), QStringLiteral("sent"));
        QCOMPARE(subtitle(3), QStringLiteral("received"));
        // The picture's row shows its thumbnail in place of an icon.
        QCOMPARE(icon(0), QString());
        QCOMPARE(icon(1), QStringLiteral("document.svg"));
        QCOMPARE(icon(2), QStringLiteral("upload.svg"));
        QCOMPARE(icon(3), QStringLiteral("document.svg"));
        QQuickItem *thumbnail = screen.item(QStringLiteral("thumbnail"), screen.item(QStringLiteral("fileRow_0")));
        QVERIFY(thumbnail->isVisible());
        QCOMPARE(thumbnail->width(), 48.0);
        // The picture is loaded in the background, so its status is polled.
        QTRY_COMPARE(thumbnail->property("status").toInt(), 1); // Image.Ready
        // Saving is offered in each of the four rows, for the sent file and the one already saved
        // too.
        for (int row = 0; row < 4; ++row)
            QVERIFY(screen.item(QStringLiteral("saveButton"), screen.item(QStringLiteral("fileRow_%1").arg(row)))
                        ->isVisible());

        const QList<FileEntryPtr> files = rig.controller().files();
        // A click on a picture opens the viewer inside the app, while another file is handed to
        // the desktop's opener.
        QMetaObject::invokeMethod(screen.item(QStringLiteral("fileRow_0")), "clicked");
        QCOMPARE(state.viewedImage(), QUrl::fromLocalFile(files.at(0)->path));
        QMetaObject::invokeMethod(screen.item(QStringLiteral("fileRow_1")), "clicked");
        QCOMPARE(rig.platform.opener.opened, QStringList { files.at(1)->path });
    }

private:
    // A member, so the directory lasts through all the tests, while the environment still names
    // its path, and is removed with the test object.
    QTemporaryDir _runtime;
};

// Unlike a guiless main, this creates a GUI application, which the windows and the clipboard need.
QTEST_MAIN(ScreensQmlTest)
#include "test_screens_qml.moc"
