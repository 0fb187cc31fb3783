// libFuzzer target: the SLIP framer, fed the input in pieces whose sizes the input's first byte
// chooses. Every packet it completes must re-encode to a frame that decodes to itself, and what
// it holds must stay within its bound.
#include "osc/slip_framer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using vantorel::osc::SlipFramer;
    if (size < 1)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    // A small bound, so inputs of a few kilobytes reach the oversized-packet path.
    constexpr std::size_t kBound = 512;
    SlipFramer framer(kBound);
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        for (const QByteArray& packet :
             framer.feed(QByteArrayView(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n)))) {
            if (packet.isEmpty() || static_cast<std::size_t>(packet.size()) > kBound)
                __builtin_trap();
            SlipFramer again;
            const QList<QByteArray> back = again.feed(SlipFramer::encode(packet));
            if (back.size() != 1 || back.front() != packet)
                __builtin_trap();
        }
        if (static_cast<std::size_t>(framer.pendingBytes()) > kBound)
            __builtin_trap();
    }
    return 0;
}
