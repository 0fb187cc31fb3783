// The guards the remote service adds on the show network: the guessing budget, a passcode change
// applying to everyone, gone devices leaving the registry, bounded flows and oversized status.
#include "shell/remote/remote_discovery_engine.h"
#include "shell/remote/remote_service_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantorel;
using channels::Value;
using shell::RemoteDiscoveryEngine;

namespace {

struct SafetyFixture : vtest::RemoteServiceFixture {
    SafetyFixture()
    {
        service().onQueue([this](RemoteDiscoveryEngine& e) { e.nowMs = [this] { return clock.load(); }; });
    }
    std::atomic<std::int64_t> clock{1'000'000};
};

int openSocket(const char* address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    return fd;
}

void sendTo(int fd, quint16 port, const std::string& text)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

int drain(int fd)
{
    char buffer[65536];
    int n = 0;
    while (::recv(fd, buffer, sizeof buffer, 0) >= 0)
        ++n;
    return n;
}

}  // namespace

TEST_F(SafetyFixture, wrongPasscodesBackOffPerAddressAndTheBackOffDoubles)
{
    ASSERT_TRUE(start("1234").isSuccess());
    auto guesser = device();
    auto neighbour = device({"--bind", "127.0.0.2", "--passcode", "1234"});
    const QString backOff
        = QStringLiteral("Vantorel: Too many wrong network passcodes from 127.0.0.1; refusing it for %1 s.");

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(guesser->command("hello 0000"));
    ASSERT_TRUE(guesser->waitForType("error", 5));
    EXPECT_EQ(logs.count(backOff.arg(5)), 1);

    // Backing off: even the right passcode is refused, without a log line per datagram; another
    // address is not affected.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(guesser->command("hello 1234"));
    ASSERT_TRUE(guesser->waitForType("error", 15));
    EXPECT_TRUE(guesser->ofType("helloAck").empty());
    EXPECT_TRUE(logs.containsPrefix(QStringLiteral("Vantorel: Too many")));
    EXPECT_EQ(logs.lines().filter(QStringLiteral("Too many wrong")).size(), 1);
    ASSERT_TRUE(neighbour->command("hello"));
    ASSERT_TRUE(neighbour->waitForType("helloAck"));

    // After the back-off the next wrong guess starts one twice as long.
    clock += 5'000;
    ASSERT_TRUE(guesser->command("hello 0000"));
    ASSERT_TRUE(guesser->waitForType("error", 16));
    EXPECT_EQ(logs.count(backOff.arg(10)), 1);
    clock += 5'000;
    ASSERT_TRUE(guesser->command("hello 1234"));
    ASSERT_TRUE(guesser->waitForType("error", 17));
    EXPECT_TRUE(guesser->ofType("helloAck").empty());

    // The right passcode after the back-off resets the budget: four wrong ones are allowed again.
    clock += 5'000;
    ASSERT_TRUE(guesser->command("hello 1234"));
    ASSERT_TRUE(guesser->waitForType("helloAck"));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(guesser->command("hello 0000"));
    ASSERT_TRUE(guesser->command("hello 1234"));
    ASSERT_TRUE(guesser->waitForType("helloAck", 2));
    EXPECT_EQ(logs.lines().filter(QStringLiteral("Too many wrong")).size(), 2);
}

TEST_F(SafetyFixture, aNewPasscodeLocksOutARegisteredDeviceThatDoesNotKnowIt)
{
    ASSERT_TRUE(start("old").isSuccess());
    auto device = this->device({"--passcode", "old"});
    ASSERT_TRUE(device->command("hello"));
    ASSERT_TRUE(device->waitForType("helloAck"));
    ASSERT_TRUE(start("new").isSuccess());
    ASSERT_TRUE(device->command("command c1 systemAudioGetStatus"));
    ASSERT_TRUE(device->waitForType("error"));
    EXPECT_EQ(device->ofType("error")[0]["status"], "unauthorized");
    EXPECT_TRUE(device->ofType("commandAck").empty());
    // Canonically equivalent spellings of the new passcode are the same passcode.
    ASSERT_TRUE(start("caf\u00e9").isSuccess());
    ASSERT_TRUE(device->command("hello cafe\u0301"));
    ASSERT_TRUE(device->waitForType("helloAck", 2));
}

TEST_F(SafetyFixture, aDeviceWhoseSocketClosedIsRemovedAfterItsIcmpErrorAndGetsNothingMore)
{
    ASSERT_TRUE(start().isSuccess());
    auto staying = device();
    auto leaving = device();
    for (auto* d : {staying.get(), leaving.get()}) {
        ASSERT_TRUE(d->command("hello"));
        ASSERT_TRUE(d->waitForType("helloAck"));
    }
    ASSERT_EQ(registered(), 2);
    ASSERT_TRUE(leaving->command("close"));

    // The first status after the close goes to a port nobody holds; the kernel's answer to it
    // is the flow's receive error, which removes the device.
    ASSERT_TRUE(call("updateActiveCues", Value::parse(R"({"cues":[],"status":"No cues running"})")).isSuccess());
    ASSERT_TRUE(vtest::pumpUntil([&] { return registered() == 1; }));
    EXPECT_TRUE(logs.contains(QStringLiteral("Vantorel: Remote UDP receive error: Connection refused")));
    EXPECT_EQ(flows(), 1);
    logs.clear();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(call("updateMixerStatus", Value::object()).isSuccess());
    ASSERT_TRUE(staying->waitForType("mixerStatus", 3));
    EXPECT_EQ(registered(), 1);
    EXPECT_FALSE(logs.containsPrefix(QStringLiteral("Vantorel: Remote UDP reply failed")));
    EXPECT_FALSE(logs.containsPrefix(QStringLiteral("Vantorel: Remote UDP receive error")));
}

TEST_F(SafetyFixture, flowsStayBoundedUnderAFloodOfSourcePortsAndHandshakesKeepTheirPlace)
{
    limits.handshakeTimeoutMs = 30'000;
    limits.sweepIntervalMs = 50;
    // The bound of the whole service, from one address: the per-address bound is its own test.
    limits.maximumFlowsPerAddress = 1'000'000;
    service().setLimits(limits);
    ASSERT_TRUE(start().isSuccess());
    auto known = device({"--bind", "127.0.0.2"});
    ASSERT_TRUE(known->command("hello"));
    ASSERT_TRUE(known->waitForType("helloAck"));

    std::vector<int> flood;
    int largest = 0;
    for (int i = 0; i < 10'000; ++i) {
        flood.push_back(openSocket("127.0.0.1"));
        sendTo(flood.back(), port, R"({"type":"knock"})");
        // Pauses keep the flood within what the kernel queues for the listener; datagrams it
        // drops would only make the flood smaller.
        if (i % 100 == 99) {
            vtest::pumpFor(2);
            largest = std::max(largest, flows());
        }
    }
    // The last stranger has been answered, so everything before it has been read.
    ASSERT_TRUE(vtest::pumpUntil(
        [&] {
            if (drain(flood.back()) > 0)
                return true;
            sendTo(flood.back(), port, R"({"type":"knock"})");
            vtest::pumpFor(20);
            return false;
        },
        20'000));
    largest = std::max(largest, flows());
    EXPECT_LE(largest, 1024);
    EXPECT_EQ(flows(), 1024);
    EXPECT_EQ(registered(), 1);

    // The device that completed its handshake was never the one to make room.
    ASSERT_TRUE(call("updateActiveCues", Value::parse(R"({"cues":[],"status":"No cues running"})")).isSuccess());
    ASSERT_TRUE(known->waitForType("activeCues"));
    auto late = device({"--bind", "127.0.0.3"});
    ASSERT_TRUE(late->command("hello"));
    ASSERT_TRUE(late->waitForType("helloAck"));

    // Strangers that never say hello are gone after the handshake deadline.
    clock += 30'000;
    ASSERT_TRUE(vtest::pumpUntil([&] { return flows() == 2; }));
    EXPECT_EQ(registered(), 2);
    for (int fd : flood)
        ::close(fd);
}

// The handshake sweep runs only while some device has not finished its handshake: not while
// the service just listens, not for registered devices alone, and again for each new stranger,
// who is still dropped after the deadline.
TEST_F(SafetyFixture, theHandshakeSweepRunsOnlyWhileAHandshakeIsPending)
{
    limits.handshakeTimeoutMs = 10'000;
    limits.sweepIntervalMs = 20;
    service().setLimits(limits);
    ASSERT_TRUE(start().isSuccess());
    const auto sweeping = [this] { return service().onQueue([](RemoteDiscoveryEngine& e) { return e.sweeping(); }); };
    vtest::pumpFor(60);
    EXPECT_FALSE(sweeping());

    // A device that says hello leaves nothing to sweep once its handshake is done.
    auto known = device();
    ASSERT_TRUE(known->command("hello"));
    ASSERT_TRUE(known->waitForType("helloAck"));
    ASSERT_TRUE(vtest::pumpUntil([&] { return !sweeping(); }));
    EXPECT_EQ(registered(), 1);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int stranger = openSocket("127.0.0.1");
        sendTo(stranger, port, R"({"type":"knock"})");
        ASSERT_TRUE(vtest::pumpUntil([&] { return flows() == 2; }));
        EXPECT_TRUE(sweeping());
        vtest::pumpFor(60);
        EXPECT_EQ(flows(), 2);  // before the deadline it stays
        clock += 10'000;
        ASSERT_TRUE(vtest::pumpUntil([&] { return flows() == 1; }));
        ASSERT_TRUE(vtest::pumpUntil([&] { return !sweeping(); }));
        EXPECT_EQ(registered(), 1);
        ::close(stranger);
    }
}

TEST_F(SafetyFixture, anOversizedStatusIsLoggedOnceAndKeepsTheDevices)
{
    ASSERT_TRUE(start().isSuccess());
    auto device = this->device();
    ASSERT_TRUE(device->command("hello"));
    ASSERT_TRUE(device->waitForType("helloAck"));
    Value huge = Value::object();
    huge["message"] = std::string(70'000, 'm');
    ASSERT_TRUE(call("updateMixerStatus", huge).isSuccess());
    ASSERT_TRUE(call("updateMixerStatus", huge).isSuccess());
    ASSERT_TRUE(call("updateMixerStatus", Value{{"message", "Connected"}}).isSuccess());
    ASSERT_TRUE(device->waitForType("mixerStatus"));
    EXPECT_EQ(device->ofType("mixerStatus").size(), 1u);
    EXPECT_EQ(device->ofType("mixerStatus")[0]["message"], "Connected");
    EXPECT_EQ(logs.lines().filter(QStringLiteral("too large for one datagram")).size(), 1);
    EXPECT_EQ(registered(), 1);
}
