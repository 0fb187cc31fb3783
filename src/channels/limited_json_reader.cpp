#include "channels/limited_json_reader.h"

#include <algorithm>
#include <tuple>

namespace vantorel::channels {

namespace {

std::string sizeText(std::size_t bytes)
{
    if (bytes >= kMiB)
        return std::to_string(bytes / kMiB) + " MB";
    if (bytes >= 1024)
        return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes) + " bytes";
}

// Builds the value through the library's own DOM builder, but counts the nesting as it goes and
// keeps the position of the first error instead of the library's exception text.
class LimitedSax {
public:
    using number_integer_t = Value::number_integer_t;
    using number_unsigned_t = Value::number_unsigned_t;
    using number_float_t = Value::number_float_t;
    using string_t = Value::string_t;
    using binary_t = Value::binary_t;

    LimitedSax(Value& root, std::size_t maxDepth)
        : _dom(root, false)
        , _maxDepth(maxDepth)
    {
    }

    bool null() { return _dom.null(); }
    bool boolean(bool v) { return _dom.boolean(v); }
    bool number_integer(number_integer_t v) { return _dom.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return _dom.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) { return _dom.number_float(v, s); }
    bool string(string_t& v) { return _dom.string(v); }
    bool binary(binary_t& v) { return _dom.binary(v); }
    bool key(string_t& v) { return _dom.key(v); }
    bool start_object(std::size_t n) { return enter() && _dom.start_object(n); }
    bool start_array(std::size_t n) { return enter() && _dom.start_array(n); }
    bool end_object()
    {
        --_depth;
        return _dom.end_object();
    }
    bool end_array()
    {
        --_depth;
        return _dom.end_array();
    }
    bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& ex)
    {
        // 406 is the library's "number overflow"; everything else it reports is a syntax error.
        // Point at the number's first digit, or at the last character the parser read.
        if (ex.id == 406) {
            problem = JsonReadResult::Problem::NumberTooLarge;
            errorOffset = position >= lastToken.size() ? position - lastToken.size() : 0;
        } else {
            problem = JsonReadResult::Problem::Syntax;
            errorOffset = position > 0 ? position - 1 : 0;
        }
        return false;
    }

    JsonReadResult::Problem problem = JsonReadResult::Problem::None;
    std::size_t errorOffset = 0;  // byte where the error was found

private:
    bool enter()
    {
        if (++_depth > _maxDepth) {
            problem = JsonReadResult::Problem::TooDeep;
            return false;
        }
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Value> _dom;
    std::size_t _maxDepth;
    std::size_t _depth = 0;
};

// Line and column (both 1-based) of the byte at `offset`, counting columns in bytes.
std::pair<std::size_t, std::size_t> positionOf(std::string_view bytes, std::size_t offset)
{
    offset = std::min(offset, bytes.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (bytes[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, offset - lineStart + 1};
}

// Offset of the bracket that opens level maxDepth + 1. Only called once the parser has accepted
// everything before that bracket, so strings and escapes there are well formed.
std::size_t offsetBeyondDepth(std::string_view bytes, std::size_t maxDepth)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return bytes.size();
}

}  // namespace

std::string JsonReadResult::location() const
{
    if (line == 0)
        return {};
    return "Line " + std::to_string(line) + ", column " + std::to_string(column) + ".";
}

JsonReadResult jsonTooLarge(JsonLimits limits)
{
    JsonReadResult result;
    result.problem = JsonReadResult::Problem::TooLarge;
    result.message = "The file is larger than the " + sizeText(limits.maxBytes) + " allowed.";
    return result;
}

JsonReadResult readJsonLimited(std::string_view bytes, JsonLimits limits)
{
    if (bytes.size() > limits.maxBytes)
        return jsonTooLarge(limits);
    JsonReadResult result;

    Value root;
    LimitedSax sax(root, limits.maxDepth);
    const bool parsed
        = Value::sax_parse(bytes.begin(), bytes.end(), &sax, nlohmann::json::input_format_t::json, true, false);
    if (parsed && sax.problem == JsonReadResult::Problem::None) {
        result.value = std::move(root);
        return result;
    }
    result.problem = sax.problem == JsonReadResult::Problem::None ? JsonReadResult::Problem::Syntax : sax.problem;
    const std::size_t offset = result.problem == JsonReadResult::Problem::TooDeep
        ? offsetBeyondDepth(bytes, limits.maxDepth)
        : sax.errorOffset;
    std::tie(result.line, result.column) = positionOf(bytes, offset);
    const std::string where
        = " (line " + std::to_string(result.line) + ", column " + std::to_string(result.column) + ").";
    switch (result.problem) {
    case JsonReadResult::Problem::TooDeep:
        result.message = "The file is nested more than " + std::to_string(limits.maxDepth) + " levels deep" + where;
        break;
    case JsonReadResult::Problem::NumberTooLarge:
        result.message = "The file holds a number too large to represent" + where;
        break;
    default:
        result.message = "The file is not valid JSON" + where;
        break;
    }
    return result;
}

}  // namespace vantorel::channels
