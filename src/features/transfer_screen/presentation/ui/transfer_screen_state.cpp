#include "features/transfer_screen/presentation/ui/transfer_screen_state.h"

#include "common/async.h"
#include "common/logging.h"
#include "features/transfer_screen/presentation/controller/text_links.h"
#include "features/transfer_screen/presentation/controller/transfer_controller.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"

#include <QDir>

TransferScreenState::TransferScreenState(TransferController &controller, std::function<void()> releaseController,
    AppRouter &router, Clipboard &clipboard, FileOpener &opener, DeviceInfo deviceInfo, PeerLinkPtr socket)
    : _controller(controller)
    , _releaseController(std::move(releaseController))
    , _router(router)
    , _clipboard(clipboard)
    , _opener(opener)
    , _deviceInfo(std::move(deviceInfo))
    , _socket(std::move(socket))
    , _chatFollower(*_controller.messageModel(), TranscriptModel::IsOwnRole)
{
    _files.setSourceModel(_controller.fileModel());
    _snackTimer.setSingleShot(true);
    _snackTimer.setInterval(snackDurationMs);
    connect(&_snackTimer, &QTimer::timeout, this, [this] { _showSnack(QString()); });
    connect(
        &_controller, &TransferController::autoSaveEnabledChanged, this, &TransferScreenState::autoSaveEnabledChanged);
    connect(&_controller, &TransferController::inputTextChanged, this, &TransferScreenState::inputTextChanged);
}

TransferScreenState::~TransferScreenState() = default;

void TransferScreenState::setUp()
{
    _controller.init(_socket);
    connect(&_controller, &TransferController::isClosedChanged, this, &TransferScreenState::_leaveWhenClosed);
    _leaveWhenClosed();
}

void TransferScreenState::tearDown()
{
    _controller.dispose();
    _releaseController();
    disconnect(&_controller, &TransferController::isClosedChanged, this, nullptr);
}

bool TransferScreenState::autoSaveEnabled() const
{
    return _controller.autoSaveEnabled();
}

QString TransferScreenState::autoSaveToolTip() const
{
    const std::optional<QString> directory = _controller.autoSaveDirectory();
    return directory ? QStringLiteral("Copy every received file to %1").arg(QDir::toNativeSeparators(*directory))
                     : QStringLiteral("Copy every received file to the downloads folder");
}

QString TransferScreenState::windowTitle() const
{
    return _deviceInfo.name().isEmpty() ? ScreenState::windowTitle() : _deviceInfo.name() + QStringLiteral(" - Tavrin");
}

QString TransferScreenState::inputText() const
{
    return _controller.inputText();
}

void TransferScreenState::setInputText(const QString &text)
{
    _controller.setInputText(text);
}

QAbstractItemModel *TransferScreenState::messages() const
{
    return _controller.messageModel();
}

void TransferScreenState::goBack()
{
    _router.pop();
}

void TransferScreenState::sendText()
{
    _controller.sendText();
}

bool TransferScreenState::sendOnEnter(Qt::KeyboardModifiers modifiers)
{
    if (modifiers.testFlag(Qt::ShiftModifier))
        return false;
    sendText();
    return true;
}

void TransferScreenState::openLink(const QUrl &url)
{
    if (TextLinks::isOpenable(url))
        _opener.openUrl(url);
}

void TransferScreenState::pickFiles()
{
    Async::logFailure(_controller.pickFiles(), lcTransfer, QStringLiteral("Sending picked files"));
}

void TransferScreenState::toggleAutoSave()
{
    Async::logFailure(_controller.toggleAutoSave(), lcTransfer, QStringLiteral("Switching auto-save"));
}

void TransferScreenState::copyLine(int row)
{
    const QStringList lines = _controller.messages();
    if (row < 0 || row >= lines.size())
        return;
    if (_clipboard.setText(lines.at(row)))
        _showSnack(QStringLiteral("Скопировано"));
}

void TransferScreenState::download(int row)
{
    if (const FileEntryPtr entry = _fileAt(row))
        Async::logFailure(_controller.download(entry), lcTransfer, QStringLiteral("Saving %1").arg(entry->name));
}

void TransferScreenState::open(int row)
{
    const FileEntryPtr entry = _fileAt(row);
    if (!entry)
        return;
    if (!FileRowsModel::isImage(entry->name)) {
        _opener.open(entry->path);
        return;
    }
    _viewedImage = QUrl::fromLocalFile(entry->path);
    Q_EMIT viewedImageChanged();
}

void TransferScreenState::closeViewer()
{
    if (_viewedImage.isEmpty())
        return;
    _viewedImage.clear();
    Q_EMIT viewedImageChanged();
}

void TransferScreenState::_leaveWhenClosed()
{
    if (_controller.isClosed())
        _router.pop();
}

void TransferScreenState::_showSnack(const QString &text)
{
    if (!text.isEmpty())
        _snackTimer.start();
    if (_snackText == text)
        return;
    _snackText = text;
    Q_EMIT snackTextChanged();
}

FileEntryPtr TransferScreenState::_fileAt(int row) const
{
    const QList<FileEntryPtr> entries = _controller.files();
    return row >= 0 && row < entries.size() ? entries.at(row) : nullptr;
}
