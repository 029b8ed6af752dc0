#pragma once

#include "features/transfer_screen/application/transfer_service.h"
#include "support/transfer_platform_fakes.h"

#include <QDir>
#include <QSignalSpy>

// One end of a link in the transfer tests: a service with its own temporary directory and answered dialogs, and a
// record of every event it published.
struct TransferServicePeer {
    // `beforeBodyWrite` runs before each piece of a received file is written (a stand-in for a slow disk).
    explicit TransferServicePeer(const QString &temporaryDirectory, BodyWriteHook beforeBodyWrite = {})
        : service(paths, picker, selector, std::move(beforeBodyWrite))
    {
        QDir().mkpath(temporaryDirectory);
        paths.temporary = temporaryDirectory;
    }

    FakePathProvider paths;
    FakeFilePicker picker;
    FakeFileSelector selector;
    TransferService service;
    QSignalSpy events { &service, &TransferService::transferEvent };

    TransferEvent event(qsizetype index) const { return events.at(index).at(0).value<TransferEvent>(); }
    FileEntry fileAt(qsizetype index) const { return *std::get<FileEvent>(event(index)).entry; }
};
