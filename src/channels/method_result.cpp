/*
 * Builds the three kinds of answer, each from a default result in which only the fields of that
 * kind are filled; the others stay empty or null.
 */
#include "channels/method_result.h"

namespace vantorel::channels {

MethodResult MethodResult::success(Value value)
{
    MethodResult r;
    r._kind = Kind::Success;
    r._value = std::move(value);
    return r;
}

MethodResult MethodResult::error(std::string code, std::optional<std::string> message)
{
    MethodResult r;
    r._kind = Kind::Error;
    r._code = std::move(code);
    r._message = std::move(message);
    return r;
}

MethodResult MethodResult::notImplemented()
{
    MethodResult r;
    r._kind = Kind::NotImplemented;
    return r;
}

std::string MethodResult::errorText() const
{
    switch (_kind) {
    case Kind::Error:
        // A message that is present but empty also falls back to the code, so the text is blank
        // only when both are.
        return _message && !_message->empty() ? *_message : _code;
    case Kind::NotImplemented:
        return "Not implemented.";
    case Kind::Success:
        break;
    }
    return {};
}

}  // namespace vantorel::channels
