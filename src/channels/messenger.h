#pragma once

#include "channels/method_result.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace vantorel::channels {

enum class End { Console, Shell };

// A handler is a plain lambda that forwards to a member coroutine taking its arguments by value.
using Handler = std::function<QCoro::Task<MethodResult>(MethodCall)>;

// Both ends of the channel mechanism. Lives on the main thread; every call and every answer is
// delivered from the event loop, never inside the caller's stack. A call from another thread is
// reported (VANTOREL_CHECK) and refused: `send` answers "CHANNEL_WRONG_THREAD".
class Messenger : public QObject {
    Q_OBJECT
public:
    explicit Messenger(QObject* parent = nullptr);
    ~Messenger() override;

    // Installs (or, with an empty handler, removes) the handler that `receiver` runs for calls
    // arriving on `channel`.
    void setHandler(End receiver, const std::string& channel, Handler handler);
    bool hasHandler(End receiver, const std::string& channel) const;

    // Sends a call from `sender` to the other end. A channel without a handler over there answers
    // not implemented.
    QCoro::Task<MethodResult> send(End sender, std::string channel, MethodCall call);

    // Calls still waiting for their answer; lets tests prove a call is in flight.
    int callsInFlight() const { return _inFlight; }

private:
    std::map<std::pair<End, std::string>, Handler> _handlers;
    int _inFlight = 0;
};

}  // namespace vantorel::channels
