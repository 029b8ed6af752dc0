#pragma once

#include "features/transfer_screen/presentation/ui/transfer_backend.h"

#include <functional>

class TransferController;

// The transfer screen's view of one TransferController. `release` comes from the page builder: it has the
// composition root forget the controller, so the next transfer screen gets a new one.
class TransferControllerBackend : public TransferBackend {
    Q_OBJECT

public:
    TransferControllerBackend(TransferController &controller, std::function<void()> release);

    void init(PeerLinkPtr link) override;
    void dispose() override;
    void release() override;
    bool isClosed() const override;
    bool autoSaveEnabled() const override;
    QString inputText() const override;
    void setInputText(const QString &text) override;
    QStringList messages() const override;
    QList<FileEntryPtr> files() const override;
    QAbstractItemModel *messageModel() const override;
    QAbstractItemModel *fileModel() const override;
    void sendText() override;
    QFuture<void> pickFiles() override;
    QFuture<void> download(FileEntryPtr entry) override;
    QFuture<void> toggleAutoSave() override;

private:
    TransferController &_controller;
    std::function<void()> _release;
};
