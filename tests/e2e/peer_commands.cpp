/*
 * Drives a Qt Quick view from lines of text. _readInput cuts stdin into lines, _runNext looks up
 * the first word in _handlers and passes on the rest with a reply callback, and _finish writes the
 * answer and schedules the next command. _busy is true from the start of a command until its
 * reply, so a handler must reply exactly once on every path: with no reply the queue stalls, with
 * two the answers no longer match the commands. Only _waitFor may reply after it has returned.
 */
#include "peer_commands.h"

#include "features/discovery_screen/presentation/controller/discovery_controller.h"
#include "scripted_file_dialogs.h"
#include "shown_items.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int pollIntervalMs = 50;

QJsonObject ok(QJsonObject fields = {})
{
    fields.insert(u"ok"_s, true);
    return fields;
}

QJsonObject failure(const QString &error, QJsonObject fields = {})
{
    fields.insert(u"ok"_s, false);
    fields.insert(u"error"_s, error);
    return fields;
}

// "first the rest" → {"first", "the rest"}; the rest keeps its spaces exactly.
std::pair<QString, QString> splitFirstWord(const QString &text)
{
    const qsizetype space = text.indexOf(u' ');
    if (space < 0)
        return { text, QString() };
    return { text.left(space), text.mid(space + 1) };
}

// "some text 500" → {"some text", "500"}.
std::pair<QString, QString> splitLastWord(const QString &text)
{
    // The timeout comes last so that the text may itself contain spaces. Without a space the whole
    // input counts as the last word and the text is empty.
    const qsizetype space = text.lastIndexOf(u' ');
    if (space < 0)
        return { QString(), text };
    return { text.left(space), text.mid(space + 1) };
}

// Case matters, and an empty part matches as soon as there is one text.
bool anyTextContains(const QStringList &texts, const QString &part)
{
    return std::any_of(texts.begin(), texts.end(), [&part](const QString &text) { return text.contains(part); });
}

// The character must not be empty. Printable ASCII goes through keyClick, which works out the key
// code from the character; for others no key is known, so the event carries Key_unknown and the
// character as its text.
void typeCharacter(QWidget *target, const QString &character)
{
    const QChar first = character.front();
    if (character.size() == 1 && first.unicode() >= 0x20 && first.unicode() < 0x7f) {
        QTest::keyClick(target, first.toLatin1());
        return;
    }
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, character, Qt::NoModifier);
}

} // namespace

PeerCommands::PeerCommands(QQuickWidget &view, ScriptedDialogAnswers &dialogs, ServiceRegistry &services)
    : _view(view)
    , _dialogs(dialogs)
    , _services(services)
    , _input(STDIN_FILENO, QSocketNotifier::Read)
{
    _handlers = {
        { u"wait-text"_s, [this](const QString &arguments, const Reply &reply) { _waitFor(arguments, true, reply); } },
        { u"wait-gone"_s, [this](const QString &arguments, const Reply &reply) { _waitFor(arguments, false, reply); } },
        { u"click"_s, [this](const QString &arguments, const Reply &reply) { _click(arguments, reply); } },
        { u"type"_s, [this](const QString &arguments, const Reply &reply) { _type(arguments, reply); } },
        { u"paste"_s, [this](const QString &arguments, const Reply &reply) { _paste(arguments, reply); } },
        { u"key"_s, [this](const QString &arguments, const Reply &reply) { _key(arguments, reply); } },
        { u"texts"_s,
            [this](const QString &, const Reply &reply) {
                reply(ok({ { u"texts"_s, QJsonArray::fromStringList(ShownItems::texts(_root())) } }));
            } },
        { u"rect"_s, [this](const QString &arguments, const Reply &reply) { _rect(arguments, reply); } },
        { u"devices"_s, [this](const QString &, const Reply &reply) { _devices(reply); } },
        { u"get"_s, [this](const QString &arguments, const Reply &reply) { _get(arguments, reply); } },
        { u"rows"_s, [this](const QString &arguments, const Reply &reply) { _rows(arguments, reply); } },
        { u"screenshot"_s, [this](const QString &arguments, const Reply &reply) { _screenshot(arguments, reply); } },
        { u"answer-pick"_s,
            [this](const QString &arguments, const Reply &reply) {
                // Spaces separate the paths, so "a.txt b.txt" picks two files and a single path
                // cannot contain a space. answer-save takes its whole argument as one path.
                _dialogs.give(arguments.split(u' ', Qt::SkipEmptyParts));
                reply(ok());
            } },
        { u"answer-save"_s,
            [this](const QString &arguments, const Reply &reply) {
                _dialogs.give(QStringList { arguments });
                reply(ok());
            } },
        { u"dismiss"_s,
            [this](const QString &, const Reply &reply) {
                _dialogs.give(std::nullopt);
                reply(ok());
            } },
        { u"dialogs"_s,
            [this](const QString &, const Reply &reply) {
                reply(ok({ { u"opened"_s, _dialogs.openedDialogs() } }));
            } },
        { u"quit"_s,
            [](const QString &, const Reply &reply) {
                // The reply is written and flushed before the event loop is told to stop, so the
                // test still gets its answer.
                reply(ok());
                QCoreApplication::quit();
            } },
    };
    connect(&_input, &QSocketNotifier::activated, this, &PeerCommands::_readInput);
}

void PeerCommands::_readInput()
{
    char chunk[65536];
    // Reads the descriptor directly, because the notifier watches only that and would not report
    // input already held in a stdio buffer. Input beyond one chunk triggers the notifier again.
    const ssize_t size = ::read(STDIN_FILENO, chunk, sizeof chunk);
    // Zero is the end of input, a negative size an error. The notifier is turned off because a
    // descriptor at its end stays readable and would keep firing.
    if (size <= 0) {
        // The test has gone: so does the peer.
        _input.setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    _buffer.append(chunk, size);
    qsizetype end;
    // A read may end in the middle of a line: after "texts\ndev" one command is queued and "dev"
    // stays in the buffer for the next read. Decoding only whole lines also keeps a UTF-8
    // character split between two reads intact.
    while ((end = _buffer.indexOf('\n')) >= 0) {
        _queue.append(QString::fromUtf8(_buffer.left(end)));
        _buffer.remove(0, end + 1);
    }
    _runNext();
}

void PeerCommands::_runNext()
{
    if (_busy || _queue.isEmpty())
        return;
    // Set before the handler runs, since the handler may reply, and so clear the flag, before it
    // returns.
    _busy = true;
    const auto [name, arguments] = splitFirstWord(_queue.takeFirst());
    const auto handler = _handlers.find(name);
    if (handler == _handlers.end()) {
        _finish(failure(u"unknown command "_s + name));
        return;
    }
    handler->second(arguments, [this](QJsonObject answer) { _finish(std::move(answer)); });
}

void PeerCommands::_finish(QJsonObject answer)
{
    // Compact JSON has no line breaks of its own, and those inside strings are escaped, so one
    // answer is exactly one line.
    const QByteArray line = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    // Output to a pipe is buffered in blocks; without the flush the test could wait for an answer
    // that is still held here.
    std::fflush(stdout);
    _busy = false;
    // Queued rather than called directly, so the event loop gets a turn between commands and a
    // long queue does not nest calls.
    QMetaObject::invokeMethod(this, &PeerCommands::_runNext, Qt::QueuedConnection);
}

// Looks at the seen texts at once and then every pollIntervalMs until their state matches
// `present` or the time is up. The timer leaves the event loop free, so the application goes on
// working meanwhile.
void PeerCommands::_waitFor(const QString &arguments, bool present, const Reply &reply)
{
    const auto [text, timeout] = splitLastWord(arguments);
    auto *poll = new QTimer(this);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    // A timeout that is not a number becomes 0, which leaves a single look.
    const QDeadlineTimer deadline(timeout.toInt());
    // Runs after this method has returned, so it holds copies of all it needs, the reply included.
    const auto check = [this, poll, elapsed, deadline, text, present, reply] {
        const QStringList texts = ShownItems::texts(_root());
        // Tested before the deadline, so a match on the last look still succeeds.
        if (anyTextContains(texts, text) == present) {
            poll->deleteLater();
            reply(ok({ { u"elapsedMs"_s, elapsed->elapsed() } }));
        } else if (deadline.hasExpired()) {
            poll->deleteLater();
            const QString what = present ? u"no seen text contains \"%1\" after %2 ms"_s
                                         : u"a seen text still contains \"%1\" after %2 ms"_s;
            reply(
                failure(what.arg(text).arg(elapsed->elapsed()), { { u"texts"_s, QJsonArray::fromStringList(texts) } }));
        }
    };
    connect(poll, &QTimer::timeout, this, check);
    poll->start(pollIntervalMs);
    check();
}

// An ok answer means that the click was sent, not that it had an effect. On failure the seen texts
// go along to show what was there instead.
void PeerCommands::_click(const QString &target, const Reply &reply)
{
    QQuickItem *item = ShownItems::byPath(_root(), target);
    if (!item)
        item = ShownItems::byText(_root(), target);
    if (!item) {
        reply(failure(u"nothing seen is named or reads \""_s + target + u'"',
            { { u"texts"_s, QJsonArray::fromStringList(ShownItems::texts(_root())) } }));
        return;
    }
    _clickAt(item);
    reply(ok());
}

void PeerCommands::_type(const QString &arguments, const Reply &reply)
{
    const auto [path, text] = splitFirstWord(arguments);
    // _focus has already sent the failure; a second reply here would answer the command twice.
    if (!_focus(path, reply))
        return;
    for (qsizetype i = 0; i < text.size();) {
        // One key event per character; a character outside the BMP is a surrogate pair in one event.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        typeCharacter(&_view, text.mid(i, length));
        i += length;
    }
    reply(ok());
}

void PeerCommands::_paste(const QString &arguments, const Reply &reply)
{
    const auto [path, text] = splitFirstWord(arguments);
    if (!_focus(path, reply))
        return;
    // The clipboard must be filled before the key press that reads it, and it keeps the text
    // afterwards.
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(&_view, Qt::Key_V, Qt::ControlModifier);
    reply(ok());
}

// Returns true with the focus on the item and no reply sent, or false after replying with the
// failure itself. An item that already has focus is not clicked, as a click could move its text
// cursor.
bool PeerCommands::_focus(const QString &path, const Reply &reply)
{
    QQuickItem *item = ShownItems::byPath(_root(), path);
    if (!item) {
        reply(failure(u"nothing seen is named "_s + path));
        return false;
    }
    if (!item->hasActiveFocus())
        _clickAt(item);
    if (!item->hasActiveFocus()) {
        reply(failure(path + u" does not take the keyboard focus when clicked"_s));
        return false;
    }
    return true;
}

void PeerCommands::_key(const QString &arguments, const Reply &reply)
{
    const QKeySequence sequence = QKeySequence::fromString(arguments, QKeySequence::PortableText);
    if (sequence.isEmpty()) {
        reply(failure(u"unknown key "_s + arguments));
        return;
    }
    // Only the first combination is pressed: of "Ctrl+K, Ctrl+C" just Ctrl+K.
    QTest::keyClick(&_view, sequence[0].key(), sequence[0].keyboardModifiers());
    reply(ok());
}

void PeerCommands::_get(const QString &arguments, const Reply &reply)
{
    const auto [path, property] = splitFirstWord(arguments);
    const QQuickItem *item = ShownItems::byPath(_root(), path);
    if (!item) {
        reply(failure(u"nothing seen is named "_s + path));
        return;
    }
    // A property that the item lacks gives an invalid variant, which is answered as ok with a null
    // value.
    QVariant value = item->property(property.toUtf8().constData());
    // Enumerations (an Image's status) as their numbers; JSON has no other form for them.
    if (value.metaType().flags().testFlag(QMetaType::IsEnumeration))
        value = value.toInt();
    reply(ok({ { u"value"_s, QJsonValue::fromVariant(value) } }));
}

void PeerCommands::_rect(const QString &path, const Reply &reply)
{
    const QQuickItem *item = ShownItems::byPath(_root(), path);
    if (!item) {
        reply(failure(u"nothing seen is named "_s + path));
        return;
    }
    const QRectF rect = ShownItems::visibleRect(item);
    reply(ok({ { u"rect"_s, QJsonArray { rect.x(), rect.y(), rect.width(), rect.height() } } }));
}

void PeerCommands::_rows(const QString &arguments, const Reply &reply)
{
    const auto [path, roleName] = splitFirstWord(arguments);
    const QQuickItem *item = ShownItems::byPath(_root(), path);
    // The item's "model" property must hold a QAbstractItemModel; a plain number or a list ends in
    // the failure below.
    const auto *model = item ? qobject_cast<QAbstractItemModel *>(item->property("model").value<QObject *>()) : nullptr;
    if (!model) {
        reply(failure(u"no seen item named "_s + path + u" shows an item model"_s));
        return;
    }
    // roleNames maps numbers to names, so this is a reverse lookup. Role 0 is valid, hence -1 for
    // a missing one.
    const int role = model->roleNames().key(roleName.toUtf8(), -1);
    if (role < 0) {
        reply(failure(u"the model of "_s + path + u" has no role "_s + roleName));
        return;
    }
    QJsonArray values;
    // Reads the model, not the delegates, so rows scrolled out of sight are included; only column
    // 0 of the top level is read.
    for (int row = 0; row < model->rowCount(); ++row)
        values.append(QJsonValue::fromVariant(model->data(model->index(row, 0), role)));
    reply(ok({ { u"rows"_s, values } }));
}

void PeerCommands::_devices(const Reply &reply)
{
    // Only the instance the screens made: looking it up here would start discovery on the test's behalf.
    if (!_services.hasInstance<DiscoveryController>()) {
        reply(failure(u"discovery has not started"_s));
        return;
    }
    QJsonArray devices;
    for (const DeviceInfo &device : _services.get<DiscoveryController>().devices()) {
        devices.append(
            QJsonObject { { u"roomCode"_s, device.roomCode() }, { u"ip"_s, device.ip() }, { u"name"_s, device.name() },
                { u"tcpPort"_s, device.tcpPort() }, { u"deviceType"_s, device.deviceType() } });
    }
    reply(ok({ { u"devices"_s, devices } }));
}

void PeerCommands::_screenshot(const QString &file, const Reply &reply)
{
    const QImage image = _view.grabFramebuffer();
    if (image.isNull() || !image.save(file)) {
        reply(failure(u"cannot write a screenshot to "_s + file));
        return;
    }
    // The size is in image pixels, which on a scaled display differ from the scene units that
    // _rect answers with.
    reply(ok({ { u"width"_s, image.width() }, { u"height"_s, image.height() } }));
}

// The window's content item lies above the QML root object, so popups shown in the window's
// overlay are found too.
QQuickItem *PeerCommands::_root() const
{
    return _view.quickWindow()->contentItem();
}

// Aims at the centre of the seen part, as the item's own centre may be cut off: with 10 of 40
// units showing from y 90, the click lands at 95, not 110.
void PeerCommands::_clickAt(const QQuickItem *item)
{
    const QPoint centre = ShownItems::visibleRect(item).center().toPoint();
    QTest::mouseClick(&_view, Qt::LeftButton, Qt::NoModifier, centre);
}
