/*
 * Lets the screens run without a network, a real controller or desktop services. A test hands a
 * link and a transfer backend to the screen, changes the backend's state through its extra
 * methods, and reads back public fields to see what the screen asked for. The fakes do no transfer
 * work of their own: sent bytes are dropped and asynchronous actions only leave a record.
 */
#pragma once

#include "features/discovery_screen/domain/models/device_info.h"
#include "features/transfer_screen/presentation/controller/transcript_model.h"
#include "features/transfer_screen/presentation/ui/transfer_backend.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"

#include <QPromise>
#include <QStandardItemModel>

#include <memory>

// Fakes for the screens' tests: what the transfer controller reports, and the platform services a test machine lacks
// (a clipboard the test can read, an application that opens files).
namespace ScreenFakes {

// A link that carries nothing: what is sent disappears, and the backlog is always 0, so a sender
// never sees a queue build up.
class Link : public PeerLink {
    Q_OBJECT
public:
    explicit Link(QString address = QStringLiteral("192.168.1.20"))
        : _address(std::move(address))
    { }

    void sendBinaryMessage(const QByteArray &) override { }
    qint64 bytesToWrite() const override { return 0; }
    // Counts every call, so a test can tell one close from two, and then reports a normal end
    // through the base class.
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

// The last reference may be dropped inside one of the link's own signal handlers, so deletion is
// left to the event loop. Without a running loop the object stays alive after the pointer is gone.
inline std::shared_ptr<Link> makeLink(const QString &address = QStringLiteral("192.168.1.20"))
{
    return std::shared_ptr<Link>(new Link(address), [](Link *l) { l->deleteLater(); });
}

// Fills the remaining fields with fixed values, the last-seen time among them, so that records
// built from equal arguments are equal in every field.
DeviceInfo device(
    const QString &ip, const QString &name, qint64 port = 50123, const QString &deviceType = QStringLiteral("ПК"));

// State changes come from the test and reach the view through the change signals and the two
// models. The methods a screen calls append their name to `calls` in order, so a test can check
// both what was called and in which sequence.
class Transfer : public TransferBackend {
    Q_OBJECT
public:
    Transfer();

    // Not logged in `calls`; the binding shows in `boundLink`, which also keeps the link alive.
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
    // The entries passed to download(), which are kept here instead of in `calls` so that a test
    // can compare the pointers.
    QList<FileEntryPtr> downloaded;

private:
    bool _closed = false;
    bool _autoSave = false;
    QString _input;
    QStringList _messages;
    QList<FileEntryPtr> _files;
    // Mutable because the const accessors hand out non-const model pointers, as the backend
    // interface requires.
    mutable TranscriptModel _messageModel;
    mutable QStandardItemModel _fileModel;
};

// With `accepts` false the copy is refused and `text` keeps its former value, so a test can show
// how a screen handles a failed copy.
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

// Keeps the paths in the order they were opened, repeats included.
class Opener : public FileOpener {
public:
    void open(const QString &path) override { opened << path; }
    QStringList opened;
};

// A page state that only records what it was built with and the calls it got.
class RecordingPage : public ScreenState {
    Q_OBJECT
public:
    // The default arguments let the same class stand for the discovery page, which has none.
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
