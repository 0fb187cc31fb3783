#pragma once

#include "channels/value.h"

#include <optional>
#include <string>

namespace vantorel::channels {

// The answer to a channel call: a value, a structured error, or "nobody handles this".
class MethodResult {
public:
    enum class Kind { Success, Error, NotImplemented };

    MethodResult() = default;  // success(null)

    static MethodResult success(Value value = nullptr);
    static MethodResult error(std::string code, std::optional<std::string> message = std::nullopt);
    static MethodResult notImplemented();

    Kind kind() const { return _kind; }
    bool isSuccess() const { return _kind == Kind::Success; }
    bool isError() const { return _kind == Kind::Error; }
    bool isNotImplemented() const { return _kind == Kind::NotImplemented; }

    const Value& value() const { return _value; }
    const std::string& code() const { return _code; }
    const std::optional<std::string>& message() const { return _message; }
    // Error details always travel as null; kept so the encoding has all three fields.
    const Value& details() const { return _details; }

    // What an operator sees for a failure: the message, or the code when there is none.
    std::string errorText() const;

private:
    Kind _kind = Kind::Success;
    Value _value;
    std::string _code;
    std::optional<std::string> _message;
    Value _details;
};

}  // namespace vantorel::channels
