#pragma once

#include "features/discovery_screen/presentation/ui/discovery_backend.h"
#include "features/transfer_screen/presentation/controller/transcript_model.h"
#include "features/transfer_screen/presentation/ui/transfer_backend.h"
#include "platform/desktop_services.h"
#include "platform/device_information.h"
#include "platform/network_info.h"
#include "router/app_router.h"

#include <QPromise>
#include <QStandardItemModel>

#include <memory>
#include <optional>

// Fakes for the screens' tests: what the discovery and transfer controllers report, and the platform services a test
// machine lacks (a Wi-Fi interface, a clipboard the test can read, an application that opens files).
namespace ScreenFakes {

class Link : public PeerLink {
    Q_OBJECT
public:
    explicit Link(QString address = QStringLiteral("192.168.1.20"))
        : _address(std::move(address))
    { }

    void sendBinaryMessage(const QByteArray &) override { }
    qint64 bytesToWrite() const override { return 0; }
    void close() override
    {
        ++closeCalls;
        finish(Completion::Normal);
    }
    QString peerAddress() const override { return _address; }
    QString toString() const override { return QStringLiteral("Link(%1)").arg(_address); }

    int closeCalls = 0;

private:
    QString _address;
};

inline std::shared_ptr<Link> makeLink(const QString &address = QStringLiteral("192.168.1.20"))
{
    return std::shared_ptr<Link>(new Link(address), [](Link *l) { l->deleteLater(); });
}

DeviceInfo device(
    const QString &ip, const QString &name, qint64 port = 50123, const QString &deviceType = QStringLiteral("ПК"));

class Discovery : public DiscoveryBackend {
    Q_OBJECT
public:
    QFuture<qint64> startServer() override;
    QFuture<void> start(const QString &room, qint64 port) override;
    QFuture<PeerLinkPtr> connect(const DeviceInfo &device) override;
    void dispose() override { ++disposeCalls; }
    QList<DeviceInfo> devices() const override { return _devices; }
    PeerLinkPtr incomingSocket() const override { return _incoming; }
    QString ipForSocket(const PeerLink *link) const override;

    void publish(QList<DeviceInfo> devices);
    void accept(PeerLinkPtr link);
    // Completes the oldest pending connect with a new link to the peer's address, and returns that link.
    std::shared_ptr<Link> completeConnect();

    qint64 serverPort = 50100;
    QString startedRoom;
    qint64 startedPort = -1;
    QList<DeviceInfo> connectRequests;
    int disposeCalls = 0;

private:
    QList<DeviceInfo> _devices;
    PeerLinkPtr _incoming;
    QList<std::pair<DeviceInfo, std::shared_ptr<QPromise<PeerLinkPtr>>>> _pendingConnects;
};

class Transfer : public TransferBackend {
    Q_OBJECT
public:
    Transfer();

    void init(PeerLinkPtr link) override { boundLink = std::move(link); }
    void dispose() override { calls << QStringLiteral("dispose"); }
    void release() override { calls << QStringLiteral("release"); }
    bool isClosed() const override { return _closed; }
    bool autoSaveEnabled() const override { return _autoSave; }
    QString inputText() const override { return _input; }
    void setInputText(const QString &text) override;
    QStringList messages() const override { return _messages; }
    QList<FileEntryPtr> files() const override { return _files; }
    QAbstractItemModel *messageModel() const override { return &_messageModel; }
    QAbstractItemModel *fileModel() const override { return &_fileModel; }
    void sendText() override;
    QFuture<void> pickFiles() override;
    QFuture<void> download(FileEntryPtr entry) override;
    QFuture<void> toggleAutoSave() override;

    void addLine(const QString &line);
    void addFile(FileEntryPtr entry);
    void setClosed();
    void setAutoSave(bool on);

    PeerLinkPtr boundLink;
    QStringList calls;
    QList<FileEntryPtr> downloaded;

private:
    bool _closed = false;
    bool _autoSave = false;
    QString _input;
    QStringList _messages;
    QList<FileEntryPtr> _files;
    mutable TranscriptModel _messageModel;
    mutable QStandardItemModel _fileModel;
};

class Network : public NetworkInfo {
public:
    std::optional<QString> wifiIPv4Address() const override { return address; }
    std::optional<QString> wifiSubnetMask() const override { return QStringLiteral("255.255.255.0"); }
    std::optional<QString> address;
};

class Device : public DeviceInformation {
public:
    std::optional<QString> modelIdentifier() const override { return QStringLiteral("TestBook1,1"); }
    QString localHostName() const override { return QStringLiteral("test-host"); }
};

class ClipboardFake : public Clipboard {
public:
    bool setText(const QString &value) override
    {
        if (!accepts)
            return false;
        text = value;
        return true;
    }
    bool accepts = true;
    QString text;
};

class Opener : public FileOpener {
public:
    void open(const QString &path) override { opened << path; }
    QStringList opened;
};

// A page state that only records what it was built with and the calls it got.
class RecordingPage : public ScreenState {
    Q_OBJECT
public:
    explicit RecordingPage(TransferRouteArgs routeArgs = {})
        : args(std::move(routeArgs))
    { }
    void setUp() override { ++setUpCalls; }
    void tearDown() override { ++tearDownCalls; }

    TransferRouteArgs args;
    int setUpCalls = 0;
    int tearDownCalls = 0;
};

// Builders that make RecordingPages, so a router can be driven without the real screens.
PageBuilders recordingPageBuilders();

} // namespace ScreenFakes
