#pragma once

#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantorel::console {

namespace base64_detail {

inline constexpr std::int8_t kPad = -2;
inline constexpr std::int8_t kBad = -1;

// Each ASCII character's six bits; kBad for what is not data, kPad for "=".
constexpr std::array<std::int8_t, 128> makeValues()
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

inline constexpr auto kValues = makeValues();

}  // namespace base64_detail

// Strict Base64 (standard alphabet) decoded straight into a caller's buffer: no intermediate
// Latin-1 copy, no allocation. Accepts and refuses exactly what
// QByteArray::fromBase64Encoding(text.toLatin1(), AbortOnBase64DecodingErrors) does, and
// writes the same bytes. `capacity` must be at least maxDecodedSize(text).
struct Base64Decoder {
    static constexpr qsizetype maxDecodedSize(QStringView text) { return (text.size() * 3) / 4 + 3; }
    // The number of bytes written, or -1 when the text is not strict Base64.
    static qsizetype decode(QStringView text, unsigned char* out, qsizetype capacity);

    // For a reader that needs a few bytes of a long text: checks the whole text as decode does,
    // without writing anything, and answers how many bytes decode would write, or -1.
    static qsizetype decodedSize(QStringView text);
    // Byte `index` of what decode writes; only for a text decodedSize accepted and an index below
    // its answer. Inline: a frame reads one for each channel it shows.
    static unsigned char byteAt(QStringView text, qsizetype index)
    {
        // The byte's eight bits start `offset` bits into character `first` and end in the next.
        const qsizetype bit = index * 8;
        const qsizetype first = bit / 6;
        const auto offset = static_cast<unsigned>(bit % 6);
        const char16_t* chars = text.utf16();
        const auto pair = static_cast<std::uint32_t>(base64_detail::kValues[chars[first]]) << 6
            | static_cast<std::uint32_t>(base64_detail::kValues[chars[first + 1]]);
        return static_cast<unsigned char>(pair >> (4 - offset));
    }
};

}  // namespace vantorel::console
