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
#if defined(__SSE2__)
    if (size >= 16) {
        // Sixteen characters at a time, narrowed to bytes with saturation: from U+0100 up a
        // character becomes 0xFF, from U+8000 up (negative to the signed narrowing) 0x00, and
        // neither is data. A range [lo, lo + n) is then the unsigned test b - lo < n; SSE2
        // compares only signed, so both sides are moved by 0x80, which the subtraction's
        // constant already carries.
        const auto from = [](int lo) { return _mm_set1_epi8(static_cast<char>(0x80 - lo)); };
        const auto below = [](int n) { return _mm_set1_epi8(static_cast<char>(n - 0x80)); };
        const __m128i caseBit = _mm_set1_epi8(0x20);
        const __m128i fromLower = from('a'), lowerCount = below(26);
        const __m128i fromSlash = from('/'), slashToNineCount = below(11);
        const __m128i plus = _mm_set1_epi8('+');
        const auto data = [&](qsizetype at) {
            const __m128i b = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at + 8)));
            // Setting the case bit maps 'A'..'Z' onto 'a'..'z' and nothing else onto them.
            const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(b, caseBit), fromLower), lowerCount);
            // '/' sits just below '0': one range covers both.
            const __m128i digitOrSlash = _mm_cmplt_epi8(_mm_add_epi8(b, fromSlash), slashToNineCount);
            return _mm_or_si128(_mm_or_si128(letter, digitOrSlash), _mm_cmpeq_epi8(b, plus));
        };
        __m128i all = _mm_set1_epi8(-1);
        for (qsizetype i = 0; i + 16 <= size; i += 16)
            all = _mm_and_si128(all, data(i));
        // The last sixteen, overlapping what the loop checked: checking twice changes nothing.
        all = _mm_and_si128(all, data(size - 16));
        return _mm_movemask_epi8(all) == 0xFFFF;
    }
#endif
    bool data = true;
    for (qsizetype i = 0; i < size; ++i)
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
