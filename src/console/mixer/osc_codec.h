#pragma once

#include "channels/value.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantorel::console {

// One decoded argument: tag i, tag f (widened from a 32-bit float) or tag s (valid UTF-8).
using OscArgument = std::variant<std::int32_t, double, std::string>;

struct OscMessage {
    std::string address;
    std::vector<OscArgument> arguments;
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

// A value that has no tag among i, f and s.
class OscArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Plain OSC 1.0 messages with the tags i, f and s only; no bundles, time tags or blobs.
// Stateless and thread-safe; every failure throws and nothing partial is returned.
class OscCodec {
public:
    // Integers are written as their low 32 bits, other numbers as 32-bit floats, texts as strings.
    static QByteArray encode(std::string_view address, const std::vector<channels::Value>& arguments = {});
    static OscMessage decode(QByteArrayView bytes);
};

}  // namespace vantorel::console
