#include "app_delegate.h"
#include "main/app_main.h"
#include "main_window.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    AppDelegate::configure(application);
    auto window = std::make_unique<MainWindow>(ServiceRegistry::instance(), appMain);
    window->show();
    const int status = QApplication::exec();
    // The view goes first, then the services it showed, then the application object their sockets and timers need.
    window.reset();
    ServiceRegistry::instance().clear();
    return status;
}
