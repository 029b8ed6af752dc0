#pragma once

#include "features/transfer_screen/application/transfer_service.h"
#include "support/transfer_platform_fakes.h"

#include <QDir>
#include <QSignalSpy>

// One end of a link in the transfer tests: a service with its own temporary directory and answered dialogs, and a
// record of what it published: every event, and apart the outcomes (texts that arrived, files sent or arrived whole)
// that most tests count.
struct TransferServicePeer {
    // `beforeBodyWrite` runs before each piece of a received file is written (a stand-in for a slow disk).
    explicit TransferServicePeer(const QString &temporaryDirectory, BodyWriteHook beforeBodyWrite = {})
        : service(paths, picker, selector, std::move(beforeBodyWrite))
    {
        QDir().mkpath(temporaryDirectory);
        paths.temporary = temporaryDirectory;
        QObject::connect(&service, &TransferService::transferEvent, [this](const TransferEvent &event) {
            if (std::holds_alternative<TextEvent>(event) || std::holds_alternative<FileEvent>(event))
                outcomes.append(event);
        });
    }

    FakePathProvider paths;
    FakeFilePicker picker;
    FakeFileSelector selector;
    TransferService service;
    QSignalSpy allEvents { &service, &TransferService::transferEvent };
    QList<TransferEvent> outcomes;

    TransferEvent event(qsizetype index) const { return outcomes.at(index); }
    FileEntry fileAt(qsizetype index) const { return *std::get<FileEvent>(event(index)).entry; }
};
