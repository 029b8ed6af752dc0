// The host's window as the program starts it, offscreen: prints "frame <CLOCK_MONOTONIC ns>" when the discovery
// screen's first frame has been rendered, then quits. bench_transfer spawns it and takes the time from the spawn.

#include "app_delegate.h"
#include "main/app_main.h"
#include "main_window.h"

#include <QApplication>
#include <QQuickWidget>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    AppDelegate::configure(application);
    auto window
        = std::make_unique<MainWindow>(ServiceRegistry::instance(), [](QQuickWidget &view) { appMain(view, {}); });
    // The widget renders on this thread; the first frame is the first time its scene has been rendered.
    QObject::connect(
        window->view().quickWindow(), &QQuickWindow::afterRendering, &application,
        [] {
            timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("frame %lld\n", static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec);
            std::fflush(stdout);
            QCoreApplication::quit();
        },
        Qt::SingleShotConnection);
    window->show();
    const int status = QApplication::exec();
    window.reset();
    ServiceRegistry::instance().clear();
    return status;
}
