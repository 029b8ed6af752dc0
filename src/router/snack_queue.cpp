/*
 * Messages pass from show() through _waiting into _current, and only _showNext() makes that move,
 * whether dismiss(), the timer's timeout or show() on a hidden bar leads to it.
 */
#include "router/snack_queue.h"

SnackQueue::SnackQueue()
{
    _timer.setSingleShot(true);
    _timer.setInterval(durationMs);
    connect(&_timer, &QTimer::timeout, this, &SnackQueue::dismiss);
}

void SnackQueue::show(const QString &text, const QString &actionText, std::function<void()> action)
{
    if (text.isEmpty())
        return;
    if (text == _current.text && _waiting.empty()) {
        _timer.start();
        return;
    }
    _waiting.push_back({ text, actionText, std::move(action) });
    if (qsizetype(_waiting.size()) > maxWaiting)
        _waiting.pop_front();
    if (_current.text.isEmpty())
        _showNext();
}

void SnackQueue::triggerAction()
{
    // Copied first, because dismiss() replaces _current; running it last lets an action that calls
    // show() find the queue already advanced.
    const std::function<void()> action = _current.action;
    dismiss();
    if (action)
        action();
}

void SnackQueue::dismiss()
{
    _timer.stop();
    _showNext();
}

void SnackQueue::_showNext()
{
    const bool wasShown = !_current.text.isEmpty();
    if (_waiting.empty()) {
        _current = {};
    } else {
        _current = std::move(_waiting.front());
        _waiting.pop_front();
        _timer.start();
    }
    // A dismiss with nothing shown and nothing waiting emits no signal.
    if (wasShown || !_current.text.isEmpty())
        Q_EMIT currentChanged();
}
