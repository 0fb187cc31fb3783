/*
 * Carries method calls between the two ends as coroutines and brings back the handler's answer.
 * Handlers sit in one map keyed by receiving end and channel name; a send waits one main-loop
 * turn, looks up the opposite end's entry, awaits it, and waits another turn before answering. The
 * map and the in-flight count have no lock, so the entry points that touch them first check the
 * thread.
 */
#include "channels/messenger.h"

#include "channels/check.h"
#include "channels/main_thread.h"

#include <QPointer>
#include <QThread>

#include <exception>

namespace vantorel::channels {

namespace {
End otherEnd(End end) { return end == End::Console ? End::Shell : End::Console; }
}  // namespace

Messenger::Messenger(QObject* parent)
    : QObject(parent)
{
}

Messenger::~Messenger() = default;

void Messenger::setHandler(End receiver, const std::string& channel, Handler handler)
{
    if (!VANTOREL_CHECK(QThread::currentThread() == thread()))
        return;
    if (handler)
        _handlers[{receiver, channel}] = std::move(handler);
    else
        _handlers.erase({receiver, channel});
}

bool Messenger::hasHandler(End receiver, const std::string& channel) const
{
    if (!VANTOREL_CHECK(QThread::currentThread() == thread()))
        return false;
    return _handlers.count({receiver, channel}) > 0;
}

QCoro::Task<MethodResult> Messenger::send(End sender, std::string channel, MethodCall call)
{
    // Refused before anything is touched: the handlers and the count belong to the main thread.
    if (!VANTOREL_CHECK(QThread::currentThread() == thread()))
        co_return MethodResult::error("CHANNEL_WRONG_THREAD",
                                      std::string("The channel was called from another thread."));
    // The messenger may be destroyed during any co_await below, so members are touched after one
    // only once this pointer has been tested.
    QPointer<Messenger> self(this);
    // Counted before the first suspension, so the call already shows as in flight when send
    // returns its task.
    ++_inFlight;
    co_await nextMainLoopTurn();
    if (!self)
        co_return MethodResult::error("CHANNEL_CLOSED", std::string("The channel is closed."));

    MethodResult result;
    // Looked up after the turn, so a handler installed or removed since the send still counts.
    auto it = _handlers.find({otherEnd(sender), channel});
    if (it == _handlers.end()) {
        result = MethodResult::notImplemented();
    } else {
        // A copy, so a handler that replaces itself while running stays alive until it answers.
        Handler handler = it->second;
        try {
            // Exceptions become error results here; otherwise they would skip the decrement below.
            result = co_await handler(std::move(call));
        } catch (const std::exception& e) {
            result = MethodResult::error("CHANNEL_HANDLER_ERROR", std::string(e.what()));
        } catch (...) {
            result = MethodResult::error("CHANNEL_HANDLER_ERROR", std::nullopt);
        }
    }
    co_await nextMainLoopTurn();
    if (self)
        --self->_inFlight;
    co_return result;
}

}  // namespace vantorel::channels
