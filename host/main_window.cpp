#include "main_window.h"

#include "di/plugin_registrant.h"
#include "native_plugins.h"
#include "platform/preference_store.h"
#include "ui_main_window.h"

#include <QQuickWidget>

MainWindow::MainWindow(ServiceRegistry &services, Entry entry)
    : _ui(std::make_unique<Ui::MainWindow>())
{
    _ui->setupUi(this);
    _view = new QQuickWidget(this);
    _view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    setCentralWidget(_view);

    ServicePluginRegistry plugins(services);
    RegisterGeneratedPlugins(plugins);
    // The file picker, save dialog, directories and preferences are registered twice: as the host's native plug-ins
    // and as the App's own, which the App brings so that it runs under any host. Both are the same Qt classes; the
    // App's come second and are the ones used (the registry logs each replacement).
    registerAppPlugins(services);
    // The window's size comes from the screen and the last run; the view's content adapts, never the other way round.
    _placement.emplace(services.get<PreferenceStore>());
    _placement->restore(*this);
    entry(*_view);
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent *event)
{
    _placement->save(*this);
    QMainWindow::closeEvent(event);
}
