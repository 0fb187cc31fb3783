#pragma once

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>
#include <vector>

namespace vantorel::console {

// A change notice whose listeners do work that belongs to the change: the one who made the
// change awaits them all, in the order they connected, so that an operation is done only once,
// say, the devices that show the layout have the new one. The emitter knows none of its
// listeners; a listener whose receiver is gone is skipped.
class AwaitedSignal {
public:
    using Listener = std::function<QCoro::Task<>()>;

    void connect(QObject* receiver, Listener listener) { _listeners.push_back({receiver, std::move(listener)}); }

    // Runs every listener to its end, one after the other. Safe when the emitter goes meanwhile:
    // the run works on its own copy of the listeners.
    QCoro::Task<> emitAndWait() const
    {
        const std::vector<Connection> listeners = _listeners;
        for (const Connection& c : listeners)
            if (c.receiver)
                co_await c.listener();
    }

private:
    struct Connection {
        QPointer<QObject> receiver;
        Listener listener;
    };
    std::vector<Connection> _listeners;
};

}  // namespace vantorel::console
