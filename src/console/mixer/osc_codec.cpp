/*
 * Converts between OSC datagrams and typed values. Encoding passes over the arguments twice: first
 * to choose the tags and refuse unsupported types, then to write the data behind the address and
 * tag string. Decoding moves one Reader through the datagram, and each tag decides how the next
 * argument is read. Both directions rely on every part starting at a multiple of four bytes from
 * the start of the datagram.
 */
#include "console/mixer/osc_codec.h"

#include <bit>
#include <cstring>

namespace vantorel::console {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        // These bounds apply to the second byte only; later bytes take the full 0x80 to 0xBF. The
        // narrowed cases reject E0 80 80 (overlong), ED A0 80 (the surrogate U+D800) and F4 90 80
        // 80 (U+110000).
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c == 0xE0) {
            extra = 2;
            lo = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            extra = 2;
        } else if (c == 0xED) {
            extra = 2;
            hi = 0x9F;
        } else if (c == 0xF0) {
            extra = 3;
            lo = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            extra = 3;
        } else if (c == 0xF4) {
            extra = 3;
            hi = 0x8F;
        } else {
            return false;
        }
        // n - i still counts the lead byte, so a three-byte form with two bytes left is cut short
        // and refused.
        if (n - i <= extra)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += extra + 1;
    }
    return true;
}

// Padding is computed from the whole buffer, so `out` must already end on a multiple of four. Four
// characters gain four zeros, five gain three.
void writeString(QByteArray& out, std::string_view text)
{
    out.append(text.data(), static_cast<qsizetype>(text.size()));
    // The terminator is always written, then padding to the next multiple of four.
    const qsizetype pad = 4 - (out.size() % 4);
    out.append(pad, '\0');
}

// Shifting fixes the byte order whatever the host's own is.
void writeBigEndian(QByteArray& out, std::uint32_t v)
{
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    out.append(bytes, 4);
}

// A cursor over borrowed bytes: the views it returns point into the datagram and last only as long
// as it does.
struct Reader {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset = 0;

    std::string_view readString()
    {
        // The offset can lie past the end after a last string without full padding; without this
        // test, size - offset would wrap around.
        if (offset >= size)
            throw OscFormatError("Unterminated OSC string");
        const void* zero = std::memchr(data + offset, 0, size - offset);
        if (!zero)
            throw OscFormatError("Unterminated OSC string");
        const auto end = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data);
        if (!isValidUtf8(data + offset, end - offset))
            throw OscFormatError("Invalid UTF-8 in OSC string");
        std::string_view text(reinterpret_cast<const char*>(data + offset), end - offset);
        // Skips the terminator and padding: a zero at 5 moves on to 8, a zero at 8 to 12.
        offset = (end + 4) & ~std::size_t{3};
        return text;
    }

    std::uint32_t readWord()
    {
        // The first test keeps the unsigned subtraction in the second from wrapping.
        if (offset > size || size - offset < 4)
            throw OscRangeError("OSC argument extends past the end of the datagram");
        const unsigned char* p = data + offset;
        offset += 4;
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
               std::uint32_t{p[3]};
    }
};

}  // namespace

QByteArray OscCodec::encode(std::string_view address, const std::vector<channels::Value>& arguments)
{
    std::string tags(1, ',');
    tags.reserve(arguments.size() + 1);
    // An upper bound used only to reserve memory; it leaves room for each string's terminator and
    // padding.
    std::size_t size = address.size() + 8 + arguments.size() + 4;
    for (const auto& argument : arguments) {
        if (argument.is_number_integer()) {
            tags += 'i';
            size += 4;
        } else if (argument.is_number()) {
            tags += 'f';
            size += 4;
        } else if (argument.is_string()) {
            tags += 's';
            size += argument.get_ref<const std::string&>().size() + 4;
        } else {
            throw OscArgumentError("Unsupported OSC argument: " + argument.dump());
        }
    }

    QByteArray out;
    out.reserve(static_cast<qsizetype>(size));
    writeString(out, address);
    writeString(out, tags);
    for (const auto& argument : arguments) {
        // Tested first because is_number_integer() also holds for unsigned values. Both branches
        // keep the low 32 bits, so 4294967295 and -1 each become FF FF FF FF.
        if (argument.is_number_unsigned()) {
            writeBigEndian(out, static_cast<std::uint32_t>(argument.get<std::uint64_t>()));
        } else if (argument.is_number_integer()) {
            writeBigEndian(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(argument.get<std::int64_t>())));
        } else if (argument.is_number()) {
            // Narrowing to float may round; 1.0 is written as 3F 80 00 00.
            writeBigEndian(out, std::bit_cast<std::uint32_t>(static_cast<float>(argument.get<double>())));
        } else {
            writeString(out, argument.get_ref<const std::string&>());
        }
    }
    return out;
}

OscMessage OscCodec::decode(QByteArrayView bytes)
{
    Reader reader{reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size())};
    OscMessage message;
    message.address = std::string(reader.readString());
    // Stays a view while the reader moves on, since reading never changes the datagram. A lone ","
    // means no arguments.
    const std::string_view tags = reader.readString();
    if (tags.empty() || tags.front() != ',')
        throw OscFormatError("Invalid OSC type tag");
    message.arguments.reserve(tags.size() - 1);
    for (std::size_t i = 1; i < tags.size(); ++i) {
        switch (tags[i]) {
        case 'i':
            // The cast restores the sign: FF FF FF FF reads as -1.
            message.arguments.emplace_back(static_cast<std::int32_t>(reader.readWord()));
            break;
        case 'f':
            message.arguments.emplace_back(static_cast<double>(std::bit_cast<float>(reader.readWord())));
            break;
        case 's':
            message.arguments.emplace_back(std::string(reader.readString()));
            break;
        default: {
            // Tags are valid UTF-8 by now; name the whole character, not its first byte.
            const auto lead = static_cast<unsigned char>(tags[i]);
            // The lead byte gives the character's length: 0xC3 lies below 0xE0, so two bytes are
            // quoted.
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            throw OscFormatError("Unsupported OSC type: " + std::string(tags.substr(i, length)));
        }
        }
    }
    return message;
}

}  // namespace vantorel::console
