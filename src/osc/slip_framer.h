#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstddef>

namespace vantorel::osc {

// SLIP framing (RFC 1055, double-END form as OSC 1.1 over TCP uses it) for OSC packets on a byte
// stream. Not thread-safe; one framer per connection. A peer controls every byte it sends, so the
// framer holds at most `maxFrameBytes` of one unfinished packet: a longer packet is dropped whole
// (the bytes up to its END are skipped) and counted, and the stream goes on with the next one.
class SlipFramer {
public:
    static constexpr std::size_t kDefaultMaxFrameBytes = 1 << 20;

    explicit SlipFramer(std::size_t maxFrameBytes = kDefaultMaxFrameBytes)
        : _maxFrameBytes(maxFrameBytes)
    {
    }

    // One END before and after the packet, ESC sequences for END and ESC inside it.
    static QByteArray encode(QByteArrayView packet);

    // Feeds received bytes; answers the packets they completed, in order. Empty packets (two
    // ENDs in a row) are not packets and are skipped.
    QList<QByteArray> feed(QByteArrayView bytes);

    // Packets dropped since construction: over the size limit, or with an ESC followed by
    // anything but ESC_END / ESC_ESC.
    std::size_t droppedFrames() const { return _dropped; }
    // Bytes held for the unfinished packet.
    qsizetype pendingBytes() const { return _frame.size(); }

private:
    std::size_t _maxFrameBytes;
    QByteArray _frame;
    bool _escaped = false;
    bool _discarding = false;  // the current packet broke a rule: skip to its END
    std::size_t _dropped = 0;
};

}  // namespace vantorel::osc
