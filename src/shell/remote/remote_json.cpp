#include "shell/remote/remote_json.h"

#include <cmath>

namespace vantorel::shell::remotejson {

using channels::Value;

namespace {

// The parser builds nested values recursively when they are destroyed and copied; refusing deep
// input before parsing keeps a hostile datagram from exhausting the stack.
bool nestingWithinLimit(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            if (++depth > kMaximumNesting)
                return false;
            break;
        case '}':
        case ']':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

}  // namespace

std::optional<Value> parseObject(std::string_view text)
{
    if (!nestingWithinLimit(text))
        return std::nullopt;
    Value value = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

bool allNumbersFinite(const Value& value)
{
    if (value.is_number_float())
        return std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto& item : value)
            if (!allNumbersFinite(item))
                return false;
    }
    return true;
}

std::optional<QByteArray> writeCompact(const Value& value)
{
    if (!allNumbersFinite(value))
        return std::nullopt;
    try {
        const std::string text = value.dump();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace vantorel::shell::remotejson
