#include "console/mixer/base64_decoder.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorel::console {

namespace {

using base64_detail::kBad;
using base64_detail::kPad;
constexpr const auto& kTable = base64_detail::kValues;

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

// Whether every character is one of the 64 data characters (padding is not).
bool allData(const char16_t* chars, qsizetype size)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight characters at a time by ranges instead of one table lookup each. A range [lo, lo + n)
    // is the unsigned test c - lo < n over all 16 bits; SSE2 compares only signed, so both sides
    // are moved by 0x8000, which the subtraction's constant already carries.
    const auto below = [](int n) { return _mm_set1_epi16(static_cast<short>(n - 0x8000)); };
    const auto from = [](int lo) { return _mm_set1_epi16(static_cast<short>(0x8000 - lo)); };
    const __m128i caseBit = _mm_set1_epi16(0x20);
    const __m128i fromLower = from('a'), lowerCount = below(26);
    const __m128i fromSlash = from('/'), slashToNineCount = below(11);
    const __m128i plus = _mm_set1_epi16('+');
    __m128i all = _mm_set1_epi16(-1);
    for (; i + 8 <= size; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
        // Setting the case bit maps 'A'..'Z' onto 'a'..'z' and nothing else onto them.
        const __m128i letter = _mm_cmplt_epi16(_mm_add_epi16(_mm_or_si128(c, caseBit), fromLower), lowerCount);
        // '/' sits just below '0': one range covers both.
        const __m128i digitOrSlash = _mm_cmplt_epi16(_mm_add_epi16(c, fromSlash), slashToNineCount);
        const __m128i data = _mm_or_si128(_mm_or_si128(letter, digitOrSlash), _mm_cmpeq_epi16(c, plus));
        all = _mm_and_si128(all, data);
    }
    if (_mm_movemask_epi8(all) != 0xFFFF)
        return false;
#endif
    bool data = true;
    for (; i < size; ++i)
        data &= chars[i] < 128 && kTable[chars[i]] >= 0;
    return data;
}

}  // namespace

qsizetype Base64Decoder::decodedSize(QStringView text)
{
    const char16_t* chars = text.utf16();
    qsizetype data = text.size();
    // One or two "=" may close a text whose length is a multiple of four; nothing else, and
    // nowhere else: every character before them must be data.
    if (data % 4 == 0 && data > 0 && chars[data - 1] == u'=') {
        --data;
        if (chars[data - 1] == u'=')
            --data;
    }
    if (!allData(chars, data))
        return -1;
    // A last partial character's bits that do not fill a byte are dropped, as decode drops them.
    return data * 6 / 8;
}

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
