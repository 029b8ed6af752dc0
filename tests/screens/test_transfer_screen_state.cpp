/*
 * Drives the transfer screen's state object from both ends and checks what the user would see,
 * what reaches the peer and what is handed to the desktop. The tests call the screen as its page
 * would, while traffic and link endings come from the far half of an in-process link pair. The rig
 * supplies the router, registry, platform fakes and peer, and one rig can host several visits,
 * which is how kept conversations and late link endings are tested. Work that finishes through the
 * event loop is awaited with the QTRY_ macros; what must already hold when a call returns is
 * compared directly.
 */
#include "features/transfer_screen/application/conversation_store.h"
#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"
#include "support/async_wait.h"
#include "support/transfer_screen_rig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test runs the private slots as tests. A slot ending in _data runs before its namesake and
// supplies the rows for it, and the body then runs once per row. There is no shared init or
// cleanup: every test builds its own rig as a local, so a failed check that returns early still
// tears it down.
class TransferScreenStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Covers both directions: a received text shows that the controller listens to the link, a
    // sent one that it writes to it.
    void setUpBindsTheControllerToTheLink()
    {
        TransferScreenRig rig;
        rig.open();
        QVERIFY(rig.receiveText(QStringLiteral("hello")));
        rig.controller().setInputText(QStringLiteral("hi"));
        rig.controller().sendText();
        // The text the peer sent does not count here, so the single outcome is the outgoing "hi".
        // The count has to be awaited before entry 0 is read.
        QTRY_COMPARE(rig.peer.outcomes.size(), 1);
        QCOMPARE(std::get<TextEvent>(rig.peer.event(0)).text, QStringLiteral("hi"));
    }

    // The header's title and the window's.
    void titlesNameThePeer_data()
    {
        // The rows below must stream their values in the order of these columns and with exactly
        // these types.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("windowTitle");
        QTest::newRow("named") << QStringLiteral("Desk") << QStringLiteral("Chat with Desk")
                               << QStringLiteral("Desk - Tavrin");
        QTest::newRow("long") << QStringLiteral("A very long machine name that the header cuts")
                              << QStringLiteral("Chat with A very long machine name that the header cuts")
                              << QStringLiteral("A very long machine name that the header cuts - Tavrin");
        // Without a name the window title drops the separator as well, while the header keeps its
        // prefix with the trailing space.
        QTest::newRow("empty name") << QString() << QStringLiteral("Chat with ") << QStringLiteral("Tavrin");
    }

    void titlesNameThePeer()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, windowTitle);
        TransferScreenRig rig;
        const TransferScreenState &screen = rig.open(name);
        QCOMPARE(screen.title(), title);
        QCOMPARE(screen.windowTitle(), windowTitle);
    }

    void theLinkEndingKeepsThePageAndSaysHow_data()
    {
        // The way the link ends is itself a column. The lambdas are wrapped explicitly because a
        // bare lambda has its own type, which would not match the column's.
        QTest::addColumn<std::function<void(LoopbackLink &)>>("end");
        QTest::addColumn<QString>("state");
        // A peer that leaves in an orderly way is told by name alone; the other three endings
        // share the "Link lost: " prefix followed by the reason.
        QTest::newRow("peer left") << std::function<void(LoopbackLink &)>([](LoopbackLink &peer) { peer.close(); })
                                   << QStringLiteral("Desk left");
        QTest::newRow("connection broke")
            << std::function<void(LoopbackLink &)>([](LoopbackLink &peer) { peer.breakConnection(); })
            << QStringLiteral("Link lost: the connection broke");
        QTest::newRow("refused") << std::function<void(LoopbackLink &)>([](LoopbackLink &peer) {
            peer.refuse(PeerLink::Refusal::NotAllowed);
        }) << QStringLiteral("Link lost: Desk does not take links from this device");
        QTest::newRow("busy") << std::function<void(LoopbackLink &)>([](LoopbackLink &peer) {
            peer.refuse(PeerLink::Refusal::Busy);
        }) << QStringLiteral("Link lost: Desk is busy with another link, try again later");
    }

    void theLinkEndingKeepsThePageAndSaysHow()
    {
        QFETCH(std::function<void(LoopbackLink &)>, end);
        QFETCH(QString, state);
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QVERIFY(rig.receiveText(QStringLiteral("hello")));
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("photo.png"))));
        // The sentence is empty while the link is up, so a non-empty one always means an ending in
        // this test.
        QCOMPARE(screen.linkState(), QString());
        QVERIFY(screen.isLinked());

        end(*rig.link->second);

        // The ending arrives through the event loop. The sentence is compared without a further
        // wait, so it must be in place by the time isLinked() turns false.
        QTRY_VERIFY(!screen.isLinked());
        QCOMPARE(screen.linkState(), state);
        // Depth 2 is the discovery page with this screen on top. The unfinished popped future
        // shows that the ending did not close the screen.
        QCOMPARE(rig.router.depth(), 2);
        QVERIFY(!rig.popped.isFinished());
        // A received file adds a line to the chat as well as a row to the file list, so one text
        // and one file make 2 lines and 1 row.
        QCOMPARE(screen.messages()->rowCount(), 2);
        QCOMPARE(screen.files()->rowCount(), 1);

        // A text typed now is shown as not sent, and the peer gets nothing.
        screen.setInputText(QStringLiteral("late"));
        screen.sendText();
        QCOMPARE(rig.controller().messages().last(), TransferController::notSentPrefix + QStringLiteral("late"));
        // The input is cleared although nothing was sent; the text lives on in the not-sent line.
        QCOMPARE(screen.inputText(), QString());
        // Picking files has no such line to fall back on, so without a link its future fails.
        QVERIFY(futureFailed(rig.controller().pickFiles()));

        // Leaving stays the user's choice.
        screen.goBack();
        QCOMPARE(rig.router.depth(), 1);
        QVERIFY(!rig.registry.hasInstance<TransferController>());
        // The file exchanged earlier accounts for the one outcome. Had the late text got through,
        // there would be two.
        QCOMPARE(rig.peer.outcomes.size(), 1);
    }

    // The screen is built by hand here so that the test can pass its own way of opening a link.
    // That also makes the test responsible for calling setUp() and tearDown().
    void connectAgainGoesOnWithTheSameConversation()
    {
        TransferScreenRig rig;
        LoopbackLinkPair first;
        std::unique_ptr<LoopbackLinkPair> second;
        QString dialled;
        // Plays the part of dialling: it notes the address, makes a new pair, puts the peer on the
        // far half and returns the near half in a future that is already finished. The peer is
        // connected first, so it is listening when the waiting text goes out. The captured locals
        // are declared before the screen and so outlive it.
        auto openLink = [&](const DeviceInfo &peer) {
            dialled = peer.ip();
            second = std::make_unique<LoopbackLinkPair>();
            rig.peer.service.connect(second->second);
            return Async::ready<PeerLinkPtr>(second->first);
        };
        rig.peer.service.connect(first.second);
        TransferController &controller = rig.registry.get<TransferController>();
        // The empty callback is the release step. The controller stays in the registry, because
        // the test keeps reading its transcript.
        TransferScreenState screen(
            controller, [] {}, rig.router, rig.platform.clipboard, rig.platform.opener,
            DiscoveryTestKit::peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), first.first,
            openLink);
        screen.setUp();
        // Connecting again is offered only after the link has ended, and is withdrawn once a new
        // one is up.
        QVERIFY(!screen.canConnectAgain());
        first.second->close();
        QTRY_VERIFY(screen.canConnectAgain());
        screen.setInputText(QStringLiteral("while away"));
        screen.sendText();

        screen.connectAgain();

        QTRY_VERIFY(screen.isLinked());
        QCOMPARE(dialled, QStringLiteral("192.168.1.20"));
        QCOMPARE(screen.linkState(), QString());
        QVERIFY(!screen.canConnectAgain());
        // What was typed while the link was down goes out on the new one, and the transcript keeps all of it.
        QTRY_COMPARE(rig.peer.outcomes.size(), 1);
        QCOMPARE(std::get<TextEvent>(rig.peer.event(0)).text, QStringLiteral("while away"));
        // Sending again adds a line instead of rewriting the old one: the not-sent line stays
        // first and the plain line follows it.
        QCOMPARE(controller.messages(),
            QStringList(
                { TransferController::notSentPrefix + QStringLiteral("while away"), QStringLiteral("while away") }));
        screen.setInputText(QStringLiteral("back"));
        screen.sendText();
        // The same peer service listens on both pairs, so the count goes on from 1 to 2.
        QTRY_COMPARE(rig.peer.outcomes.size(), 2);
        screen.tearDown();
    }

    // A peer that lost the link may open the next one itself: the page takes it only from its own peer, and only
    // once its own link has ended.
    void aLinkFromThePeerContinuesAnEndedConversation()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        // This one half is offered three times and refused twice, so a refusal must leave the link
        // usable for a later offer.
        LoopbackLinkPair fromPeer;
        // The address is the right one, but the screen's own link is still up.
        QVERIFY(!screen.adoptIncomingLink(fromPeer.first, QStringLiteral("192.168.1.20")));
        rig.link->second->close();
        QTRY_VERIFY(!screen.isLinked());
        // Now the link has ended, but the offer comes from another address. Both conditions have
        // to hold for the next call to succeed.
        QVERIFY(!screen.adoptIncomingLink(fromPeer.first, QStringLiteral("192.168.1.99")));

        QVERIFY(screen.adoptIncomingLink(fromPeer.first, QStringLiteral("192.168.1.20")));

        QTRY_VERIFY(screen.isLinked());
        // The peer moves to the far half of the adopted pair, so the text below can only arrive
        // over the new link.
        rig.peer.service.connect(fromPeer.second);
        QVERIFY(rig.receiveText(QStringLiteral("again")));
    }

    // The first visit's link ends only after the second visit has begun; that late end belongs to the first visit
    // and must not take the second one's news of its own link ending.
    void aSecondVisitIsToldWhenItsOwnLinkEnds()
    {
        TransferScreenRig rig;
        rig.open();
        // Nothing is awaited between this pop and the next open. A wait would run the event loop
        // and could deliver the first link's ending too early for the case under test.
        rig.router.pop();
        TransferScreenState &screen = rig.open();

        // After the second open, rig.link is the second visit's pair, so this breaks the current
        // link and not the first one.
        rig.link->second->breakConnection();

        QTRY_VERIFY(!screen.isLinked());
        QCOMPARE(screen.linkState(), QStringLiteral("Link lost: the connection broke"));
    }

    void goingBackClosesTheLinkReleasesTheControllerAndStopsWatching()
    {
        TransferScreenRig rig;
        rig.open().goBack();
        // The pop and the release both happen before goBack() returns, so they are checked without
        // waiting. Only the peer's side needs the event loop to learn of the close.
        QCOMPARE(rig.router.depth(), 1);
        QVERIFY(!rig.registry.hasInstance<TransferController>());
        // The link ends on the peer's side too; the watcher is gone, so the discovery page stays.
        QTRY_VERIFY(rig.link->second->isCompleted());
        QCOMPARE(rig.router.depth(), 1);
    }

    void tearDownDisposesTheControllerBeforeReleasingIt()
    {
        TransferScreenRig rig;
        LoopbackLinkPair link;
        // Starts as false so that the test also fails if the release callback is never called.
        bool closingWhenReleased = false;
        // The callback samples the link at the very moment of release. It sees a closing link only
        // if tearDown() has disposed the controller first; with the two steps swapped it would
        // record false.
        TransferScreenState screen(
            rig.registry.get<TransferController>(), [&] { closingWhenReleased = link.first->isClosing(); }, rig.router,
            rig.platform.clipboard, rig.platform.opener,
            DiscoveryTestKit::peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), link.first);
        screen.setUp();
        screen.tearDown();
        QVERIFY(closingWhenReleased);
    }

    // Each visit gets a new controller; the same peer (same name on the same host) gets its conversation back,
    // another peer starts with an empty one.
    void aSecondVisitGetsANewControllerAndThePeersConversation_data()
    {
        QTest::addColumn<QString>("secondPeer");
        QTest::addColumn<bool>("restored");
        QTest::newRow("same peer") << QStringLiteral("Desk") << true;
        // Only the name differs from the first visit, so this row shows that the name is part of
        // what identifies a conversation.
        QTest::newRow("another peer") << QStringLiteral("Laptop") << false;
    }

    void aSecondVisitGetsANewControllerAndThePeersConversation()
    {
        QFETCH(QString, secondPeer);
        QFETCH(bool, restored);
        TransferScreenRig rig;
        rig.open();
        TransferController *first = &rig.controller();
        QVERIFY(rig.receiveText(QStringLiteral("hello")));
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("photo.png"))));
        // An unsent draft is not part of the conversation: the second visit starts with an empty
        // input in both rows.
        rig.controller().setInputText(QStringLiteral("draft"));
        rig.router.pop();

        TransferScreenState &second = rig.open(secondPeer);

        QVERIFY(&rig.controller() != first);
        QCOMPARE(second.inputText(), QString());
        const QStringList expected = restored
            ? QStringList { QStringLiteral("hello"), QStringLiteral("📥 photo.png received") }
            : QStringList();
        QCOMPARE(rig.controller().messages(), expected);
        QCOMPARE(second.files()->rowCount(), restored ? 1 : 0);
        // The conversation goes on where it was.
        QVERIFY(rig.receiveText(QStringLiteral("again")));
        QCOMPARE(rig.controller().messages().last(), QStringLiteral("again"));
    }

    // The conversation is kept in a database file: a new store on the same file (as after a restart) shows it again,
    // with the saved state of its files, and a row whose file has gone says so.
    void aConversationOutlivesARestartAndCanBeCleared()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QVERIFY(rig.receiveText(QStringLiteral("hello")));
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("kept.txt"))));
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("gone.txt"))));
        // The selector fake answers the save dialog with this path, so row 0 is saved as a copy
        // under another name.
        rig.platform.selector.chosen = rig.root.filePath(QStringLiteral("kept copy.txt"));
        screen.download(0);
        QTRY_VERIFY(rig.controller().files().at(0)->isSaved);
        // Row 1 is never saved, and its received file is deleted, which sets up the "no longer
        // there" case.
        QVERIFY(QFile::remove(rig.controller().files().at(1)->path));
        // Popping first releases the controller, so none is still at work on the store when it is
        // reset.
        rig.router.pop();
        // Dropping the singleton makes the next lookup build a new store, which can know the
        // conversation only from the database file.
        rig.registry.resetLazySingleton(&rig.registry.get<ConversationStore>());
        // Handles pending events, deferred deletions among them, before the next visit opens.
        QTest::qWait(0);

        TransferScreenState &again = rig.open();

        QCOMPARE(rig.controller().messages(),
            QStringList({ QStringLiteral("hello"), QStringLiteral("📥 kept.txt received"),
                QStringLiteral("📥 gone.txt received") }));
        const auto subtitle
            = [&again](int row) { return again.files()->index(row, 0).data(FileRowsModel::SubtitleRole).toString(); };
        // A saved file reads "received", where one that was not saved would read "not saved".
        QCOMPARE(subtitle(0), QStringLiteral("received"));
        // Saving moves the entry's path to the chosen copy, and that new path is what comes back
        // after the restart.
        QCOMPARE(rig.controller().files().at(0)->path, rig.root.filePath(QStringLiteral("kept copy.txt")));
        QCOMPARE(subtitle(1), QStringLiteral("file no longer there"));

        again.clearConversation();
        QCOMPARE(again.messages()->rowCount(), 0);
        QCOMPARE(again.files()->rowCount(), 0);
        // Empty models alone would not show that the stored rows are gone, so the conversation is
        // opened once more.
        rig.router.pop();
        QCOMPARE(rig.open().messages()->rowCount(), 0);
    }

    void autoSaveStateFollowsTheStoredFlag()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QSignalSpy changed(&screen, &TransferScreenState::autoSaveEnabledChanged);
        QVERIFY(!screen.autoSaveEnabled());
        screen.toggleAutoSave();
        QVERIFY(screen.autoSaveEnabled());
        // The flag is written through to the preferences at once, not when the visit ends.
        QCOMPARE(rig.platform.preferences.values.value(TransferController::autoSaveKey), QVariant(true));
        screen.toggleAutoSave();
        QVERIFY(!screen.autoSaveEnabled());
        // Two toggles give two signals, one for each change.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(screen.autoSaveToolTip(),
            QStringLiteral("Copy every received file to ") + *rig.platform.paths.downloadsDirectory());

        // The next visit starts from the stored setting.
        rig.platform.preferences.values.insert(TransferController::autoSaveKey, true);
        rig.router.pop();
        // The last toggle left the flag off, so only the value put into the preferences above can
        // make this visit start with it on.
        QVERIFY(rig.open().autoSaveEnabled());
    }

    // At the bottom the chat follows every line; scrolled up it counts the peer's lines and still follows one's own.
    void chatFollowsAtTheBottomAndCountsLinesAbove()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        ChatFollower &follower = *screen.chatFollower();
        QSignalSpy follows(&follower, &ChatFollower::followRequested);
        QVERIFY(rig.receiveText(u"at the bottom"_s));
        QCOMPARE(follows.size(), 1);
        // The new line made the list longer; the view is not at the end until it has followed.
        follower.setAtEnd(false);
        // The view reported that it is not at the end, but it has not yet answered the first
        // follow request. The follower must not take that for the reader scrolling up, so the
        // count goes from 1 to 2.
        QVERIFY(rig.receiveText(u"right after"_s));
        QCOMPARE(follows.size(), 2);
        follower.setAtEnd(true);

        // This report comes after the view had reached the end, so it does mean the reader
        // scrolled away.
        follower.setAtEnd(false);
        QVERIFY(rig.receiveText(u"while reading above"_s));
        QVERIFY(rig.receiveFile(rig.outboxFile(u"notes.txt"_s)));
        QCOMPARE(follows.size(), 2);
        // A received file counts as a line like a text does: one text and one file make 2, with no
        // new follow request.
        QCOMPARE(follower.unseenLines(), 2);
        screen.setInputText(u"mine"_s);
        // One's own line brings the view down, which is the third request, and clears the count
        // because the lines above it are then seen.
        QVERIFY(screen.sendOnEnter(Qt::NoModifier));
        QCOMPARE(follows.size(), 3);
        QCOMPARE(follower.unseenLines(), 0);

        // Reaching the end and leaving it again starts a new count, so the next line makes 1.
        follower.setAtEnd(true);
        follower.setAtEnd(false);
        QVERIFY(rig.receiveText(u"one more"_s));
        QCOMPARE(follower.unseenLines(), 1);
        follower.jumpToEnd();
        QCOMPARE(follows.size(), 4);
        QCOMPARE(follower.unseenLines(), 0);
    }

    void shiftEnterLeavesTheTextForALineBreak()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        screen.setInputText(u"first line"_s);
        // False tells the caller that the key was not used, which leaves it to the text field to
        // insert the line break.
        QVERIFY(!screen.sendOnEnter(Qt::ShiftModifier));
        QCOMPARE(screen.inputText(), u"first line"_s);
        QVERIFY(rig.controller().messages().isEmpty());
        // Enter on the number pad carries KeypadModifier. It has to send as well, so a check for
        // "no modifiers at all" would be wrong.
        QVERIFY(screen.sendOnEnter(Qt::KeypadModifier));
        QCOMPARE(rig.controller().messages(), QStringList { u"first line"_s });
        QCOMPARE(screen.inputText(), QString());
    }

    void onlyWebAndMailLinksReachTheDesktop()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        for (const QString &link :
            { u"https://example.org"_s, u"file:///etc/passwd"_s, u"mailto:me@example.org"_s, u"smb://host/x"_s })
            screen.openLink(QUrl(link));
        // Comparing the whole list shows the order and also that the file and smb links were
        // dropped.
        QCOMPARE(rig.platform.opener.openedUrls,
            QList<QUrl>({ QUrl(u"https://example.org"_s), QUrl(u"mailto:me@example.org"_s) }));
    }

    void copyPutsTheLineAsItIsNowOnTheClipboardAndShowsTheSnackBar()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QVERIFY(rig.receiveText(QStringLiteral("hello")));
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("photo.png"))));
        screen.copyLine(1);
        QCOMPARE(rig.platform.clipboard.text, QStringLiteral("📥 photo.png received"));
        QCOMPARE(screen.snacks()->text(), QStringLiteral("Copied"));
        // The limit is taken from the queue's own duration plus two seconds, so a change to that
        // duration does not break the wait.
        QTRY_COMPARE_WITH_TIMEOUT(screen.snacks()->text(), QString(), SnackQueue::durationMs + 2000);
    }

    // Each failure of something the user started is told in one sentence in the snack bar, never in a dialog.
    void failuresAreToldInTheSnackBar_data()
    {
        using Provoke = std::function<void(TransferScreenRig &, TransferScreenState &)>;
        QTest::addColumn<Provoke>("provoke");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("copying") << Provoke([](TransferScreenRig &rig, TransferScreenState &screen) {
            rig.platform.clipboard.accepts = false;
            screen.copyLine(0);
        }) << QStringLiteral("Could not copy the line: the clipboard refused it.");
        // The sentence stops before the path, which depends on the rig's folder; the test compares
        // only the beginning.
        QTest::newRow("saving") << Provoke([](TransferScreenRig &rig, TransferScreenState &screen) {
            QFile::remove(rig.controller().files().at(0)->path);
            screen.download(0);
        }) << QStringLiteral("Could not save photo.png: cannot read ");
        QTest::newRow("opening") << Provoke([](TransferScreenRig &rig, TransferScreenState &screen) {
            QFile::remove(rig.controller().files().at(0)->path);
            screen.open(0);
        }) << QStringLiteral("Could not open photo.png: the file is no longer there.");
        QTest::newRow("showing in the folder") << Provoke([](TransferScreenRig &rig, TransferScreenState &screen) {
            QFile::remove(rig.controller().files().at(0)->path);
            screen.showInFolder(0);
        }) << QStringLiteral("Could not show photo.png: the file is no longer there.");
        QTest::newRow("sending") << Provoke([](TransferScreenRig &rig, TransferScreenState &screen) {
            // This path is never created, so picking works and the failure comes from sending.
            rig.platform.picker.picked = QStringList { rig.root.filePath(QStringLiteral("gone.txt")) };
            screen.pickFiles();
        }) << QStringLiteral("Could not send the files: ");
        QTest::newRow("switching auto-save") << Provoke([](TransferScreenRig &rig, TransferScreenState &screen) {
            rig.platform.preferences.refuseWrites = true;
            screen.toggleAutoSave();
        }) << QStringLiteral("Could not switch auto-save: the preference store refused auto_save_files.");
        QTest::newRow("auto-saving") << Provoke([](TransferScreenRig &rig, TransferScreenState &screen) {
            // A plain file stands where the downloads folder would be made.
            rig.platform.paths.downloads = rig.outboxFile(QStringLiteral("not a folder"));
            // Switching auto-save on succeeds. The folder is needed only when late.png arrives,
            // and that is where the failure shows.
            screen.toggleAutoSave();
            QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("late.png"))));
        }) << QStringLiteral("Could not auto-save late.png: cannot create ");
    }

    void failuresAreToldInTheSnackBar()
    {
        QFETCH(std::function<void(TransferScreenRig &, TransferScreenState &)>, provoke);
        QFETCH(QString, sentence);
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("photo.png"))));

        provoke(rig, screen);

        // The second argument prints what the bar really held when the wait runs out.
        QTRY_VERIFY2(screen.snacks()->text().startsWith(sentence), qPrintable(screen.snacks()->text()));
        QCOMPARE(rig.router.depth(), 2);
    }

    // The user dismissed the save dialog: nothing was saved, so the row stays as it was and nothing is said.
    void aDismissedSaveDialogLeavesTheRowAsItWas()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("photo.png"))));
        // An empty choice is how the selector fake reports a dismissed dialog.
        rig.platform.selector.chosen.reset();

        screen.download(0);

        QTRY_COMPARE(rig.platform.selector.opened, 1);
        // A round trip to the peer runs the event loop past the dialog's answer.
        QVERIFY(rig.receiveText(QStringLiteral("after")));
        QCOMPARE(screen.files()->index(0, 0).data(FileRowsModel::SubtitleRole).toString(), QStringLiteral("not saved"));
        QVERIFY(!rig.controller().files().at(0)->isSaved);
        QCOMPARE(screen.snacks()->text(), QString());
    }

    // A fresh account has no downloads folder: auto-save makes it and says where each file went, with a way to show
    // it.
    void autoSaveMakesTheDownloadsFolderAndSaysWhereEachFileWent()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        // Neither part of this path exists yet, so auto-save has to create the parent folder too.
        const QString downloads = rig.root.filePath(QStringLiteral("fresh/Downloads"));
        rig.platform.paths.downloads = downloads;
        screen.toggleAutoSave();

        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("x.png"))));
        QTRY_COMPARE(screen.snacks()->text(), QStringLiteral("Saved to Downloads as x.png"));
        QVERIFY(QFileInfo::exists(downloads + QStringLiteral("/x.png")));
        // The same name arrives again while x.png is in the folder. The first copy is not
        // overwritten; the second gets a number and becomes "x (1).png".
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("x.png"))));
        // Messages wait their turn in the bar, so the first one is dismissed to let the second one
        // up.
        screen.snacks()->dismiss();
        QTRY_COMPARE(screen.snacks()->text(), QStringLiteral("Saved to Downloads as x (1).png"));
        QCOMPARE(screen.snacks()->actionText(), QStringLiteral("Show"));

        screen.snacks()->triggerAction();

        // The action opens the folder, not the saved file.
        QCOMPARE(rig.platform.opener.opened, QStringList { downloads });
    }

    void inputTextIsTheControllers()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QSignalSpy changed(&screen, &TransferScreenState::inputTextChanged);
        // The spaces are kept while typing and trimmed only on sending, so the input reads " hi "
        // and the transcript "hi".
        screen.setInputText(QStringLiteral(" hi "));
        QCOMPARE(rig.controller().inputText(), QStringLiteral(" hi "));
        screen.sendText();
        QCOMPARE(screen.inputText(), QString());
        QCOMPARE(rig.controller().messages(), QStringList { QStringLiteral("hi") });
        // One change for setting the text and one for the clearing that follows the send.
        QCOMPARE(changed.size(), 2);
        QTRY_COMPARE(rig.peer.outcomes.size(), 1);
    }

    void tapOpensImagesInTheViewerAndOtherFilesWithTheSystem()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        // The upper-case extension checks that images are recognised whatever the case of their
        // names.
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("PHOTO.JPG"))));
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("notes.txt"))));
        const QList<FileEntryPtr> files = rig.controller().files();
        screen.open(1);
        QCOMPARE(rig.platform.opener.opened, QStringList { files.at(1)->path });
        screen.showInFolder(1);
        QCOMPARE(rig.platform.opener.shownInFolder, QStringList { files.at(1)->path });
        QVERIFY(screen.viewedImage().isEmpty());
        screen.open(0);
        QCOMPARE(screen.viewedImage(), QUrl::fromLocalFile(files.at(0)->path));
        // The count is still 1 from notes.txt, so the image went to the viewer alone.
        QCOMPARE(rig.platform.opener.opened.size(), 1);
        screen.closeViewer();
        QVERIFY(screen.viewedImage().isEmpty());
    }

    // A file still on its way has no whole file on disk yet: opening, showing and saving it do nothing.
    void unfinishedFilesOfferNothingToOpenOrSave_data()
    {
        QTest::addColumn<FileState>("state");
        QTest::newRow("waiting") << FileState::Waiting;
        QTest::newRow("moving") << FileState::Moving;
        QTest::newRow("cancelled") << FileState::Cancelled;
        QTest::newRow("failed") << FileState::Failed;
    }

    void unfinishedFilesOfferNothingToOpenOrSave()
    {
        QFETCH(FileState, state);
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QVERIFY(rig.receiveFile(rig.outboxFile(u"notes.txt"_s)));
        // The state is forced onto a file that arrived whole. It does exist on disk, so only the
        // state can hold the three calls back.
        rig.controller().files().at(0)->state = state;

        screen.open(0);
        screen.showInFolder(0);
        screen.download(0);

        QVERIFY(rig.platform.opener.opened.isEmpty());
        QVERIFY(rig.platform.opener.shownInFolder.isEmpty());
        QCOMPARE(rig.platform.selector.opened, 0);
    }

    // Dropping, pasting and picking all hand the files to the same sending path, in the order given.
    void droppedPastedAndPickedFilesAreSentAlike()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        const auto local = [&](const QString &name) { return QUrl::fromLocalFile(rig.outboxFile(name)); };

        // The names are given out of alphabetical order, so a sending path that sorted them would
        // fail the comparison at the end.
        screen.sendUrls({ local(u"b.txt"_s), local(u"a.txt"_s) });
        // Waiting after each way of sending fixes the order in which the entries are added.
        QTRY_COMPARE(rig.controller().files().size(), 2);
        rig.platform.clipboard.files = { local(u"c.txt"_s) };
        QVERIFY(screen.pasteFiles());
        QTRY_COMPARE(rig.controller().files().size(), 3);
        QVERIFY(rig.sendFile(rig.outboxFile(u"d.txt"_s)));

        QTRY_COMPARE(rig.controller().files().size(), 4);
        QStringList sent;
        for (const FileEntryPtr &entry : rig.controller().files())
            sent << entry->name;
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas.
        QCOMPARE(sent, (QStringList { u"b.txt"_s, u"a.txt"_s, u"c.txt"_s, u"d.txt"_s }));
        QCOMPARE(screen.snacks()->text(), QString());
    }

    // Only what is a single local file can go; the rest is named in the snack bar and the files beside it still go.
    void foldersAndRemoteAddressesAreRefused_data()
    {
        QTest::addColumn<QUrl>("refused");
        QTest::addColumn<QString>("sentence");
        // The empty address marks the folder case: the folder lies in the rig's own directory,
        // which does not exist until the test body runs.
        QTest::newRow("folder") << QUrl() << u"Folders cannot be sent: Photos. Send the files in it."_s;
        QTest::newRow("web address") << QUrl(u"https://example.org/a.txt"_s)
                                     << u"Only files on this computer can be sent: https://example.org/a.txt."_s;
    }

    void foldersAndRemoteAddressesAreRefused()
    {
        QFETCH(QUrl, refused);
        QFETCH(QString, sentence);
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        if (refused.isEmpty()) {
            QVERIFY(QDir(rig.root.path()).mkdir(u"Photos"_s));
            refused = QUrl::fromLocalFile(rig.root.filePath(u"Photos"_s));
        }

        // The refused item comes first, so a.txt arrives only if the refusal does not end the
        // whole batch.
        screen.sendUrls({ refused, QUrl::fromLocalFile(rig.outboxFile(u"a.txt"_s)) });

        QCOMPARE(screen.snacks()->text(), sentence);
        QTRY_COMPARE(rig.controller().files().size(), 1);
        QCOMPARE(rig.controller().files().at(0)->name, u"a.txt"_s);
    }

    // A copied link is text to paste, not a file to send.
    void pastingWithoutLocalFilesLeavesThePasteToTheField()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        // With nothing on the clipboard the call returns false, which tells the caller to let the
        // text field handle the paste. A web address gets the same answer.
        QVERIFY(!screen.pasteFiles());
        rig.platform.clipboard.files = { QUrl(u"https://example.org/"_s) };
        QVERIFY(!screen.pasteFiles());
        QCOMPARE(screen.snacks()->text(), QString());
    }

    void saveButtonDownloadsThatRowsEntry()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("b.txt"))));
        QVERIFY(rig.sendFile(rig.outboxFile(QStringLiteral("a.txt"))));
        const QString copy = rig.root.filePath(QStringLiteral("a copy.txt"));
        rig.platform.selector.chosen = copy;
        // Row 1 is a.txt, the file that was sent; sent files can be saved just like received ones.
        // Using the second row would expose a button tied to the first entry.
        screen.download(1);
        QTRY_VERIFY(rig.controller().files().at(1)->isSaved);
        // The dialog is offered the entry's own name, while the copy goes to the path the user
        // chose.
        QCOMPARE(rig.platform.selector.offeredName, QStringLiteral("a.txt"));
        QVERIFY(QFileInfo::exists(copy));
        QVERIFY(!rig.controller().files().at(0)->isSaved);
    }
};

// Creates a QCoreApplication without a GUI, which is enough for the event loop, signals and models
// used here; clipboard, dialogs and opener come from the rig. The moc include has to stay because
// a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TransferScreenStateTest)
#include "test_transfer_screen_state.moc"
