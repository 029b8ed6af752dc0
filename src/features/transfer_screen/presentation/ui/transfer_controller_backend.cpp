/*
 * Adapts a TransferController to the TransferBackend interface. Calls other than release go
 * straight to the controller, and its three change signals come back out as the backend's own.
 * Nothing is cached here, so a getter returns what the controller holds at that moment. The
 * controller is held by reference and must outlive calls made through this object.
 */
#include "features/transfer_screen/presentation/ui/transfer_controller_backend.h"

#include "features/transfer_screen/presentation/controller/transfer_controller.h"

TransferControllerBackend::TransferControllerBackend(TransferController &controller, std::function<void()> release)
    : _controller(controller)
    , _release(std::move(release))
{
    // Connects signal to signal: the backend emits its own signal under the same name, and a
    // listener then reads the new value through the getter. Only these three values announce
    // changes here; the lists and futures have no such forwarding.
    connect(&_controller, &TransferController::isClosedChanged, this, &TransferBackend::isClosedChanged);
    connect(&_controller, &TransferController::autoSaveEnabledChanged, this, &TransferBackend::autoSaveEnabledChanged);
    connect(&_controller, &TransferController::inputTextChanged, this, &TransferBackend::inputTextChanged);
}

void TransferControllerBackend::init(PeerLinkPtr link)
{
    _controller.init(std::move(link));
}

void TransferControllerBackend::dispose()
{
    _controller.dispose();
}

void TransferControllerBackend::release()
{
    // Runs the callback only and does not dispose the controller first. The callback must not be
    // empty, because calling an empty std::function throws std::bad_function_call.
    _release();
}

bool TransferControllerBackend::isClosed() const
{
    return _controller.isClosed();
}

bool TransferControllerBackend::autoSaveEnabled() const
{
    return _controller.autoSaveEnabled();
}

QString TransferControllerBackend::inputText() const
{
    return _controller.inputText();
}

void TransferControllerBackend::setInputText(const QString &text)
{
    _controller.setInputText(text);
}

QStringList TransferControllerBackend::messages() const
{
    return _controller.messages();
}

QList<FileEntryPtr> TransferControllerBackend::files() const
{
    return _controller.files();
}

QAbstractItemModel *TransferControllerBackend::messageModel() const
{
    return _controller.messageModel();
}

QAbstractItemModel *TransferControllerBackend::fileModel() const
{
    return _controller.fileModel();
}

void TransferControllerBackend::sendText()
{
    _controller.sendText();
}

QFuture<void> TransferControllerBackend::pickFiles()
{
    return _controller.pickFiles();
}

QFuture<void> TransferControllerBackend::download(FileEntryPtr entry)
{
    return _controller.download(std::move(entry));
}

QFuture<void> TransferControllerBackend::toggleAutoSave()
{
    return _controller.toggleAutoSave();
}
