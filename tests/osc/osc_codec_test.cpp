/*
 * Pins down the bytes OscCodec writes and what it accepts back. Encoding is compared with
 * hand-written bytes, so a mistake made alike in both directions cannot hide behind the round trip
 * that follows. Damaged datagrams must raise OscFormatError for bad text or tags and OscRangeError
 * for numbers or blobs that run past the end. The last test reads through decodeView, whose texts
 * are not copies but point into the datagram, so the datagram has to outlive the view.
 */
#include "osc/osc_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using vantorel::channels::Value;
using vantorel::osc::OscArgument;
using vantorel::osc::OscArgumentError;
using vantorel::osc::OscCodec;
using vantorel::osc::OscFormatError;
using vantorel::osc::OscRangeError;

// Spaces only group the digits into words of four bytes and are removed first: "2F610000 2C000000"
// gives eight bytes.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
// A plain literal is cut at its first zero byte when it turns into a string_view. Text with zeros
// inside therefore needs its length spelled out, as with "/ch/01/mix/on" and its three zeros, 16
// bytes together.
QByteArray bytes(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// The name is printed when a row fails, as the loop gives no other hint of which row it was.
struct EncodeCase {
    const char* name;
    std::string address;
    std::vector<Value> arguments;
    QByteArray expected;
};

TEST(OscCodecTest, EncodesTheWireLayoutByteForByte)
{
    // The first row shows that the tag string is sent even without arguments, as a lone comma and
    // three zeros. "/xinfo" is six bytes and gets two zeros.
    const std::vector<EncodeCase> cases = {
        {"no arguments", "/xinfo", {}, hex("2F78696E666F0000 2C000000")},
        {"integer zero",
         "/ch/01/mix/on",
         {Value(0)},
         bytes(std::string_view("/ch/01/mix/on\0\0\0", 16)) + hex("2C690000 00000000")},
        {"real half",
         "/lr/mix/fader",
         {Value(0.5)},
         bytes(std::string_view("/lr/mix/fader\0\0\0", 16)) + hex("2C660000 3F000000")},
        // A 16-byte address still gets its terminator, so four zero bytes follow it.
        {"16-byte address",
         "/ch/01/mix/fader",
         {Value(1.0)},
         bytes("/ch/01/mix/fader") + hex("00000000 2C660000 3F800000")},
        {"minus one", "/a", {Value(-1)}, hex("2F610000 2C690000 FFFFFFFF")},
        {"wider than 32 bits keeps the low bits",
         "/a",
         {Value(std::int64_t{0x1234567890})},
         hex("2F610000 2C690000 34567890")},
        {"unsigned above 32 bits",
         "/a",
         {Value(std::uint64_t{0xFFFFFFFF00000002ull})},
         hex("2F610000 2C690000 00000002")},
        {"integer one is i, real one is f", "/a", {Value(1), Value(1.0)}, hex("2F610000 2C696600 00000001 3F800000")},
        {"text of four bytes gets four zeros",
         "/a",
         {Value("abcd")},
         hex("2F610000 2C730000") + bytes("abcd") + hex("00000000")},
        // "é" is two bytes: "é" + "ab" = 4 bytes, so padding counts bytes, not characters.
        {"multi-byte text padded by bytes",
         "/a",
         {Value("\xC3\xA9"
                "ab")},
         hex("2F610000 2C730000 C3A96162 00000000")},
        // A blob is its size word and its bytes padded to a word, with no terminator.
        {"blob of five bytes",
         "/a",
         {Value::binary({1, 2, 3, 4, 5})},
         hex("2F610000 2C620000 00000005 01020304 05000000")},
        {"empty blob", "/a", {Value::binary({})}, hex("2F610000 2C620000 00000000")},
        {"three kinds in order",
         "/m",
         {Value("x"), Value(2), Value(-0.25)},
         hex("2F6D0000 2C736966 00000000 78000000 00000002 BE800000")},
    };
    // Comparing hex text instead of raw bytes makes a failure readable, and EXPECT lets the
    // remaining rows run.
    for (const auto& c : cases)
        EXPECT_EQ(OscCodec::encode(c.address, c.arguments).toHex(' '), c.expected.toHex(' ')) << c.name;
}

// Bool, null, array and object are refused, not converted: true becomes neither 1 nor a tag of its
// own. The error text must quote the value as JSON.
TEST(OscCodecTest, RejectsArgumentsWithoutATag)
{
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value(true), "Unsupported OSC argument: true"},
        {Value(nullptr), "Unsupported OSC argument: null"},
        {Value::array({1, 2}), "Unsupported OSC argument: [1,2]"},
        {Value::object({{"a", 1}}), "Unsupported OSC argument: {\"a\":1}"},
    };
    for (const auto& [value, message] : cases) {
        try {
            // A valid integer comes first, so the refusal must cover the whole message even when
            // only a later argument is at fault.
            OscCodec::encode("/a", {Value(1), value});
            ADD_FAILURE() << "encoded " << value.dump();
        } catch (const OscArgumentError& e) {
            // `message` is a std::string, so this compares the text and not two pointers.
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(OscCodecTest, DecodesWhatItEncodes)
{
    // 0.5 and -3.75 fit a 32-bit float exactly, so they can be compared without tolerance. The two
    // multi-byte characters make a text of 14 bytes with two zeros of padding. The blob of three
    // bytes needs one byte of padding, and the 9 after it comes back right only if that byte is
    // skipped.
    const std::vector<Value> arguments = {Value(-1),
                                          Value(2147483647),
                                          Value(0.5),
                                          Value(""),
                                          Value("Kanal \xE2\x86\x92 \xF0\x9F\x8E\xA4"),
                                          Value(-3.75),
                                          Value::binary({0, 0x80, 0xFF}),
                                          Value(9)};
    const auto message = OscCodec::decode(OscCodec::encode("/ch/01/mix/fader", arguments));
    EXPECT_EQ(message.address, "/ch/01/mix/fader");
    // The variant comparison checks the type as well as the value, so an integer that came back as
    // a double would fail. The blob's length is given because its first byte is zero.
    const std::vector<OscArgument> expected = {std::int32_t{-1},
                                               std::int32_t{2147483647},
                                               0.5,
                                               std::string(),
                                               std::string("Kanal \xE2\x86\x92 \xF0\x9F\x8E\xA4"),
                                               -3.75,
                                               vantorel::osc::OscBlob{QByteArray("\x00\x80\xFF", 3)},
                                               std::int32_t{9}};
    EXPECT_EQ(message.arguments, expected);

    // A 32-bit float is widened, so 0.1 comes back as the float nearest to it.
    const auto tenth = OscCodec::decode(OscCodec::encode("/a", {Value(0.1)}));
    // The expected value is about 0.1000000015, not 0.1; comparing with the double 0.1 would fail.
    EXPECT_EQ(std::get<double>(tenth.arguments.at(0)), static_cast<double>(0.1f));

    // A lone comma is a valid tag string and means no arguments.
    const auto empty = OscCodec::decode(hex("2F610000 2C000000"));
    EXPECT_TRUE(empty.arguments.empty());

    // Bytes after the last argument are ignored.
    const auto trailing = OscCodec::decode(hex("2F610000 2C690000 00000007 DEADBEEF"));
    EXPECT_EQ(trailing.arguments, std::vector<OscArgument>{std::int32_t{7}});
}

// Names the exception a damaged datagram must raise: Format for text and tags, Range for a number
// or blob that reaches past the end.
enum class Failure { Format, Range };

struct DecodeFailure {
    const char* name;
    QByteArray datagram;
    Failure kind;
    std::string message;  // empty: any text
};

// Decoding either gives a whole message or throws. A good argument before the fault does not
// rescue it, as in the row where an i is followed by an unsupported d.
TEST(OscCodecTest, RejectsBadDatagramsWholly)
{
    // A bundle fails without a check of its own: "#bundle" reads as an address, and the zero word
    // after it as an empty tag string. A blob of five bytes takes eight on the wire, so with five
    // present its padding is cut. The size FFFFFFFC is -4. C0AF is an overlong form of "/", EDA080
    // encodes a surrogate, and E282 is a three-byte character without its last byte.
    const std::vector<DecodeFailure> cases = {
        {"empty datagram", QByteArray(), Failure::Format, "Unterminated OSC string"},
        {"unterminated address", bytes("/abc"), Failure::Format, "Unterminated OSC string"},
        {"no type tag string", hex("2F78696E666F0000"), Failure::Format, "Unterminated OSC string"},
        {"tag without comma", hex("2F610000 69000000 00000001"), Failure::Format, "Invalid OSC type tag"},
        {"empty tag string", hex("2F610000 00000000"), Failure::Format, "Invalid OSC type tag"},
        {"bundle", bytes(std::string_view("#bundle\0", 8)) + hex("00000000 00000001 0000000C 2F610000 2C000000"),
         Failure::Format, "Invalid OSC type tag"},
        {"tag T", hex("2F610000 2C540000"), Failure::Format, "Unsupported OSC type: T"},
        {"tag F", hex("2F610000 2C460000"), Failure::Format, "Unsupported OSC type: F"},
        {"tag N", hex("2F610000 2C4E0000"), Failure::Format, "Unsupported OSC type: N"},
        {"tag h", hex("2F610000 2C680000 00000000 00000001"), Failure::Format, "Unsupported OSC type: h"},
        {"tag d", hex("2F610000 2C640000 00000000 00000000"), Failure::Format, "Unsupported OSC type: d"},
        {"unknown tag after good ones", hex("2F610000 2C696400 00000001"), Failure::Format, "Unsupported OSC type: d"},
        {"multi-byte tag named whole", hex("2F610000 2CC3A900"), Failure::Format, "Unsupported OSC type: \xC3\xA9"},
        {"cut inside i", hex("2F610000 2C690000 0000"), Failure::Range, ""},
        {"cut inside f", hex("2F610000 2C660000 3F"), Failure::Range, ""},
        {"blob longer than the datagram", hex("2F610000 2C620000 00000008 01020304"), Failure::Range, ""},
        {"blob padding cut", hex("2F610000 2C620000 00000005 01020304 05"), Failure::Range, ""},
        {"blob size negative", hex("2F610000 2C620000 FFFFFFFC 01020304"), Failure::Range, ""},
        {"second number missing", hex("2F610000 2C696900 00000001"), Failure::Range, ""},
        {"unterminated text argument", hex("2F610000 2C730000 41424344"), Failure::Format, "Unterminated OSC string"},
        {"invalid UTF-8 address", hex("2FFF0000 2C000000"), Failure::Format, ""},
        {"overlong UTF-8 text", hex("2F610000 2C730000 C0AF0000"), Failure::Format, ""},
        {"surrogate in text", hex("2F610000 2C730000 EDA08000"), Failure::Format, ""},
        {"truncated UTF-8 sequence", hex("2F610000 2C730000 E2820000"), Failure::Format, ""},
    };
    for (const auto& c : cases) {
        try {
            OscCodec::decode(c.datagram);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const OscFormatError& e) {
            // Each handler checks the expected kind, so the right refusal with the wrong exception
            // type is still reported.
            EXPECT_EQ(c.kind, Failure::Format) << c.name << ": " << e.what();
            if (!c.message.empty()) {
                EXPECT_EQ(e.what(), c.message) << c.name;
            }
        } catch (const OscRangeError& e) {
            // Only the type matters here; the text of a range error is not compared.
            EXPECT_EQ(c.kind, Failure::Range) << c.name << ": " << e.what();
        }
    }
}

}  // namespace

namespace {

// The view decoder keeps the first arguments inline and spills longer lists to the heap; a
// list at, just past and far past that boundary must come back whole and in order, pointing
// into the datagram.
TEST(OscCodecTest, ViewsPointIntoTheDatagramAtAnyArgumentCount)
{
    using vantorel::osc::OscArgumentViews;
    // The counts follow kInlineCapacity, so the test keeps hitting the boundary if that constant
    // changes.
    for (const std::size_t count : {std::size_t{0}, OscArgumentViews::kInlineCapacity,
                                    OscArgumentViews::kInlineCapacity + 1, 3 * OscArgumentViews::kInlineCapacity}) {
        std::vector<Value> arguments;
        // Every value tells its own position, 2 at index 2 and "t3" at index 3, so a lost or
        // swapped entry shows up.
        for (std::size_t i = 0; i < count; ++i)
            arguments.push_back(i % 2 ? Value("t" + std::to_string(i)) : Value(static_cast<int>(i)));
        // The datagram needs a name: the views below point into it and would dangle if it were a
        // temporary.
        const QByteArray datagram = OscCodec::encode("/many", arguments);
        const auto view = OscCodec::decodeView(datagram);
        EXPECT_EQ(view.address, "/many");
        // The address is the first thing in a message, so its view must start exactly where the
        // datagram does. The casts to void* make a failure print addresses instead of text.
        EXPECT_EQ(static_cast<const void*>(view.address.data()), static_cast<const void*>(datagram.constData()));
        // Reading goes through a copy of the list, so copying is tested for inline and spilled
        // lists alike.
        const OscArgumentViews copy = view.arguments;
        // Fatal because the loop below indexes up to `count`.
        ASSERT_EQ(copy.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            if (i % 2) {
                const auto text = std::get<std::string_view>(copy[i]);
                EXPECT_EQ(text, "t" + std::to_string(i)) << count << "/" << i;
                // Equal text could also come from a copy elsewhere; these two bounds show that it
                // lies inside the datagram.
                EXPECT_GE(text.data(), datagram.constData());
                EXPECT_LT(text.data(), datagram.constData() + datagram.size());
            } else {
                EXPECT_EQ(std::get<std::int32_t>(copy[i]), static_cast<std::int32_t>(i)) << count << "/" << i;
            }
        }
    }
}

}  // namespace
