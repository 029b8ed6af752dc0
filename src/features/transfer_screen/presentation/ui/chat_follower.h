#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QtQml/qqml.h>

// Decides whether the chat follows a new line: it does while the user is at the bottom, and always for this side's
// own lines; otherwise it counts the lines that arrived below, for the "New messages" marker. The view reports where
// the user is (`atEnd`) and scrolls to the end on `followRequested`.
class ChatFollower : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the transfer screen")
    Q_PROPERTY(bool atEnd READ atEnd WRITE setAtEnd NOTIFY atEndChanged)
    Q_PROPERTY(int unseenLines READ unseenLines NOTIFY unseenLinesChanged)

public:
    // Watches lines appended to `transcript`, reading whether each is this side's own from `isOwnRole`.
    ChatFollower(const QAbstractItemModel &transcript, int isOwnRole);

    bool atEnd() const { return _atEnd; }
    void setAtEnd(bool atEnd);
    int unseenLines() const { return _unseenLines; }

    // The marker's action: scroll to the newest line.
    Q_INVOKABLE void jumpToEnd();

Q_SIGNALS:
    void atEndChanged();
    void unseenLinesChanged();
    void followRequested();

private:
    void _onLinesAdded(const QModelIndex &parent, int first, int last);
    void _follow();
    void _setUnseenLines(int count);

    const QAbstractItemModel &_transcript;
    int _isOwnRole;
    bool _atEnd = true;
    // Between a request to follow and the view reaching the end, the view is not at the end only because the new line
    // made the list longer; lines arriving then follow too.
    bool _catchingUp = false;
    int _unseenLines = 0;
};
