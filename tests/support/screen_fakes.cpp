#include "support/screen_fakes.h"

#include "common/async.h"

namespace ScreenFakes {

DeviceInfo device(const QString &ip, const QString &name, qint64 port, const QString &deviceType)
{
    return DeviceInfo({ .roomCode = QStringLiteral("room"),
        .ip = ip,
        .name = name,
        .tcpPort = port,
        .lastSeen = Timestamp(1'700'000'000'000'000),
        .deviceType = deviceType });
}

Transfer::Transfer()
{
    // These role numbers must match the ones addFile() fills, or the view's delegates find no
    // data.
    _fileModel.setItemRoleNames({ { Qt::UserRole + 1, "name" }, { Qt::UserRole + 2, "path" },
        { Qt::UserRole + 3, "isSent" }, { Qt::UserRole + 4, "isSaved" } });
}

void Transfer::setInputText(const QString &text)
{
    // An unchanged text emits nothing, which keeps a two-way binding with the input field from
    // looping.
    if (_input == text)
        return;
    _input = text;
    Q_EMIT inputTextChanged();
}

// Input of "  hi " adds the line "hi" and clears the field; input of blanks only is left in place
// and no call is logged.
void Transfer::sendText()
{
    const QString text = _input.trimmed();
    if (text.isEmpty())
        return;
    calls << QStringLiteral("sendText");
    addLine(text);
    setInputText(QString());
}

QFuture<void> Transfer::pickFiles()
{
    calls << QStringLiteral("pickFiles");
    return Async::ready();
}

QFuture<void> Transfer::download(FileEntryPtr entry)
{
    downloaded << entry;
    return Async::ready();
}

QFuture<void> Transfer::toggleAutoSave()
{
    calls << QStringLiteral("toggleAutoSave");
    // Goes through the setter so that the view is told of the change.
    setAutoSave(!_autoSave);
    return Async::ready();
}

void Transfer::addLine(const QString &line)
{
    _messages << line;
    _messageModel.append(line);
}

// The row holds a copy of the entry's values at this moment, so a later change to the entry
// doesn't reach the model.
void Transfer::addFile(FileEntryPtr entry)
{
    auto *item = new QStandardItem;
    item->setData(entry->name, Qt::UserRole + 1);
    item->setData(entry->path, Qt::UserRole + 2);
    item->setData(entry->isSent, Qt::UserRole + 3);
    item->setData(entry->isSaved, Qt::UserRole + 4);
    // Moved only after its fields have been read into the item, since `entry` is null from here
    // on.
    _files << std::move(entry);
    // The model takes ownership of the item.
    _fileModel.appendRow(item);
}

void Transfer::setClosed()
{
    _closed = true;
    Q_EMIT isClosedChanged();
}

void Transfer::setAutoSave(bool on)
{
    if (_autoSave == on)
        return;
    _autoSave = on;
    Q_EMIT autoSaveEnabledChanged();
}

PageBuilders recordingPageBuilders()
{
    return {
        .discovery = [](AppRouter &) { return std::make_unique<RecordingPage>(); },
        .transfer = [](AppRouter &, const TransferRouteArgs &args) { return std::make_unique<RecordingPage>(args); },
    };
}

} // namespace ScreenFakes
