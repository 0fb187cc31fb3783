/*
 * Turns outside text into JSON objects and values into compact text, with refusals reported as an
 * empty optional rather than an exception.
 */
#include "shell/remote/remote_json.h"

#include "channels/limited_json_reader.h"

#include <cmath>

namespace vantorel::shell::remotejson {

using channels::Value;

std::optional<Value> parseObject(std::string_view text)
{
    channels::JsonReadResult read
        = channels::readJsonLimited(text, channels::JsonLimits{kMaximumSize, kMaximumNesting});
    if (!read.ok() || !read.value.is_object())
        return std::nullopt;
    return std::move(read.value);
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
    // The library writes NaN or infinity as null, so without this check such a number would
    // silently change into null.
    if (!allNumbersFinite(value))
        return std::nullopt;
    try {
        const std::string text = value.dump();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const nlohmann::json::exception&) {
        // dump() throws on strings that are not UTF-8.
        return std::nullopt;
    }
}

}  // namespace vantorel::shell::remotejson
