#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>

// Short sentences about what the user started (a copy, a save, a link), shown one at a time in a screen's snack bar,
// each for `durationMs` unless dismissed sooner. A message may carry one action ("Show"), run when the user presses
// it. Never a dialog: the user is told, not asked.
class SnackQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a screen's state")
    // The message shown now; empty while the bar is hidden.
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    // The label of the shown message's action; empty when it has none.
    Q_PROPERTY(QString actionText READ actionText NOTIFY currentChanged)

public:
    static constexpr int durationMs = 4000;
    // A burst of failures must not keep the bar busy for minutes: beyond this many waiting, the oldest go unshown.
    static constexpr qsizetype maxWaiting = 4;

    SnackQueue();

    QString text() const { return _current.text; }
    QString actionText() const { return _current.actionText; }

    // Shows `text` now, or after the messages before it. The same text as the one shown only restarts its time.
    void show(const QString &text, const QString &actionText = {}, std::function<void()> action = {});
    // Runs the shown message's action, then moves on to the next message.
    Q_INVOKABLE void triggerAction();
    // Hides the shown message and moves on to the next one.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void currentChanged();

private:
    struct Snack {
        QString text;
        QString actionText;
        std::function<void()> action;
    };

    void _showNext();

    Snack _current;
    std::deque<Snack> _waiting;
    QTimer _timer;
};
