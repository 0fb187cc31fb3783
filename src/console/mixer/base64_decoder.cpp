#include "console/mixer/base64_decoder.h"

#include <array>
#include <cstdint>

namespace vantorel::console {

namespace {

constexpr std::int8_t kPad = -2;
constexpr std::int8_t kBad = -1;

constexpr std::array<std::int8_t, 128> makeTable()
{
    std::array<std::int8_t, 128> t{};
    for (auto& v : t)
        v = kBad;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = static_cast<std::int8_t>(c - 'A');
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = static_cast<std::int8_t>(c - 'a' + 26);
    for (int c = '0'; c <= '9'; ++c)
        t[c] = static_cast<std::int8_t>(c - '0' + 52);
    t['+'] = 62;
    t['/'] = 63;
    t['='] = kPad;
    return t;
}

constexpr auto kTable = makeTable();

// For whole groups: each position's six bits already in place within the group's 24, and any
// character that is not data (padding included) marked in the top byte, so one OR of four
// lookups gives the group and tells whether it is all data.
constexpr std::uint32_t kNotData = 0xFF000000u;
constexpr std::array<std::array<std::uint32_t, 128>, 4> makeGroupTables()
{
    std::array<std::array<std::uint32_t, 128>, 4> t{};
    for (int position = 0; position < 4; ++position)
        for (int c = 0; c < 128; ++c)
            t[position][c] = kTable[c] < 0 ? kNotData : static_cast<std::uint32_t>(kTable[c]) << (18 - 6 * position);
    return t;
}

constexpr auto kGroup = makeGroupTables();

}  // namespace

qsizetype Base64Decoder::decode(QStringView text, unsigned char* out, qsizetype capacity)
{
    if (capacity < maxDecodedSize(text))
        return -1;
    const qsizetype size = text.size();
    const char16_t* chars = text.utf16();
    qsizetype written = 0;
    qsizetype i = 0;
    // Whole groups of four data characters, three bytes each. The first group holding anything
    // else (padding, a bad character) and the tail go through the character loop below, which
    // starts each group from the same empty state this loop leaves.
    for (; i + 4 <= size; i += 4) {
        const char16_t c0 = chars[i], c1 = chars[i + 1], c2 = chars[i + 2], c3 = chars[i + 3];
        if ((c0 | c1 | c2 | c3) >= 128)
            break;
        const std::uint32_t group = kGroup[0][c0] | kGroup[1][c1] | kGroup[2][c2] | kGroup[3][c3];
        if (group & kNotData)
            break;
        out[written] = static_cast<unsigned char>(group >> 16);
        out[written + 1] = static_cast<unsigned char>(group >> 8);
        out[written + 2] = static_cast<unsigned char>(group);
        written += 3;
    }
    std::uint32_t buffer = 0;
    int bits = 0;
    for (; i < size; ++i) {
        const char16_t c = chars[i];
        const std::int8_t d = c < 128 ? kTable[c] : kBad;
        if (d == kBad)
            return -1;
        if (d == kPad) {
            // One or two "=" may close a text whose length is a multiple of four; nothing else.
            if (size % 4 != 0)
                return -1;
            if (i == size - 1 || (i == size - 2 && text[i + 1] == u'='))
                break;
            return -1;
        }
        buffer = (buffer << 6) | static_cast<std::uint32_t>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[written++] = static_cast<unsigned char>(buffer >> bits);
            buffer &= (1u << bits) - 1;
        }
    }
    return written;
}

}  // namespace vantorel::console
