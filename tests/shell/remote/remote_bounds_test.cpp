// The remote service under load from outside, through the real service on loopback: TCP
// connections, flows and status bytes per address, IPv6, commands that must not crowd out the
// operator, and what outside text can do to the log.
#include "shell/qlab/qlab_direct_bridge.h"
#include "shell/remote/bonjour_advertiser.h"
#include "shell/remote/remote_command_dispatcher.h"
#include "shell/remote/remote_command_gate.h"
#include "shell/remote/remote_discovery_engine.h"
#include "shell/remote/remote_service_fixture.h"
#include "shell/remote/remote_system_audio.h"

#include <QFile>
#include <QScopeGuard>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <semaphore>

using namespace vantorel;
using channels::Value;
using shell::RemoteDiscoveryEngine;

namespace {

struct BoundsFixture : vtest::RemoteServiceFixture {
    BoundsFixture()
    {
        service().onQueue([this](RemoteDiscoveryEngine& e) { e.nowMs = [this] { return clock.load(); }; });
    }
    int tcpConnections()
    {
        return service().onQueue([](RemoteDiscoveryEngine& e) { return e.tcpConnectionCount(); });
    }
    std::atomic<std::int64_t> clock{1'000'000};
};

// A UDP socket on a loopback address of either family, talking to the service's port.
struct RawUdp {
    explicit RawUdp(const char* address, quint16 port)
    {
        v6 = std::string(address).find(':') != std::string::npos;
        fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_storage local{}, peer{};
        if (v6) {
            auto& l = reinterpret_cast<sockaddr_in6&>(local);
            l.sin6_family = AF_INET6;
            ::inet_pton(AF_INET6, address, &l.sin6_addr);
            auto& p = reinterpret_cast<sockaddr_in6&>(peer);
            p.sin6_family = AF_INET6;
            p.sin6_port = htons(port);
            p.sin6_addr = in6addr_loopback;
        } else {
            auto& l = reinterpret_cast<sockaddr_in&>(local);
            l.sin_family = AF_INET;
            ::inet_pton(AF_INET, address, &l.sin_addr);
            auto& p = reinterpret_cast<sockaddr_in&>(peer);
            p.sin_family = AF_INET;
            p.sin_port = htons(port);
            p.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        const socklen_t length = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), length);
        ::connect(fd, reinterpret_cast<sockaddr*>(&peer), length);
    }
    ~RawUdp() { ::close(fd); }
    void send(const std::string& text) const { ::send(fd, text.data(), text.size(), 0); }
    std::vector<Value> receive()
    {
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) >= 0)
            got.push_back(Value::parse(std::string(buffer, static_cast<size_t>(n)), nullptr, false));
        return got;
    }
    std::vector<Value> ofType(const std::string& type)
    {
        std::vector<Value> out;
        for (const Value& m : receive())
            if (m.is_object() && m.value("type", "") == type)
                out.push_back(m);
        return out;
    }
    int fd;
    bool v6 = false;
    std::vector<Value> got;
};

// A non-blocking TCP connection to the service's test port; -1 when it could not be opened.
int openTcp(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// Whether the service closed the connection (end of stream or reset), reading what came first.
bool closedByService(int fd, std::string* received = nullptr)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return true;
        if (n < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
        if (received)
            received->append(buffer, static_cast<size_t>(n));
    }
}

// AddressSanitizer keeps freed memory in quarantine and adds its shadow: resident size says
// nothing about the code there, only the connection count is checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryIsMeaningful = false;
#else
constexpr bool kMemoryIsMeaningful = true;
#endif
#else
constexpr bool kMemoryIsMeaningful = true;
#endif

qint64 residentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

}  // namespace

// 2,000 connections sending up to 100 KB without a line feed once took gigabytes that stayed.
TEST_F(BoundsFixture, twoThousandTcpConnectionsStayBoundedInNumberAndMemoryAndGiveItBack)
{
    ASSERT_TRUE(start().isSuccess());
    vtest::pumpFor(50);
    const qint64 idle = residentKB();
    // Half of them hold a partial line under the limit, half send far more than a line may be.
    const std::string partial(1'000, 'x');
    const std::string unterminated(100'000, 'x');
    std::vector<int> connections;
    qint64 largest = idle;
    int most = 0;
    for (int i = 0; i < 2000; ++i) {
        const int fd = openTcp(port);
        if (fd < 0)
            continue;
        connections.push_back(fd);
        const std::string& sent = i % 2 ? unterminated : partial;
        ::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL);
        if (i % 50 == 49) {
            vtest::pumpFor(5);
            largest = std::max(largest, residentKB());
            most = std::max(most, tcpConnections());
        }
    }
    vtest::pumpFor(200);
    largest = std::max(largest, residentKB());
    most = std::max(most, tcpConnections());
    EXPECT_GT(connections.size(), 1900u);
    EXPECT_LE(most, 64);
    if (kMemoryIsMeaningful) {
        EXPECT_LT(largest - idle, 100 * 1024) << "idle " << idle << " KB, largest " << largest << " KB";
    }
    for (int fd : connections)
        ::close(fd);
    ASSERT_TRUE(vtest::pumpUntil([&] { return tcpConnections() == 0; }));
    vtest::pumpFor(100);
    if (kMemoryIsMeaningful) {
        EXPECT_LT(residentKB() - idle, 10 * 1024) << "idle " << idle << " KB, after " << residentKB() << " KB";
    }
}

TEST_F(BoundsFixture, tcpConnectionsCloseWhenIdleTheOldestIdleFirstAndAnswerAPingBeforeAHalfClose)
{
    limits.tcp.maximumConnections = 4;
    limits.tcp.idleTimeoutMs = 30'000;
    limits.tcp.sweepIntervalMs = 20;
    service().setLimits(limits);
    ASSERT_TRUE(start().isSuccess());
    std::vector<int> fds;
    for (int i = 0; i < 4; ++i) {
        fds.push_back(openTcp(port));
        ASSERT_TRUE(vtest::pumpUntil([&] { return tcpConnections() == i + 1; }));
        clock += 10;
    }
    // The first speaks last, so the second is the one idle longest when a fifth comes.
    ::send(fds[0], "{\"type\":\"ping\"}\n", 16, MSG_NOSIGNAL);
    ASSERT_TRUE(vtest::pumpUntil([&] {
        std::string got;
        closedByService(fds[0], &got);
        return !got.empty();
    }));
    fds.push_back(openTcp(port));
    ASSERT_TRUE(vtest::pumpUntil([&] { return closedByService(fds[1]); }));
    for (int i : {0, 2, 3, 4})
        EXPECT_FALSE(closedByService(fds[i])) << i;
    EXPECT_EQ(tcpConnections(), 4);

    // Idle for the limit: every one goes.
    clock += 30'000;
    ASSERT_TRUE(vtest::pumpUntil([&] { return tcpConnections() == 0; }));
    for (int fd : fds)
        ::close(fd);

    struct Row {
        const char* name;
        std::string sent;
        bool pong;
    };
    // A line longer than a connection test needs ends the connection before it is read whole.
    const std::string tooLong = "{\"type\":\"ping\",\"pad\":\"" + std::string(2'000, 'x') + "\"}\n";
    for (const Row& row : {Row{"a ping, then the half-close", "{\"type\":\"ping\"}\n", true},
                           Row{"a ping without its line feed", "{\"type\":\"ping\"}", false},
                           Row{"a ping padded beyond the line limit", tooLong, false}}) {
        SCOPED_TRACE(row.name);
        const int fd = openTcp(port);
        ::send(fd, row.sent.data(), row.sent.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        std::string got;
        ASSERT_TRUE(vtest::pumpUntil([&] { return closedByService(fd, &got); }));
        EXPECT_EQ(got, row.pong ? "{\"type\":\"pong\",\"status\":\"connected\",\"protocol\":1}\n" : "");
        ::close(fd);
    }
}

TEST_F(BoundsFixture, outsideTextInTheLogIsEscapedAndOneSourceGetsTwentyLinesASecond)
{
    ASSERT_TRUE(start().isSuccess());
    const int forger = openTcp(port);
    const std::string forged = R"({"type":"x\nVantorel: Remote handshake accepted from 6.6.6.6:1."})"
                               "\n";
    ::send(forger, forged.data(), forged.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(vtest::pumpUntil([&] { return logs.lines().filter(QStringLiteral("6.6.6.6")).size() > 0; }));
    const QStringList lines = logs.lines().filter(QStringLiteral("6.6.6.6"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(
        lines[0],
        QStringLiteral(
            "Vantorel: Received framed TCP message of type x\\nVantorel: Remote handshake accepted from 6.6.6.6:1.."));
    ::close(forger);
    // Its close is logged from the same address too: it must fall in this second, not the flood's.
    ASSERT_TRUE(
        vtest::pumpUntil([&] { return !logs.lines().filter(QStringLiteral("TCP client disconnected")).isEmpty(); }));

    // A flood of lines from one address: 20 in its second, then one summary once it is over.
    clock += 1'000;
    service().onQueue([](RemoteDiscoveryEngine& e) { e.logLimiter().flush(); });
    logs.clear();
    const int flooder = openTcp(port);
    std::string pings;
    for (int i = 0; i < 200; ++i)
        pings += "{\"type\":\"flood\"}\n";
    // The pong comes after every line before it was handled: the whole flood is in this second.
    pings += "{\"type\":\"ping\"}\n";
    ::send(flooder, pings.data(), pings.size(), MSG_NOSIGNAL);
    std::string answered;
    ASSERT_TRUE(vtest::pumpUntil([&] {
        closedByService(flooder, &answered);
        return answered.find("pong") != std::string::npos;
    }));
    clock += 1'000;
    service().onQueue([](RemoteDiscoveryEngine& e) { e.logLimiter().flush(); });
    QStringList written = logs.lines();
    written.removeIf([](const QString& line) { return line.contains(QLatin1String("left out")); });
    EXPECT_EQ(written.size(), 20) << written.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logs.lines().filter(QStringLiteral("more log lines from 127.0.0.1 were left out")).size(), 1);
    ::close(flooder);
}

TEST_F(BoundsFixture, oneAddressRegistersEightFlowsAndIPv6DevicesAreServedBesideIPv4)
{
    ASSERT_TRUE(start().isSuccess());
    std::vector<std::unique_ptr<RawUdp>> sockets;
    for (int i = 0; i < 9; ++i) {
        sockets.push_back(std::make_unique<RawUdp>("127.0.0.1", port));
        sockets.back()->send(R"({"type":"hello"})");
        vtest::pumpFor(5);
    }
    ASSERT_TRUE(vtest::pumpUntil([&] { return registered() == 8; }));
    vtest::pumpFor(100);
    int acknowledged = 0;
    for (auto& s : sockets)
        acknowledged += static_cast<int>(s->ofType("helloAck").size());
    EXPECT_EQ(acknowledged, 8);
    EXPECT_EQ(registered(), 8);

    // Another address has its own eight, on either family.
    for (const char* address : {"127.0.0.2", "::1"}) {
        SCOPED_TRACE(address);
        RawUdp other(address, port);
        other.send(R"({"type":"hello"})");
        ASSERT_TRUE(vtest::pumpUntil([&] { return !other.ofType("helloAck").empty(); }));
        other.send(R"({"type":"command","commandID":"v","action":"systemAudioGetStatus"})");
        ASSERT_TRUE(vtest::pumpUntil([&] { return !other.ofType("commandAck").empty(); }));
        EXPECT_EQ(other.ofType("commandAck")[0]["status"], "success");
    }
}

TEST_F(BoundsFixture, theStatusStreamToOneAddressKeepsToItsBytesPerSecondAndCatchesUpWithTheLatest)
{
    limits.statusBytesPerSecondPerAddress = 3'000;
    limits.owedStatusRetryMs = 10;
    service().setLimits(limits);
    ASSERT_TRUE(start().isSuccess());
    std::vector<std::unique_ptr<RawUdp>> devices;
    for (int i = 0; i < 8; ++i) {
        devices.push_back(std::make_unique<RawUdp>("127.0.0.1", port));
        devices.back()->send(R"({"type":"hello"})");
    }
    ASSERT_TRUE(vtest::pumpUntil([&] { return registered() == 8; }));
    vtest::pumpFor(50);
    Value status{{"message", std::string(900, 'a')}};
    ASSERT_TRUE(call("updateMixerStatus", status).isSuccess());
    status["message"] = std::string(900, 'b');
    ASSERT_TRUE(call("updateMixerStatus", status).isSuccess());
    vtest::pumpFor(100);
    const auto count = [&] {
        int n = 0;
        for (auto& d : devices)
            n += static_cast<int>(d->ofType("mixerStatus").size());
        return n;
    };
    // About 1 KB each: two fit the address's second, the rest wait.
    EXPECT_EQ(count(), 2);
    const auto allHaveTheLatest = [&] {
        return std::all_of(devices.begin(), devices.end(), [](auto& d) {
            const auto got = d->ofType("mixerStatus");
            return !got.empty() && got.back()["message"].template get<std::string>()[0] == 'b';
        });
    };
    std::vector<int> perSecond;
    for (int second = 0; second < 10 && !allHaveTheLatest(); ++second) {
        const int before = count();
        clock += 1'000;
        vtest::pumpFor(60);
        perSecond.push_back(count() - before);
    }
    // Whoever waited got the latest, not the one it missed, and no second carried more than two.
    EXPECT_TRUE(allHaveTheLatest());
    for (const int sent : perSecond)
        EXPECT_LE(sent, 2) << testing::PrintToString(perSecond);
}

namespace {
// The computer's audio as a test holds it: every operation waits until released.
struct HeldAudio : shell::RemoteSystemAudio {
    std::counting_semaphore<1000> go{0};
    std::atomic<int> calls{0};
    bool hold = true;
    void setOutputVolume(float) override { wait(); }
    Value audioStatus() override
    {
        wait();
        return Value{{"volume", 0.5}};
    }
    void wait()
    {
        ++calls;
        if (hold)
            go.acquire();
    }
};
}  // namespace

TEST_F(BoundsFixture, deviceCommandsAreAdmittedAFewAtATimeAndTwentyASecondTheRestAreBusyAtOnce)
{
    ASSERT_TRUE(start().isSuccess());
    struct Row {
        const char* name;
        bool audioHangs;
        int answered;  // with "Command completed."
        int busy;
    };
    for (const Row& row : {Row{"the audio hangs: four wait, the rest are busy", true, 4, 21},
                           Row{"the audio answers: twenty in the second", false, 20, 5}}) {
        SCOPED_TRACE(row.name);
        auto audio = std::make_shared<HeldAudio>();
        audio->hold = row.audioHangs;
        // Released however the row ends, so a failing row never leaves the audio queue stuck.
        const auto release = qScopeGuard([&] { audio->go.release(100); });
        service().setSystemAudio(audio);
        RawUdp device("127.0.0.1", port);
        device.send(R"({"type":"hello"})");
        ASSERT_TRUE(vtest::pumpUntil([&] { return !device.ofType("helloAck").empty(); }));
        for (int i = 0; i < 25; ++i) {
            device.send(Value{{"type", "command"}, {"commandID", std::to_string(i)}, {"action", "systemAudioGetStatus"}}
                            .dump());
            // Each answer first, where one comes, so only the rate bounds the second row.
            if (!row.audioHangs)
                vtest::pumpUntil([&] { return device.ofType("commandAck").size() > static_cast<size_t>(i); }, 500);
        }
        const auto busyCount = [&] {
            int n = 0;
            for (const Value& ack : device.ofType("commandAck"))
                n += ack["message"] == shell::RemoteCommandDispatcher::kBusyMessage;
            return n;
        };
        ASSERT_TRUE(vtest::pumpUntil([&] { return busyCount() == row.busy; }));
        audio->go.release(100);
        ASSERT_TRUE(vtest::pumpUntil(
            [&] { return device.ofType("commandAck").size() == static_cast<size_t>(row.answered + row.busy); }));
        EXPECT_EQ(busyCount(), row.busy);
        EXPECT_EQ(audio->calls, row.answered);
        clock += 1'000;
        service().setSystemAudio(nullptr);
    }
}

TEST_F(BoundsFixture, aVolumeCommandIsAnsweredWhileQLabHangsAndQLabHoldsOneDeviceCommandAtATime)
{
    ASSERT_TRUE(start().isSuccess());
    std::binary_semaphore qlabGo{0};
    std::atomic<bool> qlabHeld{true};
    auto release = qScopeGuard([&] { qlabGo.release(); });
    // QLab not answering: the queue's current job never ends until released.
    delegate->qlabBridge->qlabQueue().post([&] {
        qlabGo.acquire();
        qlabHeld = false;
    });
    std::vector<std::unique_ptr<RawUdp>> devices;
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        devices.push_back(std::make_unique<RawUdp>(address, port));
        devices.back()->send(R"({"type":"hello"})");
    }
    ASSERT_TRUE(vtest::pumpUntil([&] { return registered() == 3; }));
    for (auto& d : devices)
        for (int i = 0; i < 4; ++i)
            d->send(Value{
                {"type", "command"},
                {"commandID", "q" + std::to_string(i)},
                {"action", "goToCue"},
                {"workspaceID", "W"},
                {"cue",
                 "1"}}.dump());
    // Twelve admitted, one of them on the QLab queue: the console's next call waits behind it alone.
    ASSERT_TRUE(vtest::pumpUntil([&] { return service().qlabCommandsWaiting() == 11; }));

    // Each of those devices has its four open; a fourth device asks for the volume.
    RawUdp volume("127.0.0.5", port);
    volume.send(R"({"type":"hello"})");
    volume.send(R"({"type":"command","commandID":"vol","action":"systemAudioSetVolume","volume":0.25})");
    ASSERT_TRUE(vtest::pumpUntil([&] { return !volume.ofType("commandAck").empty(); }));
    EXPECT_TRUE(qlabHeld);
    const auto acks = volume.ofType("commandAck");
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0]["status"], "success");
    EXPECT_EQ(audio->writes, std::vector<float>{0.25f});
    release.dismiss();
    qlabGo.release();
    ASSERT_TRUE(vtest::pumpUntil([&] { return service().qlabCommandsWaiting() == 0; }, 10'000));
}

TEST_F(BoundsFixture, theWrongPasscodeBackOffOfAnAddressSparesItsRegisteredDevice)
{
    ASSERT_TRUE(start("1234").isSuccess());
    RawUdp device("127.0.0.1", port);
    device.send(R"({"type":"hello","passcode":"1234"})");
    ASSERT_TRUE(vtest::pumpUntil([&] { return !device.ofType("helloAck").empty(); }));
    RawUdp guesser("127.0.0.1", port);
    for (int i = 0; i < 8; ++i)
        guesser.send(R"({"type":"hello","passcode":"0000"})");
    ASSERT_TRUE(vtest::pumpUntil([&] { return guesser.ofType("error").size() == 8; }));
    ASSERT_TRUE(logs.containsPrefix(QStringLiteral("Vantorel: Too many wrong network passcodes from 127.0.0.1")));

    device.send(R"({"type":"command","passcode":"1234","commandID":"c","action":"systemAudioGetStatus"})");
    ASSERT_TRUE(vtest::pumpUntil([&] { return !device.ofType("commandAck").empty(); }));
    EXPECT_EQ(device.ofType("commandAck")[0]["status"], "success");
    EXPECT_TRUE(device.ofType("error").empty());
    EXPECT_EQ(registered(), 1);
}

// A show or computer name cut at a byte limit inside a character made the TXT record and the
// service name invalid UTF-8.
TEST(BonjourNames, longNamesAreCutAtTheStartOfACharacter)
{
    struct Row {
        const char* name;
        QString text;
        qsizetype limit;
        QString kept;
    };
    const QString e = QStringLiteral("e\u0301");  // e and a combining accent: one character
    const Row rows[] = {
        {"fits", QStringLiteral("Evening"), 63, QStringLiteral("Evening")},
        {"plain letters", QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
        {"a two-byte letter across the limit", QStringLiteral("ab\u00e9"), 3, QStringLiteral("ab")},
        {"a four-byte character across the limit", QStringLiteral("a\U0001F3ADb"), 4, QStringLiteral("a")},
        {"a letter with its accent is kept whole or left out", QStringLiteral("ab") + e, 4, QStringLiteral("ab")},
        {"the whole letter fits", QStringLiteral("ab") + e, 5, QStringLiteral("ab") + e},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray cut = shell::BonjourAdvertiser::cutUtf8(row.text, row.limit);
        EXPECT_LE(cut.size(), row.limit);
        EXPECT_EQ(QString::fromUtf8(cut), row.kept);
    }
}

// A device with a backlog held another device's single command behind all of it.
TEST(RemoteCommandGate, devicesTakeTurnsAndOneJobIsOnTheQueueAtATime)
{
    struct Row {
        const char* name;
        std::vector<std::pair<quint64, std::string>> submitted;  // (device, job), in arrival order
        std::vector<std::string> ran;
    };
    const Row rows[] = {
        {"one device", {{1, "a1"}, {1, "a2"}, {1, "a3"}}, {"a1", "a2", "a3"}},
        // a1 runs while the rest arrive: b1 waits behind one of a's backlog, not all of it.
        {"a backlog and a late single command",
         {{1, "a1"}, {1, "a2"}, {1, "a3"}, {1, "a4"}, {2, "b1"}},
         {"a1", "a2", "b1", "a3", "a4"}},
        {"three devices", {{1, "a1"}, {1, "a2"}, {2, "b1"}, {2, "b2"}, {3, "c1"}}, {"a1", "a2", "b1", "c1", "b2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::function<void()>> queue;  // posted, not yet run
        auto gate
            = shell::RemoteCommandGate::create([&](std::function<void()> job) { queue.push_back(std::move(job)); });
        std::vector<std::string> ran;
        for (const auto& [device, name] : row.submitted)
            gate->submit(device, [&ran, name = name](std::function<void()> done) {
                ran.push_back(name);
                done();
            });
        while (!queue.empty()) {
            EXPECT_EQ(queue.size(), 1u);
            auto job = std::move(queue.front());
            queue.erase(queue.begin());
            job();
        }
        EXPECT_EQ(ran, row.ran);
    }
}
