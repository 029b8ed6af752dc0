#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"
#include "support/transfer_screen_rig.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TransferScreenStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void setUpBindsTheControllerToTheLink()
    {
        TransferScreenRig rig;
        rig.open();
        QVERIFY(rig.receiveText(QStringLiteral("hello")));
        rig.controller().setInputText(QStringLiteral("hi"));
        rig.controller().sendText();
        QTRY_COMPARE(rig.peer.events.size(), 1);
        QCOMPARE(std::get<TextEvent>(rig.peer.event(0)).text, QStringLiteral("hi"));
    }

    // The header's title and the window's.
    void titlesNameThePeer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("windowTitle");
        QTest::newRow("named") << QStringLiteral("Desk") << QStringLiteral("Chat with Desk")
                               << QStringLiteral("Desk - Tavrin");
        QTest::newRow("long") << QStringLiteral("A very long machine name that the header cuts")
                              << QStringLiteral("Chat with A very long machine name that the header cuts")
                              << QStringLiteral("A very long machine name that the header cuts - Tavrin");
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

    void theLinkEndingPopsThePageAndTearsItDown()
    {
        TransferScreenRig rig;
        rig.open();
        QPointer<TransferController> controller = &rig.controller();
        rig.link->second->close();
        QTRY_COMPARE(rig.router.depth(), 1);
        QVERIFY(rig.popped.isFinished());
        QVERIFY(!rig.registry.hasInstance<TransferController>());
        QTRY_VERIFY(controller.isNull());
    }

    void goingBackClosesTheLinkReleasesTheControllerAndStopsWatching()
    {
        TransferScreenRig rig;
        rig.open().goBack();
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
        bool closingWhenReleased = false;
        TransferScreenState screen(
            rig.registry.get<TransferController>(), [&] { closingWhenReleased = link.first->isClosing(); }, rig.router,
            rig.platform.clipboard, rig.platform.opener,
            DiscoveryTestKit::peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("Desk")), link.first);
        screen.setUp();
        screen.tearDown();
        QVERIFY(closingWhenReleased);
    }

    void aSecondVisitGetsANewController()
    {
        TransferScreenRig rig;
        rig.open();
        TransferController *first = &rig.controller();
        QVERIFY(rig.receiveText(QStringLiteral("hello")));
        rig.controller().setInputText(QStringLiteral("draft"));
        rig.router.pop();
        TransferScreenState &second = rig.open();
        QVERIFY(&rig.controller() != first);
        QCOMPARE(second.messages()->rowCount(), 0);
        QCOMPARE(second.files()->rowCount(), 0);
        QCOMPARE(second.inputText(), QString());
    }

    void autoSaveStateFollowsTheStoredFlag()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QSignalSpy changed(&screen, &TransferScreenState::autoSaveEnabledChanged);
        QVERIFY(!screen.autoSaveEnabled());
        screen.toggleAutoSave();
        QVERIFY(screen.autoSaveEnabled());
        QCOMPARE(rig.platform.preferences.values.value(TransferController::autoSaveKey), QVariant(true));
        screen.toggleAutoSave();
        QVERIFY(!screen.autoSaveEnabled());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(screen.autoSaveToolTip(),
            QStringLiteral("Copy every received file to ") + *rig.platform.paths.downloadsDirectory());

        // The next visit starts from the stored setting.
        rig.platform.preferences.values.insert(TransferController::autoSaveKey, true);
        rig.router.pop();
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
        QVERIFY(rig.receiveText(u"right after"_s));
        QCOMPARE(follows.size(), 2);
        follower.setAtEnd(true);

        follower.setAtEnd(false);
        QVERIFY(rig.receiveText(u"while reading above"_s));
        QVERIFY(rig.receiveFile(rig.outboxFile(u"notes.txt"_s)));
        QCOMPARE(follows.size(), 2);
        QCOMPARE(follower.unseenLines(), 2);
        screen.setInputText(u"mine"_s);
        QVERIFY(screen.sendOnEnter(Qt::NoModifier));
        QCOMPARE(follows.size(), 3);
        QCOMPARE(follower.unseenLines(), 0);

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
        QVERIFY(!screen.sendOnEnter(Qt::ShiftModifier));
        QCOMPARE(screen.inputText(), u"first line"_s);
        QVERIFY(rig.controller().messages().isEmpty());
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
        QCOMPARE(screen.snackText(), QStringLiteral("Скопировано"));
        QTRY_COMPARE_WITH_TIMEOUT(screen.snackText(), QString(), TransferScreenState::snackDurationMs + 2000);
    }

    void aFailedClipboardWriteShowsNoSnackBar()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QVERIFY(rig.receiveText(QStringLiteral("hello")));
        rig.platform.clipboard.accepts = false;
        screen.copyLine(0);
        QCOMPARE(screen.snackText(), QString());
    }

    void inputTextIsTheControllers()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QSignalSpy changed(&screen, &TransferScreenState::inputTextChanged);
        screen.setInputText(QStringLiteral(" hi "));
        QCOMPARE(rig.controller().inputText(), QStringLiteral(" hi "));
        screen.sendText();
        QCOMPARE(screen.inputText(), QString());
        QCOMPARE(rig.controller().messages(), QStringList { QStringLiteral("hi") });
        QCOMPARE(changed.size(), 2);
        QTRY_COMPARE(rig.peer.events.size(), 1);
    }

    void tapOpensImagesInTheViewerAndOtherFilesWithTheSystem()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("PHOTO.JPG"))));
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("notes.txt"))));
        const QList<FileEntryPtr> files = rig.controller().files();
        screen.open(1);
        QCOMPARE(rig.platform.opener.opened, QStringList { files.at(1)->path });
        QVERIFY(screen.viewedImage().isEmpty());
        screen.open(0);
        QCOMPARE(screen.viewedImage(), QUrl::fromLocalFile(files.at(0)->path));
        QCOMPARE(rig.platform.opener.opened.size(), 1);
        screen.closeViewer();
        QVERIFY(screen.viewedImage().isEmpty());
    }

    void saveButtonDownloadsThatRowsEntry()
    {
        TransferScreenRig rig;
        TransferScreenState &screen = rig.open();
        QVERIFY(rig.receiveFile(rig.outboxFile(QStringLiteral("b.txt"))));
        QVERIFY(rig.sendFile(rig.outboxFile(QStringLiteral("a.txt"))));
        const QString copy = rig.root.filePath(QStringLiteral("a copy.txt"));
        rig.platform.selector.chosen = copy;
        screen.download(1);
        QTRY_VERIFY(rig.controller().files().at(1)->isSaved);
        QCOMPARE(rig.platform.selector.offeredName, QStringLiteral("a.txt"));
        QVERIFY(QFileInfo::exists(copy));
        QVERIFY(!rig.controller().files().at(0)->isSaved);
    }
};

QTEST_GUILESS_MAIN(TransferScreenStateTest)
#include "test_transfer_screen_state.moc"
