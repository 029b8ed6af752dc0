// An instance of the app as far as received files go, in a process of its own so a test can kill it: makes its run
// directory in the private directory under SYSTEM_TEMP, starts writing a file there as a receive would, writes the
// directory's path on stdout and waits to be killed.
// Usage: run_directory_holder SYSTEM_TEMP

#include "platform/qt/standard_path_provider.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fputs("usage: run_directory_holder SYSTEM_TEMP\n", stderr);
        return 2;
    }
    const StandardPathProvider paths(args[1]);
    const std::optional<QString> run = paths.temporaryDirectory();
    QFile receiving(run.value_or(QString()) + QStringLiteral("/receiving.bin"));
    if (!run || !receiving.open(QIODevice::WriteOnly) || receiving.write(QByteArray(64 * 1024, 'r')) < 0
        || !receiving.flush())
        return 1;
    std::puts(qPrintable(*run));
    std::fflush(stdout);
    return app.exec();
}
