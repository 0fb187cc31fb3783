// libFuzzer target: what a QLab (or anything claiming to be one) sends the shell over TCP: the
// bytes go through the SLIP framer, and every packet through the reader of replies and updates.
#include "osc/slip_framer.h"
#include "shell/qlab/qlab_osc_reply.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantorel;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The input as one packet, and as a stream of framed ones.
    shell::qlabosc::readPacket(bytes);
    osc::SlipFramer framer(64 * 1024);
    for (const QByteArray& packet : framer.feed(bytes)) {
        const shell::qlabosc::Packet read = shell::qlabosc::readPacket(packet);
        if (read.reply && !read.reply->repliedTo.starts_with('/'))
            __builtin_trap();
        if (read.update && read.update->workspaceID.empty())
            __builtin_trap();
        if (read.reply && read.unreadableReplyTo)
            __builtin_trap();
    }
    return 0;
}
