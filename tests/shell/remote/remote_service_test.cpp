#include "shell/remote/remote_discovery_engine.h"
#include "shell/remote/remote_service_fixture.h"

#include <QRegularExpression>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>

using namespace vantorel;
using channels::MethodResult;
using channels::Value;
using shell::RemoteDiscoveryEngine;
using Fixture = vtest::RemoteServiceFixture;

namespace {

// Complete reply bodies, compared as whole objects, so an extra or altered field fails the test as
// well as a wrong text.
const Value kUnauthorized
    = Value::parse(R"({"type":"error","status":"unauthorized","message":"The network passcode is incorrect."})");
const Value kUnsupported
    = Value::parse(R"({"type":"error","status":"unsupported","message":"Unsupported remote message type."})");

// A device's socket in the test itself, for what the stand-in program does not do (empty
// datagrams, a socket closed under the service, thousands of ports).
struct RawDevice {
    // Binding with port 0 lets the kernel pick a free port, which then stays the device's source
    // port until close(). The socket does not block, which is what lets receive() stop when
    // nothing is waiting.
    explicit RawDevice(const char* address = "127.0.0.1")
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    ~RawDevice() { close(); }
    // May be called more than once: fd becomes -1 after the first close, so the destructor does
    // not close a descriptor number that something else may have been given since.
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // The destination is the loopback address whatever address the socket was bound to. Empty text
    // still sends a datagram, one of length zero, which the invalid-datagram test relies on.
    void send(quint16 port, const std::string& text) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    std::vector<Value> receive() const
    {
        std::vector<Value> out;
        char buffer[65536];
        // Takes whatever is queued and stops at the first -1, normally because the queue is empty.
        // A length of 0 is a valid empty datagram and keeps the loop going. Text that does not
        // parse becomes a discarded value instead of throwing.
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) >= 0;)
            out.push_back(Value::parse(std::string(buffer, static_cast<std::size_t>(n)), nullptr, false));
        return out;
    }
    int fd = -1;
};

}  // namespace

TEST_F(Fixture, helloIsAcknowledgedOnlyWithTheRightPasscodeAndEveryMessageIsChecked)
{
    ASSERT_TRUE(start("1234").isSuccess());
    auto device = this->device();
    ASSERT_TRUE(device->command("hello -"));
    ASSERT_TRUE(device->command("hello 4321"));
    ASSERT_TRUE(device->waitForType("error", 2));
    EXPECT_EQ(device->received()[0], kUnauthorized);
    EXPECT_EQ(device->received()[1], kUnauthorized);
    // A refused hello is answered but must not register the device.
    EXPECT_EQ(registered(), 0);

    ASSERT_TRUE(device->command("hello 1234"));
    ASSERT_TRUE(device->waitForType("helloAck"));
    const Value ack = device->ofType("helloAck")[0];
    EXPECT_EQ(ack["status"], "connected");
    EXPECT_EQ(ack["protocol"], 1);
    // Checked separately because the JSON library treats 1 and 1.0 as equal, so the comparison
    // above would also accept a floating-point protocol number.
    EXPECT_TRUE(ack["protocol"].is_number_integer());
    EXPECT_EQ(ack["show"], "Evening Show");
    EXPECT_EQ(ack["mac"], shell::RemoteDiscoveryService::macName().toStdString());
    EXPECT_EQ(ack["port"], port);
    EXPECT_EQ(registered(), 1);
    EXPECT_TRUE(logs.containsPrefix(QStringLiteral("Vantorel: Remote handshake accepted from 127.0.0.1:")));

    // A device that completed its handshake still needs the passcode for every message.
    const qsizetype mark = device->mark();
    ASSERT_TRUE(device->command(
        "send {\"type\":\"command\",\"commandID\":\"c\",\"action\":\"startCue\",\"passcode\":\"nope\"}"));
    // The two messages separate the checks: the first has a known type and a wrong passcode, the
    // second the right passcode and an unknown type, so they must get different errors.
    ASSERT_TRUE(device->command("send {\"type\":\"bogus\",\"passcode\":\"1234\"}"));
    ASSERT_TRUE(device->waitForType("error", 2, mark));
    EXPECT_EQ(device->ofType("error", mark)[0], kUnauthorized);
    EXPECT_EQ(device->ofType("error", mark)[1], kUnsupported);
}

TEST_F(Fixture, repeatedHellosRegisterOnceAndEachGetsItsOwnAnswerLayoutAndStatus)
{
    ASSERT_TRUE(start().isSuccess());
    // Published before the first hello so that each hello has a status to be answered with. The
    // audio status closes the answer to a hello, so waiting below for the third one means the
    // three acknowledgements have been sent too.
    service().publishAudioStatus(Value{{"volume", 0.5}});
    auto device = this->device();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(device->command("hello"));
    ASSERT_TRUE(device->waitForType("audioStatus", 3));
    EXPECT_EQ(device->ofType("helloAck").size(), 3u);
    EXPECT_EQ(registered(), 1);
    EXPECT_EQ(logs.count(QStringLiteral("Vantorel: No remote layout is stored yet.")), 3);
}

TEST_F(Fixture, aDatagramThatIsNotAJsonObjectEndsTheFlowWithoutAnAnswer)
{
    ASSERT_TRUE(start().isSuccess());
    // Besides broken text, this covers valid JSON of the wrong kind: an array, a string and an
    // array nested 100 deep. The empty entry becomes a zero-length datagram.
    const std::vector<std::string> bad_datagrams
        = {"[1,2]", "not json", "", "\"text\"", std::string(100, '[') + std::string(100, ']')};
    for (const std::string& bad : bad_datagrams) {
        SCOPED_TRACE(bad);
        RawDevice device;
        device.send(port, R"({"type":"hello"})");
        // Reading the answer here also empties the socket, so the later check for silence is not
        // disturbed by the helloAck.
        ASSERT_TRUE(vtest::pumpUntil([&] { return !device.receive().empty() && registered() == 1; }));
        device.send(port, bad);
        ASSERT_TRUE(vtest::pumpUntil([&] { return flows() == 0; }));
        EXPECT_EQ(registered(), 0);
        // Gives an unwanted answer time to arrive; checking at once would pass even if one were on
        // its way.
        vtest::pumpFor(50);
        EXPECT_TRUE(device.receive().empty());
        // The same address and port starts a new flow with its next datagram.
        device.send(port, R"({"type":"ping"})");
        ASSERT_TRUE(vtest::pumpUntil([&] { return !device.receive().empty(); }));
        device.close();
        // Drops the flow that the ping has just opened, since the next row waits for flows() to
        // come down to 0.
        service().onQueue([](RemoteDiscoveryEngine& e) { e.forgetDevices(); });
    }
}

// Calls the argument reader directly, without a service or a socket. The rows show that a port
// which is absent, a string or a fraction falls back to 54013, whereas a whole number outside 1 to
// 65535 is refused. A show name that is blank, not a string or absent because the arguments are an
// array is refused with one shared text.
TEST(RemoteStartArguments, portAndShowNameRules)
{
    struct Row {
        const char* arguments;
        const char* refusal;  // nullptr: accepted
        int port;
    };
    const Row rows[] = {
        {R"({"showName":"Evening"})", nullptr, 54013},
        {R"({"showName":"Evening","port":"6000"})", nullptr, 54013},
        {R"({"showName":"Evening","port":6000.5})", nullptr, 54013},
        {R"({"showName":"Evening","port":1})", nullptr, 1},
        {R"({"showName":"Evening","port":65535})", nullptr, 65535},
        {R"({"showName":"Evening","port":0})", "The remote UDP port must be between 1 and 65535.", 0},
        {R"({"showName":"Evening","port":65536})", "The remote UDP port must be between 1 and 65535.", 0},
        {R"({"showName":"Evening","port":-1})", "The remote UDP port must be between 1 and 65535.", 0},
        {R"({"showName":"  \n "})", "A show name is required.", 0},
        {R"({"showName":7})", "A show name is required.", 0},
        {R"([])", "A show name is required.", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        shell::RemoteDiscoveryService::StartArguments start;
        const auto refusal = shell::RemoteDiscoveryService::readStartArguments(Value::parse(row.arguments), start);
        // A refusal comes back as the return value and the accepted arguments through the second
        // parameter, so start is examined only when there is no refusal.
        if (row.refusal) {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->code(), "INVALID_ARGUMENT");
            EXPECT_EQ(refusal->message().value_or(""), row.refusal);
        } else {
            ASSERT_FALSE(refusal);
            EXPECT_EQ(start.port, row.port);
        }
    }
    // Blank space matters only for deciding whether a name is empty; an accepted name keeps its
    // outer spaces. A passcode that is not a string reads as an empty one.
    shell::RemoteDiscoveryService::StartArguments start;
    ASSERT_FALSE(shell::RemoteDiscoveryService::readStartArguments(
        Value::parse(R"({"showName":"  Gala  ","passcode":5})"), start));
    EXPECT_EQ(start.showName, "  Gala  ");
    EXPECT_EQ(start.passcode, "");
}

TEST_F(Fixture, startAdvertisingKeepsTheTcpListenerOnTheSamePortAndReplacesItOnAnother)
{
    const QString attempt = QStringLiteral("Vantorel: Attempting TCP listener creation on port %1.");
    const MethodResult first = start();
    ASSERT_TRUE(first.isSuccess()) << first.errorText();
    EXPECT_EQ(first.value(), Value::parse(R"({"status":"advertising","port":)" + std::to_string(port) + "}"));
    ASSERT_TRUE(start("", "Matinee").isSuccess());
    // Still 1 after two starts: the second start changed the show name on the same port and must
    // not have created the listener again.
    EXPECT_EQ(logs.count(attempt.arg(port)), 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("Vantorel: Advertising show Matinee over UDP on port %1.").arg(port)));

    const quint16 other = vtest::freeRemotePort();
    ASSERT_TRUE(start("", "Matinee", other).isSuccess());
    EXPECT_EQ(logs.count(attempt.arg(other)), 1);
    QTcpSocket old;
    old.connectToHost(QHostAddress::LocalHost, port);
    // The old port has to stop accepting once the listener has moved; testing only the new port
    // would not notice a listener left behind.
    EXPECT_FALSE(old.waitForConnected(1000));
    QTcpSocket current;
    current.connectToHost(QHostAddress::LocalHost, other);
    ASSERT_TRUE(current.waitForConnected(1000));
}

TEST_F(Fixture, tcpPingIsAnsweredPerLineWhateverTheReadsLookLike)
{
    ASSERT_TRUE(start().isSuccess());
    auto device = this->device();
    const QString pong = QStringLiteral(R"({"type":"pong","status":"connected","protocol":1})");
    // The message is cut in the middle of a word. The pause that follows lets the first half be
    // read on its own, so the answer depends on the service keeping the unfinished line until the
    // rest comes.
    ASSERT_TRUE(device->command(R"(tcp {"type":"pi)"));
    vtest::pumpFor(150);
    EXPECT_TRUE(device->withPrefix("tcp ").isEmpty());
    ASSERT_TRUE(device->command(R"(tcp ng"}\n)"));
    ASSERT_TRUE(vtest::pumpUntil([&] { return device->withPrefix("tcp ").size() == 1; }));
    // One write holding four lines: a ping ended by CR LF, an empty line, a message of another
    // type and a second ping. Two of them earn a pong, which with the earlier one makes three.
    ASSERT_TRUE(device->command(R"(tcp {"type":"ping"}\r\n\n{"type":"other"}\n{"type":"ping"}\n)"));
    ASSERT_TRUE(vtest::pumpUntil([&] { return device->withPrefix("tcp ").size() == 3; }));
    EXPECT_EQ(device->withPrefix("tcp "), QStringList(3, pong));
    EXPECT_EQ(logs.count(QStringLiteral("Vantorel: Received framed TCP message of type ping.")), 3);
    EXPECT_TRUE(logs.contains(QStringLiteral("Vantorel: Received framed TCP message of type other.")));

    // A line that is not an object ends the connection.
    ASSERT_TRUE(device->command(R"(tcp [1,2]\n)"));
    ASSERT_TRUE(device->waitFor("tcp-closed"));
    EXPECT_TRUE(
        logs.contains(QStringLiteral("Vantorel: Invalid TCP message: A remote message contained invalid JSON.")));
}

TEST_F(Fixture, stopAdvertisingCancelsDevicesAndLeavesNoListener)
{
    ASSERT_TRUE(start().isSuccess());
    auto device = this->device();
    ASSERT_TRUE(device->command("hello"));
    ASSERT_TRUE(device->waitForType("helloAck"));
    ASSERT_EQ(registered(), 1);
    const MethodResult stopped = call("stopAdvertising");
    EXPECT_EQ(stopped.value(), Value::parse(R"({"status":"stopped"})"));
    // Checked straight after the answer, without pumping: by the time these counts are read on the
    // queue, the stop must already have dropped the devices and their flows.
    EXPECT_EQ(registered(), 0);
    EXPECT_EQ(flows(), 0);
    const qsizetype mark = device->mark();
    ASSERT_TRUE(device->command("hello"));
    // Silence can only be shown by waiting; the hello goes to a port where the service should no
    // longer be listening.
    vtest::pumpFor(200);
    EXPECT_TRUE(device->received(mark).empty());
    EXPECT_TRUE(logs.contains(QStringLiteral("Vantorel: UDP Bonjour service stopped.")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Vantorel: TCP remote listener stopped.")));
}

// --- layout transfer ------------------------------------------------------------------------------

namespace {
// A layout whose compact JSON text is exactly `bytes` long.
Value layoutOfSize(std::size_t bytes, const char* name = "Gala")
{
    // Measures the text with an empty pad, then fills pad with the difference; x needs no
    // escaping, so one character adds one byte. With the name Gala the base is 24 bytes, so 900
    // asks for 876 characters. The size must be at least the base, because the subtraction is
    // unsigned and would wrap.
    Value layout = Value::object();
    layout["name"] = name;
    layout["pad"] = "";
    const std::size_t base = layout.dump().size();
    layout["pad"] = std::string(bytes - base, 'x');
    return layout;
}
}  // namespace

TEST_F(Fixture, layoutsGoOutInNumberedChunksThatPutBackTogether)
{
    ASSERT_TRUE(start().isSuccess());
    auto device = this->device();
    ASSERT_TRUE(device->command("hello"));
    ASSERT_TRUE(device->waitForType("helloAck"));
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

    struct Row {
        std::size_t bytes;
        std::size_t packets;
        std::size_t lastDataLength;
    };
    // The sizes sit around the chunk limit of 900 bytes. 900 bytes make one chunk of 1200 encoded
    // characters, and with the start and end messages that is 3 packets. One byte more needs a
    // second chunk, whose single byte encodes to 4 characters. 1800 bytes fill two chunks exactly,
    // and no empty third chunk may follow.
    for (const Row row : {Row{900, 3, 1200}, Row{901, 4, 4}, Row{1800, 4, 1200}}) {
        SCOPED_TRACE(row.bytes);
        // Taken before the update, so that the waits and the packet count below see this row's
        // transfer and not the one before it.
        const qsizetype mark = device->mark();
        const MethodResult r = call("updateLayout", Value{{"layout", layoutOfSize(row.bytes)}});
        ASSERT_TRUE(r.isSuccess());
        EXPECT_EQ(r.value()["bytes"], row.bytes);
        // The stand-in prints its summary and the reassembled text as two lines; wait for both.
        ASSERT_TRUE(device->waitFor("layout ", 20000, mark));
        ASSERT_TRUE(device->waitFor("layout-json ", 20000, mark));
        const Value summary = Value::parse(device->withPrefix("layout ", mark)[0].toStdString());
        EXPECT_EQ(summary["status"], "complete") << summary.dump();
        EXPECT_EQ(summary["byteCount"], row.bytes);
        EXPECT_EQ(summary["name"], "Gala");
        EXPECT_EQ(device->withPrefix("layout-json ", mark)[0].toStdString(), layoutOfSize(row.bytes).dump());

        const auto packets = device->received(mark);
        ASSERT_EQ(packets.size(), row.packets);
        EXPECT_EQ(packets.front()["type"], "layoutStart");
        EXPECT_EQ(packets.back()["type"], "layoutEnd");
        // The start and end messages are not counted as chunks.
        EXPECT_EQ(packets.front()["totalChunks"], row.packets - 2);
        const std::string id = packets.front()["transferId"];
        EXPECT_TRUE(uuid.match(QString::fromStdString(id)).hasMatch()) << id;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i]["transferId"], id);
            // Data chunks lie between the first and last packets and are numbered from 0, so
            // packet 1 carries index 0.
            if (i > 0 && i + 1 < packets.size()) {
                EXPECT_EQ(packets[i]["index"], i - 1);
            }
        }
        EXPECT_EQ(packets[packets.size() - 2]["data"].get<std::string>().size(), row.lastDataLength);
    }
    EXPECT_TRUE(logs.contains(QStringLiteral("Vantorel: Stored remote layout Gala (901 bytes).")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Vantorel: Sending layout Gala in 4 UDP packets.")));
}

TEST_F(Fixture, twoDevicesGetTheirOwnTransfersAndTheSameStatusBytes)
{
    ASSERT_TRUE(start().isSuccess());
    auto first = device();
    auto second = device();
    for (auto* d : {first.get(), second.get()}) {
        ASSERT_TRUE(d->command("hello"));
        ASSERT_TRUE(d->waitForType("helloAck"));
    }
    Value layout = layoutOfSize(2000);
    // Without a name the transfer must announce the fallback checked below. Removing the field
    // also makes the text shorter than 2000 bytes, which does not matter here.
    layout.erase("name");
    ASSERT_TRUE(call("updateLayout", Value{{"layout", layout}}).isSuccess());
    ASSERT_TRUE(first->waitFor("layout "));
    ASSERT_TRUE(second->waitFor("layout "));
    const Value a = Value::parse(first->withPrefix("layout ")[0].toStdString());
    const Value b = Value::parse(second->withPrefix("layout ")[0].toStdString());
    EXPECT_EQ(a["name"], "Show Control");
    EXPECT_NE(a["transferId"], b["transferId"]);

    const Value cues = Value::parse(R"({"cues":[{"number":"1","name":"House"}],"status":"1 cue running"})");
    ASSERT_TRUE(call("updateActiveCues", cues).isSuccess());
    ASSERT_TRUE(first->waitFor("recv {\"type\":\"activeCues\""));
    ASSERT_TRUE(second->waitFor("recv {\"type\":\"activeCues\""));
    // Compares the printed lines rather than parsed values, so a difference in field order or
    // spacing between the two devices would show.
    EXPECT_EQ(first->withPrefix("recv {\"type\":\"activeCues\""), second->withPrefix("recv {\"type\":\"activeCues\""));
    EXPECT_EQ(
        first->ofType("activeCues")[0],
        Value::parse(
            R"({"type":"activeCues","cues":[{"number":"1","name":"House"}],"selectedCue":null,"status":"1 cue running"})"));
}

namespace {
// Keeps the order of arrival, since callers compare the result with the sequence they expect. Each
// message must have a string type, otherwise the conversion throws.
std::vector<std::string> typesOf(const std::vector<nlohmann::ordered_json>& messages)
{
    std::vector<std::string> types;
    types.reserve(messages.size());
    for (const auto& m : messages)
        types.push_back(m["type"]);
    return types;
}
}  // namespace

// Damaged publications are refused with their own texts and do not displace the last good one a
// device is told when it registers.
TEST_F(Fixture, damagedPublicationsAreRefusedAndKeepTheLastGoodOne)
{
    ASSERT_TRUE(start().isSuccess());
    // The good publication the refused ones must not replace; its status text is what the device
    // is told at the end.
    ASSERT_TRUE(call("updateActiveCues", Value::parse(R"({"cues":[{"number":"1"}],"status":"good"})")).isSuccess());
    // The cue rows break one rule at a time: cues is not an array, one entry is not an object,
    // status is absent, or the whole argument is wrapped in an array. The valid first entry in the
    // second row shows that a list is refused as a whole and not trimmed.
    const struct {
        const char* method;
        const char* arguments;
        const char* message;
    } refused[] = {
        {"updateActiveCues", R"({"cues":"1","status":"bad"})", "Active cue data is invalid."},
        {"updateActiveCues", R"({"cues":[{"number":"1"},7],"status":"bad"})", "Active cue data is invalid."},
        {"updateActiveCues", R"({"cues":[]})", "Active cue data is invalid."},
        {"updateActiveCues", R"([{"cues":[],"status":"bad"}])", "Active cue data is invalid."},
        {"updateMixerStatus", R"("connected")", "Mixer status data is invalid."},
    };
    for (const auto& r : refused) {
        const MethodResult answer = call(r.method, Value::parse(r.arguments));
        ASSERT_TRUE(answer.isError()) << r.arguments;
        EXPECT_EQ(answer.code(), "INVALID_ARGUMENT");
        EXPECT_EQ(answer.message().value_or(""), r.message) << r.arguments;
    }
    // Joins after the refusals, so the cues it receives come from what the service stored and not
    // from a live publication.
    auto d = device();
    ASSERT_TRUE(d->command("hello"));
    ASSERT_TRUE(d->waitFor("recv {\"type\":\"activeCues\""));
    ASSERT_EQ(d->ofType("activeCues").size(), 1u);
    EXPECT_EQ(d->ofType("activeCues")[0]["status"], "good");
}

TEST_F(Fixture, aHandshakeBeforeAnyLayoutGoesStraightToTheLatestOfTheThreeStatusMessagesInOrderOnce)
{
    ASSERT_TRUE(start().isSuccess());
    ASSERT_TRUE(
        call("updateActiveCues", Value::parse(R"({"cues":[{"number":"1"}],"status":"1 cue running"})")).isSuccess());
    ASSERT_TRUE(call("updateMixerStatus", Value{{"message", "Connecting"}}).isSuccess());
    service().publishAudioStatus(Value{{"volume", 0.25}});
    // From here on the three kinds are published a second time. A device that joins later must see
    // these values, so anything from the first round in its answer is a failure.
    ASSERT_TRUE(call("updateActiveCues", Value::parse(R"({"cues":[],"status":"No cues running"})")).isSuccess());
    ASSERT_TRUE(call("updateMixerStatus", Value::object()).isSuccess());
    service().publishAudioStatus(Value{{"volume", 0.5}});

    auto device = this->device();
    ASSERT_TRUE(device->command("hello"));
    ASSERT_TRUE(device->waitForType("audioStatus"));
    // The audio status is the last message expected; this extra time lets a repeated or late one
    // turn up before the whole list is compared.
    vtest::pumpFor(100);
    EXPECT_EQ(typesOf(device->received()),
              (std::vector<std::string>{"helloAck", "activeCues", "mixerStatus", "audioStatus"}));
    EXPECT_EQ(device->ofType("activeCues")[0],
              Value::parse(R"({"type":"activeCues","cues":[],"selectedCue":null,"status":"No cues running"})"));
    // The second mixer publication was an empty object, so the fields here are the defaults the
    // service fills in. Connecting from the first publication must not linger.
    EXPECT_EQ(
        device->ofType("mixerStatus")[0],
        Value::parse(R"({"type":"mixerStatus","connected":false,"connecting":false,"message":"Mixer status unavailable",
                               "endpoint":"","faders":[],"values":{},"meters":{},"muted":{},"linked":{}})"));
    EXPECT_EQ(device->ofType("audioStatus")[0], Value::parse(R"({"type":"audioStatus","audioStatus":{"volume":0.5}})"));
    EXPECT_TRUE(logs.contains(QStringLiteral("Vantorel: No remote layout is stored yet.")));

    // Once a device is registered every publication goes out to it, once.
    const qsizetype mark = device->mark();
    ASSERT_TRUE(
        call("updateActiveCues", Value::parse(R"({"cues":[],"status":"Stopped","selectedCue":"4"})")).isSuccess());
    ASSERT_TRUE(device->waitForType("activeCues", 1, mark));
    vtest::pumpFor(100);
    // Comparing everything after the mark, not just the cue messages, shows both that the
    // publication came once and that nothing else was sent with it.
    EXPECT_EQ(device->received(mark),
              std::vector<nlohmann::ordered_json>{
                  Value::parse(R"({"type":"activeCues","cues":[],"selectedCue":"4","status":"Stopped"})")});
}

namespace {
// Holds the discovery queue up from construction until release() or the end of the scope, so
// that what the main thread does meanwhile is all done before the queue's next job.
class HeldQueue {
public:
    // Fetches the engine's address through the queue, then uses the engine as the context of a
    // queued call, so the wait blocks the engine's thread and not this one. While it is held,
    // anything that waits for a result from the queue, such as registered() or flows(), would
    // hang, because the main thread is the one that has to release it.
    explicit HeldQueue(shell::RemoteDiscoveryService& service)
    {
        RemoteDiscoveryEngine* engine = service.onQueue([](RemoteDiscoveryEngine& e) { return &e; });
        // The shared future can be copied together with the lambda, which a plain future cannot.
        QMetaObject::invokeMethod(
            engine, [gate = _gate.get_future().share()] { gate.wait(); }, Qt::QueuedConnection);
    }
    ~HeldQueue() { release(); }
    // Setting the promise twice would throw, so the flag lets an early release() be followed by
    // the destructor. Without a release the queue would stay blocked.
    void release()
    {
        if (!_released)
            _gate.set_value();
        _released = true;
    }

private:
    std::promise<void> _gate;
    bool _released = false;
};
}  // namespace

TEST_F(Fixture, stopAdvertisingForgetsTheCuesAndMixerStatusPublishedBeforeItAndKeepsWhatCameAfter)
{
    // With a device registered and without one: the stop forgets exactly what came before it.
    for (const bool deviceRegistered : {false, true}) {
        SCOPED_TRACE(deviceRegistered ? "a device registered" : "no device");
        ASSERT_TRUE(start().isSuccess());
        std::unique_ptr<vtest::RemoteDeviceProcess> early;
        if (deviceRegistered) {
            early = device();
            ASSERT_TRUE(early->command("hello"));
            ASSERT_TRUE(early->waitForType("helloAck"));
        }
        {
            // With the queue held, the publications, the stop and the later publication are all
            // issued before the engine handles the first of them. The service must therefore
            // respect the order in which they were issued, and cannot rely on the engine having
            // caught up when the stop is requested.
            HeldQueue held(service());
            ASSERT_TRUE(call("updateActiveCues", Value::parse(R"({"cues":[],"status":"before"})")).isSuccess());
            ASSERT_TRUE(call("updateMixerStatus", Value{{"message", "before"}}).isSuccess());
            // Published before the stop like the two above, but expected to survive it: stopping
            // forgets cues and mixer status, not the audio status.
            service().publishAudioStatus(Value{{"volume", 0.25}});
            ASSERT_TRUE(call("stopAdvertising").isSuccess());
            ASSERT_TRUE(call("updateActiveCues", Value::parse(R"({"cues":[],"status":"after"})")).isSuccess());
        }
        // The hold has ended, so the engine now works through what piled up; the count is read on
        // the same queue.
        ASSERT_TRUE(vtest::pumpUntil([&] { return registered() == 0; }));
        ASSERT_TRUE(start().isSuccess());
        auto late = device();
        ASSERT_TRUE(late->command("hello"));
        ASSERT_TRUE(late->waitForType("audioStatus"));
        vtest::pumpFor(100);
        // No mixerStatus in the list: the one published came before the stop, and none followed
        // it. The cues are there because they were published again afterwards.
        EXPECT_EQ(typesOf(late->received()), (std::vector<std::string>{"helloAck", "activeCues", "audioStatus"}));
        EXPECT_EQ(late->ofType("activeCues")[0]["status"], "after");
        EXPECT_EQ(late->ofType("audioStatus")[0]["audioStatus"], (Value{{"volume", 0.25}}));
        // Ends the round without a running service or the cues marked after, so the second round
        // starts from the same state as the first.
        ASSERT_TRUE(call("stopAdvertising").isSuccess());
    }
}

namespace {
// The number a race-test publication carries, whatever its kind.
int publicationNumber(const Value& m)
{
    // Cues and audio status carry the number as an integer, while the mixer status carries it as
    // text in message and needs converting. Anything that is not one of the first two kinds is
    // read as an audio status.
    if (m["type"] == "activeCues")
        return m["cues"][0]["n"];
    if (m["type"] == "mixerStatus")
        return std::stoi(m["message"].get<std::string>());
    return m["audioStatus"]["n"];
}
}  // namespace

TEST_F(Fixture, aDeviceRegisteringWhilePublicationsGoOnEndsWithTheLatestOfEachKindInOrder)
{
    ASSERT_TRUE(start().isSuccess());
    const std::vector<std::string> kinds{"activeCues", "mixerStatus", "audioStatus"};
    // Counts on through all rounds and is not reset, so a value left over from an earlier round is
    // smaller than the latest and cannot pass for it.
    int number = 0;
    std::unique_ptr<RawDevice> device;
    std::vector<Value> received;
    const auto collect = [&] {
        for (auto& m : device->receive())
            received.push_back(std::move(m));
    };
    const auto publish = [&] {
        ++number;
        ASSERT_TRUE(
            call("updateActiveCues", Value{{"cues", Value::array({Value{{"n", number}}})}, {"status", "running"}})
                .isSuccess());
        ASSERT_TRUE(call("updateMixerStatus", Value{{"message", std::to_string(number)}}).isSuccess());
        service().publishAudioStatus(Value{{"n", number}});
        // Emptying the socket after each publication keeps a burst of 30 rounds of three messages
        // from piling up in the kernel's buffer, where overflow would drop datagrams.
        collect();
    };
    // Whatever the device got of each kind came in publication order, none twice, and the last
    // is the last published.
    const auto expectTheLatestInOrder = [&] {
        const auto numbersOf = [&](const std::string& kind) {
            std::vector<int> numbers;
            for (const Value& m : received)
                if (m["type"] == kind)
                    numbers.push_back(publicationNumber(m));
            return numbers;
        };
        // Ends early once the newest number of each kind has arrived. After two seconds it gives
        // up, and the checks below then print which numbers did come.
        const bool complete = vtest::pumpUntil(
            [&] {
                collect();
                return std::all_of(kinds.begin(), kinds.end(), [&](const std::string& kind) {
                    const auto numbers = numbersOf(kind);
                    return !numbers.empty() && numbers.back() == number;
                });
            },
            2000);
        // Something sent out of order or twice could still follow the latest value, so a little
        // more is collected before the order is checked.
        vtest::pumpFor(20);
        collect();
        for (const std::string& kind : kinds) {
            const auto numbers = numbersOf(kind);
            EXPECT_TRUE(!numbers.empty() && numbers.back() == number)
                << kind << ": " << testing::PrintToString(numbers);
            // Finds neighbours where the first is not smaller than the second: 4, 5, 5 fails for
            // the repeat and 5, 4 for the order. 4, 6 passes, since a device may skip publications
            // from before it registered.
            EXPECT_TRUE(std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<>()) == numbers.end())
                << kind << ": " << testing::PrintToString(numbers);
        }
        EXPECT_TRUE(complete);
    };
    // A datagram that is not an object ends the flow and its registration.
    const auto endDevice = [&] {
        // Waiting for the registration to go keeps the old device from receiving the next round's
        // publications, and clearing received keeps its numbers out of the next comparison.
        device->send(port, "[]");
        ASSERT_TRUE(vtest::pumpUntil([&] { return registered() == 0; }));
        received.clear();
    };

    struct Row {
        int beforeHello;  // publications of each kind before the device says hello
        int afterHello;   // and while its hello is on its way and being answered
    };
    // The rows move the hello through the stream of publications. With 0 before, the device joins
    // at the start of a burst; with 30 before and 0 after, it depends entirely on what was stored.
    // The two mixed rows overlap stored and live messages, and ten rounds each give the timing a
    // chance to vary.
    for (const Row row : {Row{0, 30}, Row{3, 30}, Row{1, 3}, Row{30, 0}}) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(testing::Message()
                         << row.beforeHello << " before, " << row.afterHello << " after, round " << round);
            // Replacing the device closes the previous socket, so each round talks to the service
            // from a newly bound one.
            device = std::make_unique<RawDevice>();
            for (int i = 0; i < row.beforeHello; ++i)
                publish();
            device->send(port, R"({"type":"hello"})");
            for (int i = 0; i < row.afterHello; ++i)
                publish();
            expectTheLatestInOrder();
            endDevice();
        }
    }
}

// --- commands --------------------------------------------------------------------------------------

TEST_F(Fixture, commandsAreValidatedWithTheirTextsAndMixerCommandsReachTheConsole)
{
    ASSERT_TRUE(start().isSuccess());
    auto device = this->device();
    ASSERT_TRUE(device->command("hello"));
    ASSERT_TRUE(device->waitForType("helloAck"));
    // The two sides of the length limit: 100 characters are accepted further down and 101 are
    // refused.
    const std::string id100(100, 'a');
    const std::string id101(101, 'a');
    // One character to a reader, 4,001 bytes long: e and 2,000 combining accents.
    std::string oneHeavyCharacter = "e";
    for (int i = 0; i < 2000; ++i)
        oneHeavyCharacter += "\xcc\x81";
    struct Row {
        std::string line;
        std::string commandID;
        std::string status;
        std::string message;
    };
    // A refused command still gets a commandAck with its ID repeated, even when the ID is what was
    // wrong with it. The accepted rows use the ends of the fader range, 0 and 1. The quoted true
    // in c3 is a string and is refused, while the plain one in c12 is accepted.
    const std::vector<Row> rows = {
        {"command - startCue workspaceID=W cue=1", "", "error", "A valid command ID is required."},
        {"command " + id101 + " startCue workspaceID=W cue=1", id101, "error", "A valid command ID is required."},
        {"command " + oneHeavyCharacter + " startCue workspaceID=W cue=1", oneHeavyCharacter, "error",
         "A valid command ID is required."},
        {"command c1 mixerSetFader id=input_1 value=1.5", "c1", "error", "Fader value must be between 0 and 1."},
        {"command c2 mixerSetFader id=input_1", "c2", "error", "Fader value must be between 0 and 1."},
        {"command c3 mixerSetMute id=input_1 muted=\"true\"", "c3", "error", "A mute state is required."},
        {"command c4 mixerSetFader value=0.5", "c4", "error", "A mixer fader ID is required."},
        {"command c5 launchRocket", "c5", "error", "Unsupported remote command."},
        {"command c6 -", "c6", "error", "Unsupported remote command."},
        {"command c7 startCue workspaceID=W", "c7", "error", "Workspace ID and cue are required."},
        {"command c8 workspaceCommand workspaceID=\"\" command=go", "c8", "error",
         "Workspace ID and transport command are required."},
        {"command c9 cueCommand workspaceID=W cue=1", "c9", "error", "Workspace ID, cue and cue command are required."},
        {"command c10 systemAudioSetVolume volume=2", "c10", "error", "Volume must be a number between 0 and 1."},
        {"command " + id100 + " mixerSetFader id=input_1 value=0", id100, "success", "Mixer command completed."},
        {"command c11 mixerSetFader id=input_1 value=1", "c11", "success", "Mixer command completed."},
        {"command c12 mixerSetMute id=input_1 muted=true", "c12", "success", "Mixer command completed."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const qsizetype mark = device->mark();
        ASSERT_TRUE(device->command(QString::fromStdString(row.line)));
        ASSERT_TRUE(device->waitForType("commandAck", 1, mark));
        const Value ack = device->ofType("commandAck", mark)[0];
        // The whole object is compared, so a mixer acknowledgement must not carry further fields
        // such as the audio status that system-audio commands return.
        EXPECT_EQ(ack,
                  (Value{{"type", "commandAck"},
                         {"commandID", row.commandID},
                         {"status", row.status},
                         {"message", row.message}}));
    }
    // Only the three valid mixer commands reached the console, the number unchanged.
    ASSERT_EQ(mixerCommands.size(), 3u);
    EXPECT_EQ(mixerCommands[0], Value::parse(R"({"action":"mixerSetFader","id":"input_1","value":0})"));
    EXPECT_EQ(mixerCommands[2], Value::parse(R"({"action":"mixerSetMute","id":"input_1","muted":true})"));

    // The console's refusal reaches the device with its message.
    mixerAnswer = MethodResult::error("MIXER_UNAVAILABLE", std::string("The mixer or requested fader is unavailable."));
    const qsizetype mark = device->mark();
    ASSERT_TRUE(device->command("command c13 mixerSetFader id=nope value=0.5"));
    ASSERT_TRUE(device->waitForType("commandAck", 1, mark));
    EXPECT_EQ(device->ofType("commandAck", mark)[0]["message"], "The mixer or requested fader is unavailable.");
}

TEST_F(Fixture, systemAudioCommandsRunThroughTheSystemAudioServiceAndCarryTheStatus)
{
    ASSERT_TRUE(start().isSuccess());
    auto device = this->device();
    ASSERT_TRUE(device->command("hello"));
    ASSERT_TRUE(device->waitForType("helloAck"));
    ASSERT_TRUE(device->command("command v1 systemAudioSetVolume volume=0.3"));
    ASSERT_TRUE(device->command("command v2 systemAudioGetStatus"));
    // Both commands were sent without waiting in between, and their acknowledgements are read
    // below in the order they were sent.
    ASSERT_TRUE(device->waitForType("commandAck", 2));
    const auto acks = device->ofType("commandAck");
    // One write for two commands: asking for the status must not set the volume.
    ASSERT_EQ(audio->writes.size(), 1u);
    // The volume travels as a JSON number and is stored as a float, so it is compared with float
    // tolerance.
    EXPECT_FLOAT_EQ(audio->writes[0], 0.3f);
    EXPECT_EQ(acks[0]["status"], "success");
    EXPECT_EQ(acks[0]["message"], "Command completed.");
    EXPECT_EQ(acks[0]["audioStatus"]["deviceName"], "Studio Speakers");
    EXPECT_EQ(acks[1]["commandID"], "v2");
    EXPECT_TRUE(acks[1]["audioStatus"].is_object());

    // A change the system reports reaches the device as an audio status.
    delegate->systemAudio->publishSystemAudioStatus();
    ASSERT_TRUE(device->waitForType("audioStatus"));
    EXPECT_EQ(device->ofType("audioStatus")[0]["audioStatus"]["deviceName"], "Studio Speakers");
}
