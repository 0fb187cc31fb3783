/*
 * Checks readJsonLimited() with a table of texts, each with its limits and the exact problem and
 * message expected, and with one valid text that must come back unchanged but for its spacing.
 */
#include "channels/limited_json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantorel::channels::JsonLimits;
using vantorel::channels::JsonReadResult;
using vantorel::channels::readJsonLimited;
using Problem = JsonReadResult::Problem;

namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']')
{
    return std::string(depth, open) + std::string(depth, close);
}

// A number after `spaces` blanks. Written in place: GCC 12 misreads `std::string(n, ' ') + "1"`
// inside a braced list of cases as an out-of-bounds copy (-Warray-bounds).
std::string paddedNumber(std::size_t spaces)
{
    // One character longer than the blanks, so paddedNumber(2000) is 2001 characters, valid JSON
    // but for its size.
    std::string text(spaces + 1, ' ');
    text.back() = '1';
    return text;
}

}  // namespace

// A hostile text is refused with the operator's words and the place it went wrong, never with
// the parser library's exception text, and never by running out of stack or memory.
TEST(LimitedJsonReader, RefusesWhatBreaksALimitAndSaysWhere)
{
    struct Case {
        std::string text;
        JsonLimits limits;
        Problem problem;
        std::string message;
    };
    const JsonLimits small{1024, 4};
    const std::vector<Case> cases = {
        {nested(4), small, Problem::None, ""},
        {R"({"a":[{"b":[]}]})", small, Problem::None, ""},
        {nested(5), small, Problem::TooDeep, "The file is nested more than 4 levels deep (line 1, column 5)."},
        {"{\"a\":\n [\"[[[[\", {\"b\": [[1]]}]}", small, Problem::TooDeep,
         "The file is nested more than 4 levels deep (line 2, column 18)."},
        {nested(100000),
         {1024 * 1024, 64},
         Problem::TooDeep,
         "The file is nested more than 64 levels deep (line 1, column 65)."},
        {paddedNumber(2000), {1024, 64}, Problem::TooLarge, "The file is larger than the 1 KB allowed."},
        {"{\"n\":\n  1e400}", small, Problem::NumberTooLarge,
         "The file holds a number too large to represent (line 2, column 3)."},
        {"{\"a\": 1,}", small, Problem::Syntax, "The file is not valid JSON (line 1, column 9)."},
        {"", small, Problem::Syntax, "The file is not valid JSON (line 1, column 1)."},
        {"[1] x", small, Problem::Syntax, "The file is not valid JSON (line 1, column 5)."},
        {"\"\xff\"", small, Problem::Syntax, "The file is not valid JSON (line 1, column 2)."},
        {"// note\n{}", small, Problem::Syntax, "The file is not valid JSON (line 1, column 1)."},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters, as one of the texts is 200000 long.
        SCOPED_TRACE(c.text.substr(0, 60));
        const JsonReadResult r = readJsonLimited(c.text, c.limits);
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_EQ(r.ok(), c.problem == Problem::None);
        EXPECT_EQ(r.message, c.message);
        // A refused text must leave no half-read value behind.
        if (!r.ok()) {
            EXPECT_TRUE(r.value.is_null());
        }
        EXPECT_EQ(r.message.find("parse_error"), std::string::npos);
    }
}

TEST(LimitedJsonReader, KeepsKeyOrderAndValues)
{
    const JsonReadResult r = readJsonLimited(R"({"z": 1, "a": [true, null, 0.5, "x"], "m": {}})", {1024, 64});
    ASSERT_TRUE(r.ok()) << r.message;
    // Sorted keys would give a, m, z; the dump must keep z, a, m as written.
    EXPECT_EQ(r.value.dump(), R"({"z":1,"a":[true,null,0.5,"x"],"m":{}})");
    EXPECT_EQ(r.location(), "");
}
