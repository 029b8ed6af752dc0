#pragma once

#include "features/discovery_screen/domain/models/device_info.h"
#include "features/transfer_screen/domain/model/file_entry.h"
#include "features/transfer_screen/presentation/ui/chat_follower.h"
#include "features/transfer_screen/presentation/ui/file_rows_model.h"
#include "link/peer_link.h"
#include "router/connect_attempt.h"
#include "router/screen_state.h"
#include "router/snack_queue.h"

#include <QAbstractItemModel>
#include <QUrl>
#include <QtQml/qqml.h>

#include <functional>

class AppRouter;
class Clipboard;
class FileOpener;
class TransferController;

// Lets QML type the transcript model that the controller hands out.
struct ForeignAbstractItemModel {
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};

// The transfer screen's logic for one stay on it: binds the controller to the link, says so in place when the link
// ends (the transcript and files stay, sending stops) and opens a new link to the same peer on request, and forwards
// the chat tab's, input bar's and files tab's actions to the controller or the platform. Leaving is the user's choice.
class TransferScreenState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool autoSaveEnabled READ autoSaveEnabled NOTIFY autoSaveEnabledChanged)
    // Says what auto-save does and where the copies go.
    Q_PROPERTY(QString autoSaveToolTip READ autoSaveToolTip CONSTANT)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(QAbstractItemModel *messages READ messages CONSTANT)
    Q_PROPERTY(FileRowsModel *files READ files CONSTANT)
    Q_PROPERTY(ChatFollower *chatFollower READ chatFollower CONSTANT)
    // What the user started that needs telling: copies, saves, failures.
    Q_PROPERTY(SnackQueue *snacks READ snacks CONSTANT)
    // Empty while the link is open; "Desk left", "Link lost: …" once it has ended, "Connecting…" while a new one opens.
    Q_PROPERTY(QString linkState READ linkState NOTIFY linkStateChanged)
    // Sending is possible only over an open link.
    Q_PROPERTY(bool isLinked READ isLinked NOTIFY linkStateChanged)
    Q_PROPERTY(bool canConnectAgain READ canConnectAgain NOTIFY linkStateChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY linkStateChanged)
    // The picture that the image viewer shows; empty while it is closed.
    Q_PROPERTY(QUrl viewedImage READ viewedImage NOTIFY viewedImageChanged)
    Q_PROPERTY(bool isViewingImage READ isViewingImage NOTIFY viewedImageChanged)

public:
    // `releaseController` runs at tear-down, once the controller is disposed; the application's has the service
    // registry forget the controller, so that the next transfer page starts with a new one. `openLink` opens a new
    // link to the peer when the user asks to connect again; without it the screen offers no such thing.
    TransferScreenState(TransferController &controller, std::function<void()> releaseController, AppRouter &router,
        Clipboard &clipboard, FileOpener &opener, DeviceInfo deviceInfo, PeerLinkPtr socket,
        ConnectAttempt::Opener openLink = {});
    ~TransferScreenState() override;

    // Binds the controller to the link.
    void setUp() override;
    // Disposes the controller, which ends the link, then releases it.
    void tearDown() override;

    QString peerName() const { return _deviceInfo.name(); }
    // What the screen says about a link to `peerName` that ended `how`.
    static QString endedLinkText(PeerLink::Completion how, const QString &peerName);

    QString title() const { return QStringLiteral("Chat with ") + _deviceInfo.name(); }
    // "<peer> - Tavrin", or the plain application name for a peer without a name.
    QString windowTitle() const override;
    bool autoSaveEnabled() const;
    QString autoSaveToolTip() const;
    QString inputText() const;
    void setInputText(const QString &text);
    QAbstractItemModel *messages() const;
    FileRowsModel *files() { return &_files; }
    ChatFollower *chatFollower() { return &_chatFollower; }
    SnackQueue *snacks() { return &_snacks; }
    QString linkState() const;
    bool isLinked() const;
    bool canConnectAgain() const;
    bool isConnecting() const { return _connectAttempt.isRunning(); }
    QUrl viewedImage() const { return _viewedImage; }
    bool isViewingImage() const { return !_viewedImage.isEmpty(); }

    Q_INVOKABLE void goBack();
    Q_INVOKABLE void sendText();
    // Enter in the message field: sends, and returns true; with Shift held it does nothing and returns false, so the
    // field inserts a line break.
    Q_INVOKABLE bool sendOnEnter(Qt::KeyboardModifiers modifiers);
    // A link clicked in the chat; only web and mail addresses reach the desktop.
    Q_INVOKABLE void openLink(const QUrl &url);
    Q_INVOKABLE void pickFiles();
    // Files dropped on the screen: local files are sent in the given order, as if picked. Folders and anything that
    // is not a local file are refused with a word in the snack bar (the link carries single files only); the rest
    // still go.
    Q_INVOKABLE void sendUrls(const QList<QUrl> &urls);
    // Paste: sends the files on the clipboard as if dropped and returns true; false when it holds no local file, so
    // the message field pastes its text.
    Q_INVOKABLE bool pasteFiles();
    Q_INVOKABLE void toggleAutoSave();
    // Puts line `row` of the transcript, as it is now, on the clipboard.
    Q_INVOKABLE void copyLine(int row);
    // Saves where the user picks and says where the copy went; a dismissed dialog changes nothing. Done files only, as
    // for opening and showing in the folder: any other has no whole file to offer.
    Q_INVOKABLE void download(int row);
    // An image opens in the viewer, any other file in the application that the system associates with it; a file
    // that is gone is reported instead.
    Q_INVOKABLE void open(int row);
    // Shows the file selected in its folder, in the desktop's file manager.
    Q_INVOKABLE void showInFolder(int row);
    // Drops a waiting file; the file in flight can only be stopped by ending the link.
    Q_INVOKABLE void cancel(int row);
    Q_INVOKABLE void closeViewer();
    // Opens a new link to the same peer once the link has ended; the conversation goes on over it.
    Q_INVOKABLE void connectAgain();
    Q_INVOKABLE void cancelConnecting();
    // Forgets the transcript and the files of this peer, here and on disk.
    Q_INVOKABLE void clearConversation();
    // Takes a link that the peer opened to us, when this screen's link has ended and the link comes from this
    // screen's peer; the conversation goes on over it.
    bool adoptIncomingLink(const PeerLinkPtr &link, const QString &remoteAddress) override;

Q_SIGNALS:
    void autoSaveEnabledChanged();
    void inputTextChanged();
    void linkStateChanged();
    void viewedImageChanged();

private:
    void _bind(PeerLinkPtr link);
    void _sayWhereSaved(const FileEntryPtr &entry);
    // Tells the user when `work` fails: "Could not <what>: <reason>."; the failure is logged too.
    void _tellFailure(QFuture<void> work, const QString &what);
    FileEntryPtr _fileAt(int row) const;
    // The entry in `row` when it is done and its file is still there; otherwise null, and a missing file is told.
    FileEntryPtr _presentFileAt(int row, const QString &what);

    TransferController &_controller;
    std::function<void()> _releaseController;
    AppRouter &_router;
    Clipboard &_clipboard;
    FileOpener &_opener;
    DeviceInfo _deviceInfo;
    PeerLinkPtr _socket;
    FileRowsModel _files;
    ChatFollower _chatFollower;
    SnackQueue _snacks;
    ConnectAttempt _connectAttempt;
    QUrl _viewedImage;
};
