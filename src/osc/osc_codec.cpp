/*
 * Translates between OSC datagrams and lists of typed arguments. Encoding measures the whole
 * message first and then fills a single buffer. Decoding runs a cursor over the datagram: address,
 * then type tags, then one value per tag in tag order, with each read starting where the previous
 * one ended. decodeView() does the parsing and returns views into the caller's bytes; decode()
 * calls it and copies the result into owned values. Items are padded to four bytes, and strings
 * and blobs do so by different rules.
 */
#include "osc/osc_codec.h"

#include <bit>
#include <cstring>
#include <memory>

namespace vantorel::osc {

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
        // These bound only the second byte, where the special cases show: after E0 it starts at A0
        // and after F0 at 90 to exclude overlong forms, after ED it ends at 9F to exclude
        // surrogates, and after F4 it ends at 8F to stay within U+10FFFF.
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
            // Left over are stray continuation bytes, C0 and C1, which could only start overlong
            // forms, and F5 and above.
            return false;
        }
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

// The terminator needs at least one byte: 3 bytes of text pad to 4, but 4 pad to 8 and an empty
// string to 4.
std::size_t paddedLength(std::size_t textBytes) { return (textBytes + 4) & ~std::size_t{3}; }

// Writes an OSC-string at `p`: the bytes, the terminator, zeros to the next multiple of four.
char* writeString(char* p, std::string_view text)
{
    const std::size_t padded = paddedLength(text.size());
    std::memcpy(p, text.data(), text.size());
    std::memset(p + text.size(), 0, padded - text.size());
    return p + padded;
}

char* writeBigEndian(char* p, std::uint32_t v)
{
    p[0] = static_cast<char>(v >> 24);
    p[1] = static_cast<char>(v >> 16);
    p[2] = static_cast<char>(v >> 8);
    p[3] = static_cast<char>(v);
    return p + 4;
}

// A blob's bytes take whole words; unlike a string it has no terminator.
std::size_t blobPadding(std::size_t bytes) { return (bytes + 3) & ~std::size_t{3}; }

char* writeBlob(char* p, const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() > 0x7FFFFFFF)
        throw OscArgumentError("OSC blob too large");
    p = writeBigEndian(p, static_cast<std::uint32_t>(bytes.size()));
    const std::size_t padded = blobPadding(bytes.size());
    if (!bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
    std::memset(p + bytes.size(), 0, padded - bytes.size());
    return p + padded;
}

// Kept out of line so the decoding loop stays small enough to inline.
[[noreturn]] [[gnu::noinline]] [[gnu::cold]] void failFormat(const char* message) { throw OscFormatError(message); }
[[noreturn]] [[gnu::noinline]] [[gnu::cold]] void failRange()
{
    throw OscRangeError("OSC argument extends past the end of the datagram");
}

// A cursor over one datagram; `offset` counts from its start, so rounding it up to a multiple of
// four finds the next item.
struct Reader {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset = 0;

    // One pass finds the terminator and notes whether any byte is outside ASCII; only then is
    // the strict UTF-8 check needed. Eight bytes at a time: OSC strings are short and padded.
    std::string_view readString()
    {
        // The offset can lie past the end when the previous string's padding was cut short, so it
        // is compared before any pointer is formed.
        if (offset >= size)
            failFormat("Unterminated OSC string");
        const unsigned char* const begin = data + offset;
        const unsigned char* const limit = data + size;
        const unsigned char* p = begin;
        std::uint64_t seen = 0;
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        constexpr std::uint64_t kHighs = 0x8080808080808080ull;
        while (limit - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // Nonzero exactly when some byte of the word is zero. The byte loop then finds which
            // one, so host byte order does not matter, and bytes after the terminator never enter
            // `seen`.
            if (((word - kOnes) & ~word & kHighs) != 0)
                break;  // a zero byte is in this word
            seen |= word;
            p += 8;
        }
        while (p != limit && *p != 0)
            seen |= *p++;
        if (p == limit)
            failFormat("Unterminated OSC string");
        const auto length = static_cast<std::size_t>(p - begin);
        if ((seen & kHighs) != 0 && !isValidUtf8(begin, length))
            failFormat("Invalid UTF-8 in OSC string");
        // Four bytes of text and their terminator end at 5, and the next item starts at 8. The
        // result may exceed the size: missing padding after the last string is accepted.
        offset = (offset + length + 4) & ~std::size_t{3};
        return {reinterpret_cast<const char*>(begin), length};
    }

    // A size word, then that many bytes padded to a word.
    std::string_view readBlob()
    {
        const std::uint32_t length = readWord();
        // readWord() has left the offset within the datagram, so the subtraction cannot wrap. A
        // blob's padding must be present: 3 bytes need 4 remaining.
        if (length > 0x7FFFFFFF || size - offset < blobPadding(length))
            failRange();
        const auto* begin = reinterpret_cast<const char*>(data + offset);
        offset += blobPadding(length);
        return {begin, length};
    }

    std::uint32_t readWord()
    {
        // The first test guards the unsigned subtraction, which would wrap to a huge number for an
        // offset past the end.
        if (offset > size || size - offset < 4)
            failRange();
        const unsigned char* p = data + offset;
        offset += 4;
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8)
            | std::uint32_t{p[3]};
    }
};

}  // namespace

QByteArray OscCodec::encode(std::string_view address, const std::vector<channels::Value>& arguments)
{
    // One pass to check the kinds and size the datagram, one to write it: a single allocation.
    std::size_t size = paddedLength(address.size()) + paddedLength(arguments.size() + 1);
    // This pass must count exactly what the writing pass stores, since the writers do not check
    // the buffer's bounds. Address "/a" with one integer takes 4 + 4 + 4 = 12 bytes.
    for (const auto& argument : arguments) {
        if (argument.is_number())
            size += 4;
        else if (argument.is_string())
            size += paddedLength(argument.get_ref<const std::string&>().size());
        else if (argument.is_binary())
            size += 4 + blobPadding(argument.get_binary().size());
        else
            throw OscArgumentError("Unsupported OSC argument: " + argument.dump());
    }

    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    char* p = writeString(out.data(), address);
    char* tags = p;
    *p++ = ',';
    // Integers also count as numbers, so they are tested first; whatever is left is a string, as
    // the first pass let nothing else through.
    for (const auto& argument : arguments)
        *p++ = argument.is_number_integer() ? 'i' : argument.is_number() ? 'f' : argument.is_binary() ? 'b' : 's';
    const std::size_t tagBytes = static_cast<std::size_t>(p - tags);
    std::memset(p, 0, paddedLength(tagBytes) - tagBytes);
    p = tags + paddedLength(tagBytes);
    for (const auto& argument : arguments) {
        // Unsigned values also answer true to is_number_integer(), so they are tested first. Only
        // the low 32 bits go out: 4294967297 is sent as 1.
        if (argument.is_number_unsigned())
            p = writeBigEndian(p, static_cast<std::uint32_t>(argument.get<std::uint64_t>()));
        else if (argument.is_number_integer())
            p = writeBigEndian(p, static_cast<std::uint32_t>(static_cast<std::uint64_t>(argument.get<std::int64_t>())));
        else if (argument.is_number())
            p = writeBigEndian(p, std::bit_cast<std::uint32_t>(static_cast<float>(argument.get<double>())));
        else if (argument.is_binary())
            p = writeBlob(p, argument.get_binary());
        else
            p = writeString(p, argument.get_ref<const std::string&>());
    }
    return out;
}

// Copies the slots in use and leaves _size alone; from here on the inline storage is not read
// again. Without a prior reserve(), the first 8 arguments move when a ninth arrives.
void OscArgumentViews::moveToHeap(std::size_t capacity)
{
    _heap.reserve(capacity);
    _heap.assign(_inline.items, _inline.items + _size);
    _onHeap = true;
}

OscMessageView OscCodec::decodeView(QByteArrayView bytes)
{
    Reader reader{reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size())};
    OscMessageView message;
    message.address = reader.readString();
    const std::string_view tags = reader.readString();
    if (tags.empty() || tags.front() != ',')
        failFormat("Invalid OSC type tag");
    message.arguments.reserve(tags.size() - 1);
    for (std::size_t i = 1; i < tags.size(); ++i) {
        switch (tags[i]) {
        case 'i':
            message.arguments.emplace_back(static_cast<std::int32_t>(reader.readWord()));
            break;
        case 'f':
            message.arguments.emplace_back(static_cast<double>(std::bit_cast<float>(reader.readWord())));
            break;
        case 's':
            message.arguments.emplace_back(reader.readString());
            break;
        case 'b':
            message.arguments.emplace_back(OscBlobView{reader.readBlob()});
            break;
        default: {
            // Tags are valid UTF-8 by now; name the whole character, not its first byte.
            const auto lead = static_cast<unsigned char>(tags[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            throw OscFormatError("Unsupported OSC type: " + std::string(tags.substr(i, length)));
        }
        }
    }
    return message;
}

OscMessage OscCodec::decode(QByteArrayView bytes)
{
    const OscMessageView view = decodeView(bytes);
    OscMessage message;
    message.address = std::string(view.address);
    message.arguments.reserve(view.arguments.size());
    for (const auto& argument : view.arguments) {
        // The last branch assumes double: an alternative added to OscArgumentView needs its own
        // branch, or std::get throws std::bad_variant_access.
        if (const auto* text = std::get_if<std::string_view>(&argument))
            message.arguments.emplace_back(std::string(*text));
        else if (const auto* i = std::get_if<std::int32_t>(&argument))
            message.arguments.emplace_back(*i);
        else if (const auto* blob = std::get_if<OscBlobView>(&argument))
            message.arguments.emplace_back(
                OscBlob{QByteArray(blob->bytes.data(), static_cast<qsizetype>(blob->bytes.size()))});
        else
            message.arguments.emplace_back(std::get<double>(argument));
    }
    return message;
}

}  // namespace vantorel::osc
