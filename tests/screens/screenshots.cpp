// Draws the two screens with fake peers, lines and files into PNG files, for the README. Run it under a real X
// server (scripts/screenshots.sh starts Xvfb in a private network namespace): offscreen rendering draws no button
// backgrounds.
#include "features/discovery_screen/presentation/ui/discovery_screen_state.h"
#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"
#include "main/app_fonts.h"
#include "support/discovery_test_kit.h"
#include "support/screen_fakes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

using namespace ScreenFakes;

namespace {

struct Scene {
    DiscoveryTestKit::ControllerRig<> discovery;
    ClipboardFake clipboard;
    Opener opener;
    Transfer *transfer = nullptr;
};

void addFile(Transfer &transfer, const QString &name, const QString &path, bool isSent, bool isSaved)
{
    transfer.addFile(std::make_shared<FileEntry>(FileEntry { name, path, isSent, isSaved }));
}

QString samplePicture(const QDir &dir)
{
    QImage image(240, 160, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor::fromHsv((x + y) % 360, 120, 230));
    }
    const QString path = dir.filePath(QStringLiteral("beach.jpg"));
    image.save(path);
    return path;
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

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots"));
    out.mkpath(QStringLiteral("."));
    useBundledInterFont();
    QQuickStyle::setStyle(QStringLiteral("Material"));

    Scene scene;
    scene.discovery.network.address = QStringLiteral("192.168.1.5");
    AppRouter router({ .discovery =
                           [&scene](AppRouter &r) {
                               return std::make_unique<DiscoveryScreenState>(
                                   scene.discovery.controller, r, scene.discovery.network, scene.discovery.device);
                           },
        .transfer =
            [&scene](AppRouter &r, const TransferRouteArgs &args) {
                auto backend = std::make_unique<Transfer>();
                scene.transfer = backend.get();
                return std::make_unique<TransferScreenState>(
                    std::move(backend), r, scene.clipboard, scene.opener, args.deviceInfo, args.socket);
            } });

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tavrin/main/MyApp.qml")));
    view.rootObject()->setProperty("router", QVariant::fromValue(&router));
    router.start();
    view.resize(420, 760);
    view.show();
    if (view.status() != QQuickView::Ready || !QTest::qWaitForWindowExposed(&view))
        return 1;

    // Peers reach the list once the discovery page has started discovery.
    if (!QTest::qWaitFor([&scene] { return !scene.discovery.browser.startedTypes.isEmpty(); }))
        return 1;
    using DiscoveryTestKit::peerRecord;
    const DeviceInfo desk = peerRecord(QStringLiteral("192.168.1.20"), QStringLiteral("design-studio"), 50123);
    Q_EMIT scene.discovery.udp.devicesChanged(
        { peerRecord(QStringLiteral("192.168.1.5"), QStringLiteral("this machine")), desk,
            peerRecord(
                QStringLiteral("192.168.1.34"), QStringLiteral("Anna's phone"), 41877, QStringLiteral("Телефон")) });
    bool saved = grab(view, out.filePath(QStringLiteral("discovery.png")));

    router.push(TransferRoute(desk, makeLink()));
    Transfer &transfer = *scene.transfer;
    QTemporaryDir files;
    transfer.addLine(QStringLiteral("Hi! Sending the photos from Saturday."));
    transfer.addLine(QStringLiteral("Great, thanks. The contract too, please?"));
    addFile(transfer, QStringLiteral("beach.jpg"), samplePicture(QDir(files.path())), false, true);
    transfer.addLine(QStringLiteral("📥 beach.jpg received"));
    addFile(transfer, QStringLiteral("contract-final.pdf"), files.filePath(QStringLiteral("contract-final.pdf")), true,
        false);
    transfer.addLine(QStringLiteral("📤 contract-final.pdf sent"));
    addFile(transfer, QStringLiteral("notes.txt"), files.filePath(QStringLiteral("notes.txt")), false, false);
    transfer.addLine(QStringLiteral("📥 notes.txt received"));
    transfer.setInputText(QStringLiteral("See you on Monday"));
    saved = grab(view, out.filePath(QStringLiteral("transfer-chat.png"))) && saved;

    view.rootObject()->findChild<QQuickItem *>(QStringLiteral("pages"))->setProperty("currentIndex", 1);
    saved = grab(view, out.filePath(QStringLiteral("transfer-files.png"))) && saved;
    router.clear();
    return saved ? 0 : 1;
}
