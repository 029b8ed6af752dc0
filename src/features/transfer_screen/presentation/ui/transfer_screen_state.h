#pragma once

#include "features/discovery_screen/domain/models/device_info.h"
#include "features/transfer_screen/domain/model/file_entry.h"
#include "features/transfer_screen/presentation/ui/chat_follower.h"
#include "features/transfer_screen/presentation/ui/file_rows_model.h"
#include "link/peer_link.h"
#include "router/screen_state.h"

#include <QAbstractItemModel>
#include <QTimer>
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

// The transfer screen's logic for one stay on it: binds the controller to the link, leaves when the link ends, and
// forwards the chat tab's, input bar's and files tab's actions to the controller or the platform.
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
    // The snack bar's text; empty while none is shown.
    Q_PROPERTY(QString snackText READ snackText NOTIFY snackTextChanged)
    // The picture that the image viewer shows; empty while it is closed.
    Q_PROPERTY(QUrl viewedImage READ viewedImage NOTIFY viewedImageChanged)
    Q_PROPERTY(bool isViewingImage READ isViewingImage NOTIFY viewedImageChanged)

public:
    static constexpr int snackDurationMs = 4000;

    // `releaseController` runs at tear-down, once the controller is disposed; the application's has the service
    // registry forget the controller, so that the next transfer page starts with a new one.
    TransferScreenState(TransferController &controller, std::function<void()> releaseController, AppRouter &router,
        Clipboard &clipboard, FileOpener &opener, DeviceInfo deviceInfo, PeerLinkPtr socket);
    ~TransferScreenState() override;

    // Binds the controller to the link and starts watching `isClosed`.
    void setUp() override;
    // Disposes the controller, which ends the link, then releases it and stops the watcher.
    void tearDown() override;

    QString peerName() const { return _deviceInfo.name(); }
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
    QString snackText() const { return _snackText; }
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
    Q_INVOKABLE void toggleAutoSave();
    // Puts line `row` of the transcript, as it is now, on the clipboard.
    Q_INVOKABLE void copyLine(int row);
    Q_INVOKABLE void download(int row);
    // An image opens in the viewer, any other file in the application that the system associates with it.
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void closeViewer();

Q_SIGNALS:
    void autoSaveEnabledChanged();
    void inputTextChanged();
    void snackTextChanged();
    void viewedImageChanged();

private:
    void _leaveWhenClosed();
    void _showSnack(const QString &text);
    FileEntryPtr _fileAt(int row) const;

    TransferController &_controller;
    std::function<void()> _releaseController;
    AppRouter &_router;
    Clipboard &_clipboard;
    FileOpener &_opener;
    DeviceInfo _deviceInfo;
    PeerLinkPtr _socket;
    FileRowsModel _files;
    ChatFollower _chatFollower;
    QString _snackText;
    QTimer _snackTimer;
    QUrl _viewedImage;
};
