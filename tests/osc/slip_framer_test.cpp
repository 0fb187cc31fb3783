/*
 * Runs SlipFramer against streams cut at different places, broken frames and a frame that never
 * ends. A framer keeps its state between feed() calls, which is why each case starts with a fresh
 * one and a packet may come out of a later call than the one that brought its first byte.
 */
#include "osc/slip_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantorel::osc::SlipFramer;

namespace {

// Takes int because 0xC0 in braces would be a narrowing error where char is signed.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The last piece is shortened to what is left: ten bytes in pieces of four are fed as 4, 4 and 2.
std::vector<QByteArray> feedInPieces(SlipFramer& framer, const QByteArray& stream, qsizetype piece)
{
    std::vector<QByteArray> out;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        for (const QByteArray& packet :
             framer.feed(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at))))
            out.push_back(packet);
    return out;
}

}  // namespace

// A packet holding END and ESC bytes must come back byte for byte however the stream is cut.
TEST(SlipFramer, roundTripsEveryByteAcrossAnyCut)
{
    QByteArray packet;
    for (int i = 0; i < 256; ++i)
        packet.append(char(i));
    const QByteArray stream = SlipFramer::encode(packet) + SlipFramer::encode("/thump");
    // Size 1 separates each ESC from the byte that completes it; 100000 exceeds the stream and
    // delivers both packets in one call.
    for (qsizetype piece : {1, 2, 3, 7, 64, 100000}) {
        SlipFramer framer;
        const auto packets = feedInPieces(framer, stream, piece);
        ASSERT_EQ(packets.size(), 2u) << "piece " << piece;
        EXPECT_EQ(packets[0], packet);
        EXPECT_EQ(packets[1], QByteArray("/thump"));
        EXPECT_EQ(framer.droppedFrames(), 0u);
    }
}

TEST(SlipFramer, dropsWhatBreaksAFrameAndKeepsGoing)
{
    struct Case {
        const char* name;
        QByteArray stream;
        std::vector<QByteArray> packets;
        std::size_t dropped;
    };
    // The limit is 16 bytes. After DB 41, which is no valid escape, the rest of the frame ("b") is
    // thrown away up to the next END, and "ok" comes through. In "ESC then END" that END already
    // closes the broken frame.
    const Case cases[] = {
        {"no leading END", QByteArray("abc") + bytes({0xC0}), {"abc"}, 0},
        {"empty frames between", bytes({0xC0, 0xC0, 0xC0}) + "x" + bytes({0xC0}), {"x"}, 0},
        {"bad escape",
         bytes({0xC0}) + "a" + bytes({0xDB, 0x41}) + "b" + bytes({0xC0}) + "ok" + bytes({0xC0}),
         {"ok"},
         1},
        {"ESC then END", bytes({0xC0}) + "a" + bytes({0xDB, 0xC0}) + "ok" + bytes({0xC0}), {"ok"}, 1},
        {"over the limit", bytes({0xC0}) + QByteArray(17, 'z') + bytes({0xC0}) + "ok" + bytes({0xC0}), {"ok"}, 1},
        {"exactly the limit", bytes({0xC0}) + QByteArray(16, 'z') + bytes({0xC0}), {QByteArray(16, 'z')}, 0},
    };
    for (const Case& c : cases) {
        SlipFramer framer(16);
        const auto packets = feedInPieces(framer, c.stream, 1);
        EXPECT_EQ(packets, c.packets) << c.name;
        EXPECT_EQ(framer.droppedFrames(), c.dropped) << c.name;
    }
}

// A peer that never sends END must not make the framer hold more than its limit.
TEST(SlipFramer, holdsNoMoreThanItsLimitOfAnEndlessFrame)
{
    SlipFramer framer(1024);
    const QByteArray chunk(4096, 'q');
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(framer.feed(chunk).isEmpty());
    EXPECT_LE(framer.pendingBytes(), 1024);
    // This END closes the oversized frame, which yields no packet; the next frame must arrive as
    // usual.
    EXPECT_EQ(framer.feed(bytes({0xC0})).size(), 0);
    EXPECT_EQ(framer.feed(SlipFramer::encode("/reply")).size(), 1);
}
