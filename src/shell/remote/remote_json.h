#pragma once

#include "channels/value.h"

#include <QByteArray>

#include <optional>
#include <string_view>

namespace vantorel::shell::remotejson {

// Every datagram and line a remote device sends is read here and nowhere else, so the limits on
// nesting and size hold for all of them.
inline constexpr std::size_t kMaximumNesting = 64;
// A TCP line's limit; a datagram is far smaller.
inline constexpr std::size_t kMaximumSize = 1048576;

// The JSON object the text holds, read by the one reader for outside JSON; none when the text
// is not strict JSON, is larger than kMaximumSize, nests deeper than kMaximumNesting, or its top
// level is not an object.
std::optional<channels::Value> parseObject(std::string_view text);

// Compact UTF-8 text; none when the value holds a non-finite number or text that is not UTF-8.
std::optional<QByteArray> writeCompact(const channels::Value& value);

// True when every number in the value is finite (JSON has no NaN or infinity).
bool allNumbersFinite(const channels::Value& value);

}  // namespace vantorel::shell::remotejson
