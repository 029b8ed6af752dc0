#pragma once

#include "di/service_registry.h"
#include "features/transfer_screen/presentation/controller/transfer_controller.h"
#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"
#include "router/app_router.h"
#include "support/loopback_link_pair.h"
#include "support/platform_fakes.h"
#include "support/recording_page.h"
#include "support/transfer_service_peer.h"

#include <QPointer>
#include <QTemporaryDir>

#include <memory>

// Transfer pages over the application's own wiring: its registrations on a registry of the test's own, over platform
// fakes; a router whose transfer pages the application's builder makes; and a peer service at the other end of each
// page's in-memory link.
struct TransferScreenRig {
    // `discoveryPage` builds the page under the transfer pages; by default one that only records.
    explicit TransferScreenRig(PageBuilders::Discovery discoveryPage = recordingPageBuilders().discovery);

    // Pushes a transfer page for a peer named `peerName` over a new link, and returns the page's state.
    TransferScreenState &open(const QString &peerName = QStringLiteral("Desk"));
    // The controller of the page that `open` pushed last.
    TransferController &controller() const { return *_controller; }

    // A file with `content`, outside every directory the services write to, for either side to send.
    QString outboxFile(const QString &name, const QByteArray &content = QByteArrayLiteral("content")) const;
    // Each waits until this side's transcript shows the result: the peer sends a text or a file, or this side sends
    // the file, picked in the file dialog.
    bool receiveText(const QString &text);
    bool receiveFile(const QString &path);
    bool sendFile(const QString &path);

    QTemporaryDir root;
    ServiceRegistry registry;
    PlatformFakes platform { registry, root.path() };
    TransferServicePeer peer { root.filePath(QStringLiteral("peer")) };
    std::unique_ptr<LoopbackLinkPair> link;
    AppRouter router;
    // Completes when the page that `open` pushed last has been popped.
    QFuture<void> popped;

private:
    // Waits for the `count`th file to be listed and to have ended.
    bool _waitForFileEnd(qsizetype count) const;
    bool _waitForLines(qsizetype count) const;

    QPointer<TransferController> _controller;
};
