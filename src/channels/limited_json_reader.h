#pragma once

#include "channels/value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vantorel::channels {

// Bounds for JSON that arrives from outside (files, datagrams, lines). The depth bound keeps
// every later recursive walk (copy, compare, dump) far from the stack's end; the size bound keeps
// a hostile file from exhausting memory before a single byte is looked at.
struct JsonLimits {
    std::size_t maxBytes = 0;
    std::size_t maxDepth = 64;
};

inline constexpr std::size_t kMiB = 1024 * 1024;
// Documents, recovery files and layouts: far beyond any real show.
inline constexpr JsonLimits kDocumentJsonLimits{64 * kMiB, 64};
// The settings file and the JSON texts stored inside it.
inline constexpr JsonLimits kSettingsJsonLimits{16 * kMiB, 64};

struct JsonReadResult {
    enum class Problem { None, TooLarge, TooDeep, Syntax, NumberTooLarge };

    Problem problem = Problem::None;
    Value value;           // the parsed value when problem is None, otherwise null
    std::size_t line = 0;  // where the problem was found (1-based); 0 for TooLarge
    std::size_t column = 0;
    // What is wrong, in an operator's words, as a sentence about "The file", e.g.
    // "The file is nested more than 64 levels deep (line 1, column 65)." Never a library's text.
    std::string message;

    bool ok() const { return problem == Problem::None; }
    explicit operator bool() const { return ok(); }
    // "Line 3, column 5." for problems found at a position, otherwise "".
    std::string location() const;
};

// Parses one strict JSON text (RFC 8259, UTF-8, no comments, no trailing data) within `limits`.
// Never throws for bad input; work and memory are bounded by the size limit.
JsonReadResult readJsonLimited(std::string_view bytes, JsonLimits limits);

// The TooLarge answer, for a reader that checks a file's size before reading it whole.
JsonReadResult jsonTooLarge(JsonLimits limits);

}  // namespace vantorel::channels
