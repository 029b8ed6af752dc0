#include "app_delegate.h"
#include "main_window.h"
#include "peer_commands.h"
#include "scripted_file_dialogs.h"

#include "common/console.h"
#include "main/app_main.h"

#include <QApplication>

#include <cstdio>
#include <memory>

// The real application, as the tavrin program runs it, with the file dialogs answered by the test and a command
// protocol on stdin/stdout in place of a user.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    AppDelegate::configure(application);
    // stdout carries the protocol's answers only; the application's console lines go to the log on stderr.
    Console::setSinkForTesting([](const QString &line) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    });
    ScriptedDialogAnswers dialogs;
    ServiceRegistry &services = ServiceRegistry::instance();
    auto window = std::make_unique<MainWindow>(services, [&services, &dialogs](QQuickWidget &view) {
        registerScriptedDialogs(services, dialogs);
        // Arguments are files waiting to be sent, as the tavrin program takes them.
        appMain(view, QApplication::arguments().mid(1));
    });
    window->show();
    PeerCommands commands(window->view(), dialogs, services);
    const int status = QApplication::exec();
    window.reset();
    services.clear();
    return status;
}
