#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"
#include "support/screen_fakes.h"

#include <QSignalSpy>
#include <QTest>

using namespace ScreenFakes;

namespace {

FileEntryPtr entry(const QString &name, bool isSent, bool isSaved = false)
{
    return std::make_shared<FileEntry>(FileEntry { name, QStringLiteral("/tmp/received/") + name, isSent, isSaved });
}

// The discovery page records; each transfer page is a TransferScreenState over a fresh fake controller.
struct Fixture {
    Fixture()
        : router({ .discovery = [](AppRouter &) { return std::make_unique<RecordingPage>(); },
            .transfer =
                [this](AppRouter &r, const TransferRouteArgs &args) {
                    auto backend = std::make_unique<Transfer>();
                    transfer = backend.get();
                    return std::make_unique<TransferScreenState>(
                        std::move(backend), r, clipboard, opener, args.deviceInfo, args.socket);
                } })
    {
        router.start();
    }

    TransferScreenState &open(const QString &peerName = QStringLiteral("Desk"))
    {
        link = makeLink();
        popped = router.push(TransferRoute(device(QStringLiteral("192.168.1.20"), peerName), link));
        return *static_cast<TransferScreenState *>(router.topPage());
    }

    ClipboardFake clipboard;
    Opener opener;
    Transfer *transfer = nullptr;
    std::shared_ptr<Link> link;
    QFuture<void> popped;
    AppRouter router;
};

} // namespace

class TransferScreenStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void setUpBindsTheControllerToTheLink()
    {
        Fixture f;
        f.open();
        QCOMPARE(f.transfer->boundLink.get(), f.link.get());
    }

    void titleNamesThePeer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("named") << QStringLiteral("Desk") << QStringLiteral("Chat with Desk");
        QTest::newRow("empty name") << QString() << QStringLiteral("Chat with ");
    }

    void titleNamesThePeer()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        Fixture f;
        QCOMPARE(f.open(name).title(), title);
    }

    void theLinkEndingPopsThePageAndTearsItDown()
    {
        Fixture f;
        f.open();
        f.transfer->setClosed();
        QCOMPARE(f.router.depth(), 1);
        QVERIFY(f.popped.isFinished());
        QCOMPARE(f.transfer->calls, QStringList({ QStringLiteral("dispose"), QStringLiteral("release") }));
    }

    void goingBackDisposesThenReleasesTheControllerAndStopsWatching()
    {
        Fixture f;
        f.open().goBack();
        QCOMPARE(f.router.depth(), 1);
        QCOMPARE(f.transfer->calls, QStringList({ QStringLiteral("dispose"), QStringLiteral("release") }));
        // The closing link reports isClosed afterwards; the watcher is gone, so the discovery page stays.
        f.transfer->setClosed();
        QCOMPARE(f.router.depth(), 1);
    }

    void aSecondVisitGetsANewController()
    {
        Fixture f;
        f.open();
        Transfer *first = f.transfer;
        f.transfer->addLine(QStringLiteral("hello"));
        f.router.pop();
        TransferScreenState &second = f.open();
        QVERIFY(f.transfer != first);
        QCOMPARE(second.messages()->rowCount(), 0);
        QCOMPARE(second.files()->rowCount(), 0);
        QCOMPARE(second.inputText(), QString());
    }

    void autoSaveButtonFaceFollowsTheStoredFlag()
    {
        Fixture f;
        TransferScreenState &screen = f.open();
        QSignalSpy changed(&screen, &TransferScreenState::autoSaveLabelChanged);
        QCOMPARE(screen.autoSaveLabel(), QStringLiteral("AS disabled"));
        f.transfer->setAutoSave(true);
        QCOMPARE(screen.autoSaveLabel(), QStringLiteral("AS enabled"));
        screen.toggleAutoSave();
        QCOMPARE(screen.autoSaveLabel(), QStringLiteral("AS disabled"));
        QCOMPARE(changed.size(), 2);
    }

    void copyPutsTheLineAsItIsNowOnTheClipboardAndShowsTheSnackBar()
    {
        Fixture f;
        TransferScreenState &screen = f.open();
        f.transfer->addLine(QStringLiteral("hello"));
        f.transfer->addLine(QStringLiteral("📥 photo.png received"));
        screen.copyLine(1);
        QCOMPARE(f.clipboard.text, QStringLiteral("📥 photo.png received"));
        QCOMPARE(screen.snackText(), QStringLiteral("Скопировано"));
        QTRY_COMPARE_WITH_TIMEOUT(screen.snackText(), QString(), TransferScreenState::snackDurationMs + 2000);
    }

    void aFailedClipboardWriteShowsNoSnackBar()
    {
        Fixture f;
        TransferScreenState &screen = f.open();
        f.transfer->addLine(QStringLiteral("hello"));
        f.clipboard.accepts = false;
        screen.copyLine(0);
        QCOMPARE(screen.snackText(), QString());
    }

    void inputTextIsTheControllers()
    {
        Fixture f;
        TransferScreenState &screen = f.open();
        QSignalSpy changed(&screen, &TransferScreenState::inputTextChanged);
        screen.setInputText(QStringLiteral(" hi "));
        QCOMPARE(f.transfer->inputText(), QStringLiteral(" hi "));
        screen.sendText();
        QCOMPARE(screen.inputText(), QString());
        QCOMPARE(f.transfer->messages(), QStringList { QStringLiteral("hi") });
        QCOMPARE(changed.size(), 2);
    }

    void tapOpensImagesInTheViewerAndOtherFilesWithTheSystem()
    {
        Fixture f;
        TransferScreenState &screen = f.open();
        f.transfer->addFile(entry(QStringLiteral("PHOTO.JPG"), false));
        f.transfer->addFile(entry(QStringLiteral("notes.txt"), false));
        screen.open(1);
        QCOMPARE(f.opener.opened, QStringList { QStringLiteral("/tmp/received/notes.txt") });
        QVERIFY(screen.viewedImage().isEmpty());
        screen.open(0);
        QCOMPARE(screen.viewedImage(), QUrl::fromLocalFile(QStringLiteral("/tmp/received/PHOTO.JPG")));
        QCOMPARE(f.opener.opened.size(), 1);
        screen.closeViewer();
        QVERIFY(screen.viewedImage().isEmpty());
    }

    void saveButtonDownloadsThatRowsEntry()
    {
        Fixture f;
        TransferScreenState &screen = f.open();
        const FileEntryPtr sent = entry(QStringLiteral("a.txt"), true);
        f.transfer->addFile(entry(QStringLiteral("b.txt"), false));
        f.transfer->addFile(sent);
        screen.download(1);
        QCOMPARE(f.transfer->downloaded, QList<FileEntryPtr> { sent });
    }
};

QTEST_GUILESS_MAIN(TransferScreenStateTest)
#include "test_transfer_screen_state.moc"
