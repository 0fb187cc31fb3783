// libFuzzer target: the TCP line framer, fed the input in pieces whose sizes the input's first
// bytes choose, so lines split across reads are explored too.
#include "shell/remote/remote_json_line_framer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using vantorel::shell::FramingError;
    using vantorel::shell::RemoteJSONLineFramer;
    if (size < 1)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    RemoteJSONLineFramer framer;
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        try {
            for (const auto& object :
                 framer.append(QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n)))) {
                // Whatever was read can be written back as one line.
                const QByteArray line = framer.encode(object);
                if (line.isEmpty() || line.back() != '\n')
                    __builtin_trap();
            }
        } catch (const FramingError&) {
            framer.clear();
        }
        if (framer.bufferedBytes() > framer.maximumMessageSize)
            __builtin_trap();
    }
    return 0;
}
