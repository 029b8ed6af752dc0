#include "main/app_main.h"

#include "di/configure_dependencies.h"
#include "di/service_registry.h"
#include "features/discovery_screen/application/peer_settings.h"
#include "features/transfer_screen/application/waiting_files.h"
#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"
#include "main/app_fonts.h"
#include "main/app_translation.h"
#include "main/arrival_notifications.h"
#include "main/theme_palette.h"
#include "platform/color_scheme_source.h"
#include "platform/notifier.h"
#include "platform/path_provider.h"
#include "platform/preference_store.h"
#include "router/app_router.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWidget>

namespace {

// Texts and files that arrive while the window is in the background raise a notification and count on the status
// icon; clicking either brings the window forward.
void followArrivals(QQuickWidget &view, AppRouter &router, ServiceRegistry &registry)
{
    Notifier &notifier = registry.get<Notifier>();
    auto *arrivals = new ArrivalNotifications(notifier, registry.get<PeerSettings>(),
        [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    arrivals->setParent(&view);
    QObject::connect(
        qGuiApp, &QGuiApplication::applicationStateChanged, arrivals, [arrivals](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                arrivals->windowActivated();
        });
    QObject::connect(&router, &AppRouter::pagePushed, arrivals, [arrivals](const QString &, ScreenState *page) {
        if (const auto *transfer = qobject_cast<TransferScreenState *>(page))
            arrivals->watch(*transfer->messages(), transfer->peerName());
    });
    QObject::connect(&notifier, &Notifier::activated, &view, [&view] {
        QWidget *window = view.window();
        window->showNormal();
        window->raise();
        window->activateWindow();
    });
}

} // namespace

void appMain(QQuickWidget &view, const QStringList &waitingFiles)
{
    ServiceRegistry &registry = configureDependencies(ServiceRegistry::instance());
    // This run's directory for received files is made now rather than at the first link, and making it clears what
    // ended runs left in the temporary directory.
    registry.get<PathProvider>().temporaryDirectory();
    registry.get<WaitingFiles>().add(waitingFiles);
    useBundledInterFont();
    // The language follows the desktop's; numbers and dates keep one format whatever it is.
    installTranslation(*QCoreApplication::instance(), QLocale::system());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    AppRouter &router = registry.get<AppRouter>();
    // The pages use the discovery and transfer services, which the registry frees before the router.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &router, &AppRouter::clear);

    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tavrin/main/MyApp.qml")));
    // Qt 6.4's QQuickWidget takes no initial properties: the root gets the router once it exists, then the router
    // shows its first page.
    if (QObject *root = view.rootObject())
        root->setProperty("router", QVariant::fromValue(&router));
    if (ThemePalette *theme = ThemePalette::of(view.rootObject()))
        ThemePalette::follow(*theme, registry.get<ColorSchemeSource>());
    // The window names the page on top: the peer while a transfer page is open.
    QObject::connect(&router, &AppRouter::depthChanged, &view, [&router, &view] {
        if (const ScreenState *page = router.topPage())
            view.window()->setWindowTitle(page->windowTitle());
    });
    followArrivals(view, router, registry);
    router.start();
}
