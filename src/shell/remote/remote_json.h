#pragma once

#include "channels/value.h"

#include <QByteArray>

#include <optional>
#include <string_view>

namespace vantorel::shell::remotejson {

// Every datagram and line a remote device sends is read here and nowhere else, so the limits on
// nesting and size hold for all of them.
inline constexpr int kMaximumNesting = 64;

// The JSON object the text holds; none when the text is not strict JSON, nests deeper than
// kMaximumNesting, or its top level is not an object.
std::optional<channels::Value> parseObject(std::string_view text);

// Compact UTF-8 text; none when the value holds a non-finite number or text that is not UTF-8.
std::optional<QByteArray> writeCompact(const channels::Value& value);

// True when every number in the value is finite (JSON has no NaN or infinity).
bool allNumbersFinite(const channels::Value& value);

}  // namespace vantorel::shell::remotejson
