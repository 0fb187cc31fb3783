/*
 * Wraps packets in SLIP framing and recovers them from a byte stream. feed() may be given any
 * slice of the stream: the partial frame, the pending escape and the discarding state live in
 * members, so calls must follow the order of arrival. A damaged or oversized frame is counted once
 * and skipped up to the next END.
 */
#include "osc/slip_framer.h"

namespace vantorel::osc {

namespace {

constexpr char kEnd = char(0xC0);
constexpr char kEsc = char(0xDB);
constexpr char kEscEnd = char(0xDC);
constexpr char kEscEsc = char(0xDD);

}  // namespace

QByteArray SlipFramer::encode(QByteArrayView packet)
{
    QByteArray out;
    out.reserve(packet.size() + 2 + packet.size() / 64);
    out.append(kEnd);
    for (char c : packet) {
        if (c == kEnd) {
            out.append(kEsc);
            out.append(kEscEnd);
        } else if (c == kEsc) {
            out.append(kEsc);
            out.append(kEscEsc);
        } else {
            out.append(c);
        }
    }
    out.append(kEnd);
    return out;
}

QList<QByteArray> SlipFramer::feed(QByteArrayView bytes)
{
    QList<QByteArray> packets;
    for (char c : bytes) {
        if (c == kEnd) {
            // Empty frames vanish here, so the END that encode() puts in front yields no packet. A
            // frame being discarded was already counted when discarding began.
            if (!_discarding && !_escaped && !_frame.isEmpty())
                packets.append(_frame);
            else if (_escaped)
                ++_dropped;
            _frame.clear();
            _escaped = false;
            _discarding = false;
            continue;
        }
        if (_discarding)
            continue;
        if (_escaped) {
            _escaped = false;
            if (c == kEscEnd) {
                c = kEnd;
            } else if (c == kEscEsc) {
                c = kEsc;
            } else {
                ++_dropped;
                _discarding = true;
                _frame.clear();
                continue;
            }
        } else if (c == kEsc) {
            _escaped = true;
            continue;
        }
        // The limit counts decoded bytes: a frame of exactly _maxFrameBytes passes, and one more
        // byte drops it.
        if (static_cast<std::size_t>(_frame.size()) >= _maxFrameBytes) {
            ++_dropped;
            _discarding = true;
            _frame = QByteArray();  // give the memory back, not just the length
            continue;
        }
        _frame.append(c);
    }
    return packets;
}

}  // namespace vantorel::osc
