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

}  // namespace

qsizetype Base64Decoder::decode(QStringView text, unsigned char* out, qsizetype capacity)
{
    if (capacity < maxDecodedSize(text))
        return -1;
    const qsizetype size = text.size();
    std::uint32_t buffer = 0;
    int bits = 0;
    qsizetype written = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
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
