#pragma once

#include <QObject>

#include <functional>

// Counts turns of the event loop: a queued call that queues itself again runs once per pass over posted events (Qt
// leaves calls posted during a pass for the next one). `onTurn` runs at the start of each turn. While it lives the
// loop never sleeps, so keep it for the few seconds a test needs it.
class EventLoopTurns : public QObject {
public:
    explicit EventLoopTurns(std::function<void()> onTurn = {})
        : _onTurn(std::move(onTurn))
    {
        _queueNext();
    }

    int count() const { return _count; }

private:
    void _queueNext()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                ++_count;
                if (_onTurn)
                    _onTurn();
                _queueNext();
            },
            Qt::QueuedConnection);
    }

    std::function<void()> _onTurn;
    int _count = 0;
};
