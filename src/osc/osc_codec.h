#pragma once

#include "channels/value.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace vantorel::osc {

// The bytes of a tag b argument, told apart from a text by its type.
struct OscBlob {
    QByteArray bytes;
    bool operator==(const OscBlob&) const = default;
};

// One decoded argument: tag i, tag f (widened from a 32-bit float), tag s (valid UTF-8) or tag b.
using OscArgument = std::variant<std::int32_t, double, std::string, OscBlob>;

struct OscMessage {
    std::string address;
    std::vector<OscArgument> arguments;
};

// A blob's bytes inside the datagram they were decoded from.
struct OscBlobView {
    std::string_view bytes;
};

// The same argument as a view: a text or a blob points into the datagram it was decoded from.
using OscArgumentView = std::variant<std::int32_t, double, std::string_view, OscBlobView>;

// A message's arguments: the first few are kept inline, so a fader level or an identification
// reply decodes without allocating; longer lists move to the heap.
class OscArgumentViews {
public:
    static constexpr std::size_t kInlineCapacity = 8;

    void reserve(std::size_t count)
    {
        if (count > kInlineCapacity && !_onHeap)
            moveToHeap(count);
    }
    // Built in place from the alternative's own value: a whole variant passed through the
    // stack stalls on store forwarding and doubled the cost of a four-text message.
    template <typename T> [[gnu::always_inline]] void emplace_back(T value)
    {
        if (!_onHeap && _size == kInlineCapacity)
            moveToHeap(2 * kInlineCapacity);
        if (_onHeap)
            _heap.emplace_back(value);
        else
            std::construct_at(&_inline.items[_size], value);
        ++_size;
    }

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    const OscArgumentView* begin() const { return data(); }
    const OscArgumentView* end() const { return data() + _size; }
    const OscArgumentView& operator[](std::size_t i) const { return data()[i]; }
    const OscArgumentView& front() const { return data()[0]; }

private:
    void moveToHeap(std::size_t capacity);
    const OscArgumentView* data() const { return _onHeap ? _heap.data() : _inline.items; }

    // Left uninitialised: zeroing eight slots cost more than decoding a fader message. The
    // alternatives are trivially copyable, so copying the storage copies the arguments.
    union Inline {
        Inline() { }
        OscArgumentView items[kInlineCapacity];
    } _inline;
    static_assert(std::is_trivially_copyable_v<OscArgumentView>);
    std::vector<OscArgumentView> _heap;
    std::size_t _size = 0;
    bool _onHeap = false;
};

// A decoded message that points into its datagram: valid only while those bytes are.
struct OscMessageView {
    std::string_view address;
    OscArgumentViews arguments;
};

// A datagram that is not a plain message we understand.
class OscFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A datagram that ends inside a number.
class OscRangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// A value that has no tag among i, f, s and b.
class OscArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Plain OSC 1.0 messages with the tags i, f, s and b only; no bundles or time tags.
// Stateless and thread-safe; every failure throws and nothing partial is returned.
class OscCodec {
public:
    // Integers are written as their low 32 bits, other numbers as 32-bit floats, texts as strings,
    // binary values (Value::binary) as blobs.
    static QByteArray encode(std::string_view address, const std::vector<channels::Value>& arguments = {});
    // Decodes without copying; a caller that keeps a text copies it.
    static OscMessageView decodeView(QByteArrayView bytes);
    // The same decoding into owned values.
    static OscMessage decode(QByteArrayView bytes);
};

}  // namespace vantorel::osc
