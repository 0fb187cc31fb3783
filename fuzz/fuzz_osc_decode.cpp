// libFuzzer target: whatever arrives on the mixer's UDP port must either decode or throw one of
// the codec's own errors, never crash; whatever decodes must survive a round trip unchanged.
#include "osc/osc_codec.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using vantorel::channels::Value;
using vantorel::osc::OscCodec;
using vantorel::osc::OscFormatError;
using vantorel::osc::OscMessage;
using vantorel::osc::OscRangeError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vantorel::osc::OscMessage message;
    // Only this first decode may fail. The second one, further down, stands outside the try, so an
    // exception from reading back our own encoding ends the run as a crash.
    try {
        message = vantorel::osc::OscCodec::decode(
            QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const vantorel::osc::OscFormatError&) {
        return 0;
    } catch (const vantorel::osc::OscRangeError&) {
        return 0;
    }

    // The encoder takes Values, not the decoder's variant, so each argument is converted by the
    // type it holds, in order. The last branch assumes a string; std::get throws
    // std::bad_variant_access, uncaught here, if the variant holds anything else.
    std::vector<Value> arguments;
    for (const auto& argument : message.arguments) {
        if (const auto* i = std::get_if<std::int32_t>(&argument))
            arguments.emplace_back(*i);
        else if (const auto* d = std::get_if<double>(&argument))
            arguments.emplace_back(*d);
        else if (const auto* blob = std::get_if<vantorel::osc::OscBlob>(&argument))
            arguments.emplace_back(Value::binary(std::vector<std::uint8_t>(blob->bytes.begin(), blob->bytes.end())));
        else
            arguments.emplace_back(std::get<std::string>(argument));
    }
    const vantorel::osc::OscMessage again
        = vantorel::osc::OscCodec::decode(vantorel::osc::OscCodec::encode(message.address, arguments));
    if (again.address != message.address || again.arguments.size() != message.arguments.size())
        std::abort();
    // The sizes were compared above, so k is a valid index into both lists.
    for (std::size_t k = 0; k < again.arguments.size(); ++k) {
        const auto* d1 = std::get_if<double>(&message.arguments[k]);
        const auto* d2 = std::get_if<double>(&again.arguments[k]);
        // NaN compares unequal to itself, so a NaN that came back as NaN would look like a change
        // below.
        if (d1 && d2 && std::isnan(*d1) && std::isnan(*d2))
            continue;
        // Variants holding different types are unequal too, so an argument that changes type also
        // aborts.
        if (again.arguments[k] != message.arguments[k])
            std::abort();
    }
    return 0;
}
