#include "app_delegate.h"
#include "features/command_line/domain/command_arguments.h"
#include "main/app_main.h"
#include "main/command_line_main.h"
#include "main_window.h"
#include "native_plugins.h"

#include <QApplication>
#include <QDir>
#include <QEvent>

#include <memory>

namespace {

// `tavrin peers|send|receive ...`: no window, so no display is needed.
int runCommandLine(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    ServiceRegistry &services = ServiceRegistry::instance();
    ServicePluginRegistry plugins(services);
    RegisterGeneratedPlugins(plugins);
    const int status = commandLineMain(QCoreApplication::arguments());
    services.clear();
    // The event loop has ended, so objects released with deleteLater since (a sender's mailbox and what was posted to
    // it) are freed here rather than left behind at exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}

// `tavrin FILE...` ("send with Tavrin"): the files wait on the discovery screen until the user chooses a peer.
QStringList waitingFiles(const QStringList &arguments)
{
    QStringList paths;
    for (const QString &argument : arguments.mid(1))
        paths.append(QDir::current().absoluteFilePath(argument));
    return paths;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (isCommandLine(arguments))
        return runCommandLine(argc, argv);

    QApplication application(argc, argv);
    AppDelegate::configure(application);
    // Qt has taken its own options (-platform, ...) out of the arguments by now.
    auto window = std::make_unique<MainWindow>(ServiceRegistry::instance(),
        [files = waitingFiles(QApplication::arguments())](QQuickWidget &view) { appMain(view, files); });
    window->show();
    const int status = QApplication::exec();
    // The view goes first, then the services it showed, then the application object their sockets and timers need.
    window.reset();
    ServiceRegistry::instance().clear();
    return status;
}
