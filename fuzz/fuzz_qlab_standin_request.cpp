// libFuzzer target: the QLab stand-in's request handler, fed SLIP-framed packets from a TCP
// client and raw datagrams from a UDP client, with the clock moving between them. Every packet it
// sends must be an OSC message our decoder reads, and a reply's text must be JSON.
#include "osc/osc_codec.h"
#include "osc/slip_framer.h"
#include "request_handler.h"

#include <cstddef>
#include <cstdint>

namespace {

qlabstandin::Show makeShow()
{
    return qlabstandin::Show::fromJson(qlabstandin::Json::parse(R"({"workspaces": [
      {"uniqueID": "W1", "name": "Main", "passcodes": [{"passcode": "1234"}, {"passcode": "5555", "rights": "view"}],
       "cueLists": [{"uniqueID": "L1", "cues": [
         {"number": "1", "name": "One", "duration": 2, "uniqueID": "C1"},
         {"number": "2", "type": "Group", "uniqueID": "G2", "cues": [
           {"number": "2.1", "duration": 1, "uniqueID": "C21"}, {"number": "2.2", "duration": 0, "uniqueID": "C22"}]}]}]},
      {"uniqueID": "W2", "name": "Open", "cueLists": [{"cues": [{"number": "1", "duration": 3}]}]}]})"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using vantorel::osc::OscCodec;
    using vantorel::osc::SlipFramer;
    double now = 0;
    qlabstandin::Show show = makeShow();
    show.setClock([&] { return now; }, 1.0);
    qlabstandin::RequestHandler handler(
        show, qlabstandin::HandlerSettings{}, [&] { return now; },
        [](qlabstandin::ClientID, const QByteArray& packet) {
            const auto message = OscCodec::decode(packet);  // throws: a fault
            if (message.address.rfind("/reply", 0) == 0) {
                const auto* text = std::get_if<std::string>(&message.arguments.at(0));
                if (!text || qlabstandin::Json::parse(*text, nullptr, false).is_discarded())
                    __builtin_trap();
            }
        });
    const auto tcp = handler.openTcpClient("127.0.0.1");
    SlipFramer framer;
    // Records: one control byte (bit 0: UDP or TCP; the rest: clock steps of 50 ms), a length
    // byte, then that many bytes.
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t control = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const QByteArrayView bytes(reinterpret_cast<const char*>(data + at + 2), static_cast<qsizetype>(length));
        at += 2 + length;
        now += (control >> 1) * 0.05;
        handler.tick();
        if (control & 1) {
            if (const auto udp = handler.udpClient("127.0.0.1"))
                handler.handle(udp, bytes);
        } else {
            for (const QByteArray& packet : framer.feed(bytes))
                handler.handle(tcp, packet);
        }
    }
    now += 100;
    handler.tick();
    handler.quit();
    return 0;
}
