/*
 * Feeds bytes to the framer in chunks, as reads from a stream would arrive, and checks which
 * complete lines come back as JSON objects, which raise a FramingError and how many bytes stay
 * buffered. The encode test covers the opposite direction, where one object becomes one line
 * ending in a newline. Both directions use the same size limit, tested at the exact byte and one
 * byte past it.
 */
#include "shell/remote/remote_json_line_framer.h"

#include <gtest/gtest.h>

#include <optional>

using vantorel::channels::Value;
using vantorel::shell::FramingError;
using vantorel::shell::RemoteJSONLineFramer;

namespace {

// Counts the bytes of a line without its newline, so a line of 1048576 bytes plus "\n" is still
// within the limit.
constexpr std::size_t kLimit = 1048576;

// A line holding one object whose text is exactly `bytes` long.
QByteArray objectOfSize(std::size_t bytes)
{
    // The fixed text takes 6 + 2 bytes, so a request for 1048576 bytes gets 1048568 filler
    // characters. Fewer than 8 bytes would wrap the unsigned subtraction.
    const std::string head = R"({"p":")";
    const std::string tail = R"("})";
    return QByteArray::fromStdString(head + std::string(bytes - head.size() - tail.size(), 'x') + tail);
}

// One framer's life: the reads share its buffer. A read expected to throw still has an entry in
// objectsPerRead, but that number is not compared.
struct AppendRow {
    const char* name;
    std::vector<QByteArray> reads;              // fed one after another
    std::vector<std::size_t> objectsPerRead;    // objects each read returns
    std::optional<FramingError::Case> failure;  // of the last read
    std::optional<qsizetype> bufferedAfter;     // bytes kept after the last read
};

}  // namespace

TEST(RemoteJSONLineFramer, appendCases)
{
    // In the list row the rejected line is consumed and the text after it stays: {"c":3} is 7
    // bytes. The object before the bad line is not returned either, because the call throws.
    const std::vector<AppendRow> rows = {
        {"two lines in one read", {"{\"a\":1}\n{\"b\":2}\n"}, {2}, std::nullopt, 0},
        {"a line split across reads", {"{\"type\":", "\"ping\"}\n"}, {0, 1}, std::nullopt, 0},
        {"CRLF, blank and CR-only lines", {"{\"a\":1}\r\n\n\r\n{\"b\":2}\n"}, {2}, std::nullopt, 0},
        {"a list is not an object", {"{\"a\":1}\n[1,2]\n{\"c\":3}"}, {0}, FramingError::invalidJSON, 7},
        {"a bare literal", {"true\n"}, {0}, FramingError::invalidJSON, 0},
        {"not JSON", {"{\"a\":\n"}, {0}, FramingError::invalidJSON, 0},
        {"nesting beyond the reader's limit",
         {QByteArray(100, '[') + QByteArray(100, ']') + "\n"},
         {0},
         FramingError::invalidJSON,
         0},
        {"a line of exactly the limit", {objectOfSize(kLimit) + "\n"}, {1}, std::nullopt, 0},
        {"a line one byte over", {objectOfSize(kLimit + 1) + "\n"}, {0}, FramingError::messageTooLarge, 0},
        {"the limit unterminated stays", {QByteArray(kLimit, 'x')}, {0}, std::nullopt, static_cast<qsizetype>(kLimit)},
        {"one unterminated byte more", {QByteArray(kLimit, 'x'), "x"}, {0, 0}, FramingError::messageTooLarge, 0},
    };
    for (const AppendRow& row : rows) {
        SCOPED_TRACE(row.name);
        RemoteJSONLineFramer framer;
        for (std::size_t i = 0; i < row.reads.size(); ++i) {
            const bool last = i + 1 == row.reads.size();
            if (last && row.failure) {
                try {
                    framer.append(row.reads[i]);
                    ADD_FAILURE() << "no failure";
                } catch (const FramingError& e) {
                    EXPECT_EQ(e.value(), *row.failure);
                }
                // Leaves only the inner loop, so the buffer size is still checked after a failure.
                break;
            }
            EXPECT_EQ(framer.append(row.reads[i]).size(), row.objectsPerRead[i]);
        }
        if (row.bufferedAfter) {
            EXPECT_EQ(framer.bufferedBytes(), *row.bufferedAfter);
        }
    }
}

TEST(RemoteJSONLineFramer, objectsComeBackInOrderWithTheirValues)
{
    RemoteJSONLineFramer framer;
    const auto objects = framer.append("{\"type\":\"ping\",\"n\":1}\n{\"type\":\"x\"}\n");
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], Value::parse(R"({"type":"ping","n":1})"));
    EXPECT_EQ(objects[1]["type"], "x");
}

TEST(RemoteJSONLineFramer, encodeCases)
{
    RemoteJSONLineFramer framer;
    EXPECT_EQ(framer.encode(Value{{"type", "pong"}}), QByteArray("{\"type\":\"pong\"}\n"));
    // The object fills the limit exactly, and the one byte more is the newline.
    EXPECT_EQ(framer.encode(Value::parse(objectOfSize(kLimit).toStdString())).size(),
              static_cast<qsizetype>(kLimit + 1));
    struct Row {
        const char* name;
        Value object;
        FramingError::Case failure;
    };
    // NaN can be held in a Value but has no JSON notation, so encoding must refuse it.
    const Row rows[] = {
        {"one byte over", Value::parse(objectOfSize(kLimit + 1).toStdString()), FramingError::messageTooLarge},
        {"not an object", Value::parse("[1]"), FramingError::invalidJSON},
        {"a number that is not finite", Value{{"v", std::nan("")}}, FramingError::invalidJSON},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            framer.encode(row.object);
            ADD_FAILURE() << "no failure";
        } catch (const FramingError& e) {
            EXPECT_EQ(e.value(), row.failure);
        }
    }
    EXPECT_STREQ(FramingError(FramingError::messageTooLarge).what(), "A remote message exceeded the 1 MB limit.");
    EXPECT_STREQ(FramingError(FramingError::invalidJSON).what(), "A remote message contained invalid JSON.");
}
