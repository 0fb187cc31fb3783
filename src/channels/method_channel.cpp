/*
 * Forwards calls and handler registration to the messenger under this channel's end and name. The
 * channel keeps no handler itself, so copies of it share one, and setting a handler again replaces
 * the earlier one.
 */
#include "channels/method_channel.h"

namespace vantorel::channels {

MethodChannel::MethodChannel(Messenger& messenger, End end, std::string name)
    : _messenger(&messenger)
    , _end(end)
    , _name(std::move(name))
{
}

QCoro::Task<MethodResult> MethodChannel::invokeMethod(std::string method, Value arguments) const
{
    if (!_messenger)
        co_return MethodResult::error("CHANNEL_CLOSED", std::string("The channel is closed."));
    MethodCall call{std::move(method), std::move(arguments)};
    co_return co_await _messenger->send(_end, _name, std::move(call));
}

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    // With the messenger gone, the handler is dropped without an error.
    if (_messenger)
        _messenger->setHandler(_end, _name, std::move(handler));
}

}  // namespace vantorel::channels
