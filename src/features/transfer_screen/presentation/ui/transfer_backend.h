#pragma once

#include "features/transfer_screen/domain/model/file_entry.h"
#include "link/peer_link.h"

#include <QAbstractItemModel>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QStringList>

// What the transfer screen needs from one transfer controller. The application's implementation forwards to the
// registry's TransferController; screen tests use a fake.
class TransferBackend : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void init(PeerLinkPtr link) = 0;
    virtual void dispose() = 0;
    // Has the service registry forget this controller, so the next transfer screen gets a new one.
    virtual void release() = 0;

    virtual bool isClosed() const = 0;
    virtual bool autoSaveEnabled() const = 0;
    virtual QString inputText() const = 0;
    virtual void setInputText(const QString &text) = 0;
    virtual QStringList messages() const = 0;
    virtual QList<FileEntryPtr> files() const = 0;
    // The transcript (role "text") and the files (roles "name", "path", "isSent", "isSaved"), both append-only.
    virtual QAbstractItemModel *messageModel() const = 0;
    virtual QAbstractItemModel *fileModel() const = 0;

    virtual void sendText() = 0;
    virtual QFuture<void> pickFiles() = 0;
    virtual QFuture<void> download(FileEntryPtr entry) = 0;
    virtual QFuture<void> toggleAutoSave() = 0;

Q_SIGNALS:
    void isClosedChanged();
    void autoSaveEnabledChanged();
    void inputTextChanged();
};
