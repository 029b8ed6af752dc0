// Draws the two screens, with peers, lines and files from a scripted peer, into PNG files for the README. Run it under
// a real X server (scripts/screenshots.sh starts Xvfb in a private network namespace): offscreen rendering draws no
// button backgrounds.
#include "features/discovery_screen/presentation/ui/discovery_screen_state.h"
#include "features/transfer_screen/application/waiting_files.h"
#include "main/app_fonts.h"
#include "main/theme_palette.h"
#include "support/discovery_test_kit.h"
#include "support/quick_items.h"
#include "support/transfer_screen_rig.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

using DiscoveryTestKit::peerRecord;

namespace {

QByteArray samplePicture()
{
    QImage image(240, 160, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor::fromHsv((x + y) % 360, 120, 230));
    }
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    image.save(&jpeg, "JPG");
    return jpeg.data();
}

// Waits for the stack view's transition and the pictures to settle, then saves the window.
bool grab(QQuickView &view, const QString &path)
{
    QObject *stack = view.rootObject()->findChild<QObject *>(QStringLiteral("stack"));
    QTest::qWait(100);
    const QDeadlineTimer deadline(5000);
    while (stack->property("busy").toBool() && !deadline.hasExpired())
        QTest::qWait(50);
    QTest::qWait(400);
    return view.grabWindow().save(path);
}

// The conversation on the transfer page: lines both ways, a received picture saved, a sent and a received file, and
// a message being typed.
bool converse(TransferScreenRig &rig, TransferScreenState &page)
{
    if (!rig.receiveText(QStringLiteral("Hi! Sending the photos from Saturday.")))
        return false;
    rig.controller().setInputText(QStringLiteral("Great, thanks. The contract too, please?"));
    rig.controller().sendText();
    if (!rig.receiveFile(rig.outboxFile(QStringLiteral("beach.jpg"), samplePicture())))
        return false;
    rig.platform.selector.chosen = rig.root.filePath(QStringLiteral("beach.jpg"));
    page.download(0);
    if (!QTest::qWaitFor([&rig] { return rig.controller().files().at(0)->isSaved; }))
        return false;
    if (!rig.sendFile(rig.outboxFile(QStringLiteral("contract-final.pdf")))
        || !rig.receiveFile(rig.outboxFile(QStringLiteral("notes.txt"))))
        return false;
    rig.controller().setInputText(QStringLiteral("See you on Monday"));
    return true;
}

// A line far longer than a page: the chat shows its first page with "Show more".
QString longLine()
{
    QString line;
    for (int sentence = 1; line.size() < 12000; ++sentence)
        line += QStringLiteral("Item %1 of the packing list, with the notes we agreed on for the trip. ").arg(sentence);
    return line;
}

// A long exchange both ways, with a link and a line typed over several lines.
bool talkAtLength(TransferScreenRig &rig)
{
    const QStringList lines {
        QStringLiteral("Are we still on for the trip?"),
        QStringLiteral("Yes! Leaving at eight."),
        QStringLiteral("The weather looks good: https://weather.example.org/coast"),
        QStringLiteral("Perfect. Bringing the tent and two chairs.\nAnd the stove."),
        QStringLiteral("I'll pack the food."),
        QStringLiteral("Is the ferry booked?"),
        QStringLiteral("Booked for 9:40, tickets are in my mail."),
        QStringLiteral("Great, send them over when you can."),
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i % 2 == 0) {
            if (!rig.receiveText(lines.at(i)))
                return false;
            continue;
        }
        rig.controller().setInputText(lines.at(i));
        rig.controller().sendText();
    }
    return rig.sendFile(rig.outboxFile(QStringLiteral("ferry-tickets.pdf")));
}

QQuickItem *findItem(QQuickView &view, const QString &name)
{
    return findItem(view.contentItem(), name);
}

// The settings page with a name and an always-accepted peer, then the question a peer's incoming link brings.
bool drawSettingsAndConsent(
    QQuickView &view, const QDir &out, DiscoveryTestKit::ControllerRig<> &discovery, DiscoveryScreenState &page)
{
    discovery.settings.setDeviceName(QStringLiteral("Anna's laptop"));
    discovery.settings.alwaysAccept({ .name = QStringLiteral("design-studio"), .host = QStringLiteral("studio-mac") });
    QObject *settings = view.rootObject()->findChild<QObject *>(QStringLiteral("settingsDialog"));
    QMetaObject::invokeMethod(settings, "open");
    bool saved = grab(view, out.filePath(QStringLiteral("settings.png")));
    QMetaObject::invokeMethod(settings, "close");

    Q_EMIT discovery.udp.devicesChanged({ DeviceInfo({ .roomCode = QStringLiteral("mark-thinkpad"),
        .ip = QStringLiteral("127.0.0.1"),
        .name = QStringLiteral("Mark's laptop"),
        .tcpPort = 50211,
        .lastSeen = systemClock()(),
        .deviceType = QStringLiteral("ПК") }) });
    const QFuture<PeerLinkPtr> link
        = WsClient(discovery.io).connect(QStringLiteral("127.0.0.1"), discovery.settings.serverPort().value_or(0));
    if (!QTest::qWaitFor([&page] { return page.consent()->isAsking(); }))
        return false;
    saved = grab(view, out.filePath(QStringLiteral("consent.png"))) && saved;
    page.consent()->decline();
    // The transfer page comes next only once the declined link has ended at both sides.
    return QTest::qWaitFor([&link] { return link.isFinished() && link.result()->isCompleted(); }) && saved;
}

// Saves the window as NAME.png, and in the dark scheme as NAME-dark.png.
bool grabInBothSchemes(QQuickView &view, const QDir &out, const QString &name)
{
    ThemePalette &palette = *ThemePalette::of(view.rootObject());
    bool saved = grab(view, out.filePath(name + QStringLiteral(".png")));
    palette.setDark(true);
    saved = grab(view, out.filePath(name + QStringLiteral("-dark.png"))) && saved;
    palette.setDark(false);
    return saved;
}

void showTab(QQuickView &view, int index)
{
    view.rootObject()->findChild<QQuickItem *>(QStringLiteral("pages"))->setProperty("currentIndex", index);
}

// The link cannot be held part-way through a file here, so the file goes whole and its entry and chat line are then
// set back to where a transfer would stand.
void setPartWay(TransferScreenRig &rig, FileState state, qint64 size, double done, double rate)
{
    const FileEntryPtr entry = rig.controller().files().constLast();
    entry->state = state;
    entry->size = size;
    entry->bytesDone = static_cast<qint64>(static_cast<double>(size) * done);
    entry->bytesPerSecond = rate;
    rig.controller().fileModel()->entryChanged(entry);
    TranscriptModel &transcript = *rig.controller().messageModel();
    transcript.replace(transcript.rowCount() - 1, TransferController::fileLine(*entry));
}

// Transfers under way: on the sending side a file moving, one waiting behind it and a text queued after them; on the
// receiving side a file arriving, which the peer then cancels.
bool drawTransfers(QQuickView &view, TransferScreenRig &rig, const QDir &out)
{
    rig.open(QStringLiteral("Anna's phone"));
    if (!rig.sendFile(rig.outboxFile(QStringLiteral("holiday-video.mp4"))))
        return false;
    setPartWay(rig, FileState::Moving, 200'000'000, 0.41, 9'800'000);
    if (!rig.sendFile(rig.outboxFile(QStringLiteral("slides for Monday's meeting with the whole design team.pdf"))))
        return false;
    setPartWay(rig, FileState::Waiting, 3'400'000, 0, 0);
    // A file still waiting has no chat line yet: the chat shows the file moving and the text queued behind both.
    TranscriptModel &transcript = *rig.controller().messageModel();
    transcript.clear();
    transcript.append(TransferController::fileLine(*rig.controller().files().constFirst()), true);
    transcript.append(QStringLiteral("The slides are the second file"), true);
    transcript.setPending(transcript.rowCount() - 1, true);
    bool saved = grab(view, out.filePath(QStringLiteral("transfer-sending-chat.png")));
    showTab(view, 1);
    saved = grabInBothSchemes(view, out, QStringLiteral("transfer-sending-files")) && saved;
    rig.router.pop();

    rig.open(QStringLiteral("Mark's laptop"));
    if (!rig.receiveFile(rig.outboxFile(QStringLiteral("site-backup.tar.gz"))))
        return false;
    setPartWay(rig, FileState::Moving, 1'500'000'000, 0.17, 11'200'000);
    saved = grabInBothSchemes(view, out, QStringLiteral("transfer-receiving-chat")) && saved;
    showTab(view, 1);
    saved = grab(view, out.filePath(QStringLiteral("transfer-receiving-files.png"))) && saved;
    rig.controller().files().constLast()->endedByPeer = true;
    setPartWay(rig, FileState::Cancelled, 1'500'000'000, 0.17, 0);
    saved = grab(view, out.filePath(QStringLiteral("transfer-cancelled-files.png"))) && saved;
    rig.router.pop();
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots"));
    out.mkpath(QStringLiteral("."));
    useBundledInterFont();
    QQuickStyle::setStyle(QStringLiteral("Material"));

    DiscoveryTestKit::ControllerRig<> discovery;
    discovery.network.address = QStringLiteral("192.168.1.5");
    // Files given to the program wait on the discovery screen; nothing is sent here.
    WaitingFiles waiting([](const QStringList &) { return QtFuture::makeReadyFuture(); });
    TransferScreenRig rig([&discovery, &waiting](AppRouter &router) {
        // The empty list explains itself at once rather than after the usual quiet spell.
        return std::make_unique<DiscoveryScreenState>(discovery.controller, router, discovery.network, discovery.device,
            discovery.settings, systemClock(), &waiting, DiscoveryScreenWaits { .emptyListHelp {} });
    });

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tavrin/main/MyApp.qml")));
    view.rootObject()->setProperty("router", QVariant::fromValue(&rig.router));
    rig.router.start();
    view.resize(420, 760);
    view.show();
    if (view.status() != QQuickView::Ready || !QTest::qWaitForWindowExposed(&view))
        return 1;

    // Peers reach the list once the discovery page has started discovery.
    if (!QTest::qWaitFor([&discovery] { return !discovery.browser.startedTypes.isEmpty(); }))
        return 1;
    auto &discoveryPage = static_cast<DiscoveryScreenState &>(*rig.router.topPage());
    if (!QTest::qWaitFor([&discoveryPage] { return !discoveryPage.emptyListHelp().isEmpty(); }))
        return 1;
    bool saved = grab(view, out.filePath(QStringLiteral("discovery-empty-help.png")));
    Q_EMIT discovery.udp.devicesChanged({ peerRecord(QStringLiteral("192.168.1.5"), QStringLiteral("this machine")),
        peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("design-studio")),
        peerRecord(QStringLiteral("192.168.1.34"), QStringLiteral("Anna's phone"), 41877, QStringLiteral("Телефон")) });
    saved = grab(view, out.filePath(QStringLiteral("discovery.png"))) && saved;
    waiting.add({ QStringLiteral("/home/anna/Pictures/beach.jpg"), QStringLiteral("/home/anna/contract-final.pdf") });
    saved = grab(view, out.filePath(QStringLiteral("discovery-files-waiting.png"))) && saved;
    saved = drawSettingsAndConsent(view, out, discovery, discoveryPage) && saved;

    if (!converse(rig, rig.open(QStringLiteral("design-studio"))))
        return 1;
    saved = grab(view, out.filePath(QStringLiteral("transfer-chat.png"))) && saved;

    view.rootObject()->findChild<QQuickItem *>(QStringLiteral("pages"))->setProperty("currentIndex", 1);
    saved = grab(view, out.filePath(QStringLiteral("transfer-files.png"))) && saved;

    view.rootObject()->findChild<QQuickItem *>(QStringLiteral("pages"))->setProperty("currentIndex", 0);
    rig.controller().setInputText(QString());
    if (!rig.receiveText(longLine()))
        return 1;
    const qsizetype longRow = rig.controller().messages().size() - 1;
    const QString showMore = QStringLiteral("showMoreButton_%1").arg(longRow);
    QMetaObject::invokeMethod(findItem(view, QStringLiteral("chatList")), "positionViewAtEnd");
    if (!QTest::qWaitFor([&] { return findItem(view, showMore); }))
        return 1;
    saved = grab(view, out.filePath(QStringLiteral("transfer-long-line.png"))) && saved;
    QMetaObject::invokeMethod(findItem(view, showMore), "clicked");
    if (!QTest::qWaitFor([&] { return findItem(view, QStringLiteral("page_0")); }))
        return 1;
    saved = grab(view, out.filePath(QStringLiteral("transfer-line-pages.png"))) && saved;
    QMetaObject::invokeMethod(view.rootObject()->findChild<QObject *>(QStringLiteral("lineViewer")), "close");

    if (!talkAtLength(rig))
        return 1;
    saved = grab(view, out.filePath(QStringLiteral("transfer-conversation.png"))) && saved;
    QMetaObject::invokeMethod(findItem(view, QStringLiteral("chatList")), "positionViewAtBeginning");
    if (!rig.receiveText(QStringLiteral("Did you see my last message?")))
        return 1;
    saved = grab(view, out.filePath(QStringLiteral("transfer-new-messages.png"))) && saved;
    QMetaObject::invokeMethod(findItem(view, QStringLiteral("newMessagesButton")), "clicked");

    ThemePalette::of(view.rootObject())->setDark(true);
    saved = grab(view, out.filePath(QStringLiteral("transfer-conversation-dark.png"))) && saved;
    view.rootObject()->findChild<QQuickItem *>(QStringLiteral("pages"))->setProperty("currentIndex", 1);
    saved = grab(view, out.filePath(QStringLiteral("transfer-files-dark.png"))) && saved;
    rig.router.pop();
    saved = grab(view, out.filePath(QStringLiteral("discovery-dark.png"))) && saved;
    ThemePalette::of(view.rootObject())->setDark(false);

    // Back with the same peer: the conversation is kept; then the link breaks, and the screen says so in place.
    TransferScreenState &again = rig.open(QStringLiteral("design-studio"));
    rig.link->second->breakConnection();
    if (!QTest::qWaitFor([&again] { return !again.isLinked(); }))
        return 1;
    saved = grab(view, out.filePath(QStringLiteral("transfer-link-lost.png"))) && saved;

    // A tap on a peer that has quit: a port on loopback where nothing listens refuses the link.
    rig.router.pop();
    Q_EMIT discovery.udp.devicesChanged({ peerRecord(
        QStringLiteral("127.0.0.1"), QStringLiteral("old-laptop"), DiscoveryTestKit::closedLoopbackPort()) });
    auto &list = static_cast<DiscoveryScreenState &>(*rig.router.topPage());
    for (int row = 0; row < list.devices()->rowCount(); ++row) {
        if (list.devices()->device(row).name() == QStringLiteral("old-laptop"))
            list.connectToRow(row);
    }
    if (!QTest::qWaitFor([&list] { return !list.snacks()->text().isEmpty(); }))
        return 1;
    saved = grab(view, out.filePath(QStringLiteral("discovery-connect-failed.png"))) && saved;
    saved = drawTransfers(view, rig, out) && saved;
    rig.router.clear();
    return saved ? 0 : 1;
}
