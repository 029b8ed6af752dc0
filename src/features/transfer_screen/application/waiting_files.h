#pragma once

#include <QFuture>
#include <QObject>
#include <QStringList>

#include <functional>

// Files handed to the program to send ("send with Tavrin" in a file manager), waiting for the user to choose a peer.
// They go on the next link the user opens, through the transfer service like files picked in the files tab.
class WaitingFiles : public QObject {
    Q_OBJECT
public:
    // Sends paths on the link the transfer service serves now.
    using Send = std::function<QFuture<void>(const QStringList &paths)>;

    explicit WaitingFiles(Send send);

    void add(const QStringList &paths);
    qsizetype count() const { return _paths.size(); }
    // Sends every waiting file, in order; none waits afterwards.
    void sendNow();

Q_SIGNALS:
    void countChanged();

private:
    Send _send;
    QStringList _paths;
};
