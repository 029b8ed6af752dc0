// A sending peer that dies mid-file: opens a WebSocket link to ws://127.0.0.1:PORT, sends a file frame announcing
// SIZE bytes named NAME but only its first SENT body bytes, writes "sent" on stdout and waits to be killed.
// Usage: partial_file_sender PORT NAME SIZE SENT

#include "wire/transfer_frames.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWebSocket>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("usage: partial_file_sender PORT NAME SIZE SENT\n", stderr);
        return 2;
    }
    const QString name = args[2];
    const qint64 size = args[3].toLongLong();
    const qint64 sent = args[4].toLongLong();

    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::connected, &socket, [&] {
        const FrameHead head = fileFrameHead(name, size);
        socket.sendBinaryMessage(head.headerLength);
        socket.sendBinaryMessage(head.header);
        constexpr qint64 blockSize = 64 * 1024;
        for (qint64 offset = 0; offset < sent; offset += blockSize)
            socket.sendBinaryMessage(QByteArray(qMin(blockSize, sent - offset), 'p'));
        socket.flush();
        std::puts("sent");
        std::fflush(stdout);
    });
    QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &app,
        [&socket] { std::fprintf(stderr, "%s\n", qPrintable(socket.errorString())); });
    QObject::connect(&socket, &QWebSocket::disconnected, &app, [] { QCoreApplication::exit(1); });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:") + args[1]));
    return app.exec();
}
