#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>

#include <functional>
#include <map>

class QQuickItem;
class QQuickWidget;
class ScriptedDialogAnswers;
class ServiceRegistry;

// The test's hands and eyes on one running application: reads one command a line from stdin, acts on the view the
// way a user would (mouse and key events at the items) and answers each command with one JSON line on stdout.
// Commands run one after another; a waiting command holds the ones behind it. End of input quits the application.
//
//   wait-text TEXT TIMEOUT_MS     until a seen item's text contains TEXT
//   wait-gone TEXT TIMEOUT_MS     until no seen item's text contains TEXT
//   click NAME_OR_TEXT            a click at the centre of the item: objectName path first, then exact text
//   type PATH TEXT                clicks the item unless it has focus, then one key event per character
//   paste PATH TEXT               clicks the item unless it has focus, puts TEXT on the clipboard and presses Ctrl+V
//   key KEY                       a key by its QKeySequence name (Return, Escape, Alt+Left, ...)
//   texts                         every seen text
//   get PATH PROPERTY             a property of the item
//   devices                       the discovery controller's list of peers, the one the screen shows
//   rect PATH                     the seen part of the item: [x, y, width, height] in the scene
//   rows PATH ROLE                one role of every row of the item's model
//   screenshot FILE               the view as drawn
//   answer-pick FILE...           the next file dialog picks these files
//   answer-save FILE              the next file dialog chooses this location
//   dismiss                       the next file dialog is dismissed
//   dialogs                       how many file dialogs have opened
//   quit
class PeerCommands : public QObject {
    Q_OBJECT
public:
    PeerCommands(QQuickWidget &view, ScriptedDialogAnswers &dialogs, ServiceRegistry &services);

private:
    using Reply = std::function<void(QJsonObject)>;
    using Handler = std::function<void(const QString &arguments, const Reply &reply)>;

    void _readInput();
    void _runNext();
    void _finish(QJsonObject answer);
    void _waitFor(const QString &arguments, bool present, const Reply &reply);
    void _click(const QString &target, const Reply &reply);
    void _type(const QString &arguments, const Reply &reply);
    void _paste(const QString &arguments, const Reply &reply);
    bool _focus(const QString &path, const Reply &reply);
    void _key(const QString &arguments, const Reply &reply);
    void _get(const QString &arguments, const Reply &reply);
    void _rect(const QString &path, const Reply &reply);
    void _rows(const QString &arguments, const Reply &reply);
    void _devices(const Reply &reply);
    void _screenshot(const QString &file, const Reply &reply);
    QQuickItem *_root() const;
    void _clickAt(const QQuickItem *item);

    QQuickWidget &_view;
    ScriptedDialogAnswers &_dialogs;
    ServiceRegistry &_services;
    QSocketNotifier _input;
    QByteArray _buffer;
    QStringList _queue;
    bool _busy = false;
    std::map<QString, Handler> _handlers;
};
