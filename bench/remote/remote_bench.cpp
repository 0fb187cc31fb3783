// The remote-device service on loopback: a device's fader command to the mixer's fader datagram,
// the CPU cost of status fan-out to 100 devices, a 90,000-byte layout transfer against its
// pacing floor, and the operator's own QLab press, quiet and during a 10 s flood of device
// commands (the budget: within 200 ms, a press an operator does not feel waiting).
#include "channels/log.h"
#include "channels/messenger.h"
#include "common/percentiles.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/mixer/mixer_fader_definition.h"
#include "console/mixer/mixer_models.h"
#include "console/platform/file_picker.h"
#include "console/platform/in_memory_settings_store.h"
#include "console/platform/secure_store.h"
#include "console/qlab/qlab_control.h"
#include "console/remote/remote_publisher.h"
#include "console/wiring/console_parts.h"
#include "osc/osc_codec.h"
#include "shell/app_delegate.h"
#include "shell/qlab/qlab_direct_bridge.h"
#include "shell/qlab/qlab_osc_connection.h"
#include "shell/remote/remote_discovery_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantorel;
using channels::Value;
using Clock = std::chrono::steady_clock;

namespace {

// Binding to port 0 lets the kernel pick a free UDP port, and the TCP listen then checks that the
// same number is free there too. Both sockets close on return, so the number is found but not
// reserved. If TCP refuses it, the result is 0.
quint16 freePort()
{
    QUdpSocket udp;
    udp.bind(QHostAddress::AnyIPv4, 0);
    const quint16 port = udp.localPort();
    QTcpServer tcp;
    return tcp.listen(QHostAddress::Any, port) ? port : 0;
}

// A raw non-blocking UDP socket on loopback, sending to one port.
struct Socket {
    // `from`: the loopback address to send from (127.0.0.1 by default).
    explicit Socket(quint16 to, quint32 from = INADDR_LOOPBACK)
    {
        // Non-blocking, so receive() returns at once when nothing has arrived. The callers poll it
        // from inside pumpUntil, on the thread whose event loop the console needs, and a blocking
        // read there would stall the work being waited for.
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // `from` is in host byte order, so 0x7F000201 means 127.0.2.1. The port stays 0 and the
        // kernel chooses one, which gives sockets that share an address different source ports.
        local.sin_addr.s_addr = htonl(from);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        peer.sin_family = AF_INET;
        peer.sin_port = htons(to);
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    // Each Socket owns its descriptor. Hand it on by pointer or reference, as device() does,
    // because a copy would close the same descriptor a second time.
    ~Socket() { ::close(fd); }
    void send(const QByteArray& bytes) const
    {
        ::sendto(fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&peer),
                 sizeof peer);
    }
    std::optional<QByteArray> receive() const
    {
        // Larger than the biggest UDP payload over IPv4 (65,507 bytes), so no datagram is cut
        // short.
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // An empty queue and a real socket error both end up here as nullopt. A zero-length
        // datagram does not: it comes back as an empty QByteArray, so drain() carries on past it.
        if (n < 0)
            return std::nullopt;
        return QByteArray(buffer, static_cast<qsizetype>(n));
    }
    void drain() const
    {
        while (receive()) { }
    }
    int fd;
    sockaddr_in peer{};
};

// Runs the event loop until `done` or the time is up.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock and before any event is processed, so one that
    // already holds returns at once. A condition that is always false turns the call into a plain
    // wait that keeps the event loop running. The loop spins rather than sleeps, which is why
    // statusCpuShare waits in another way.
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The X Air stand-in, the real shell and a console controller on one messenger, advertising.
struct Rig {
    QTemporaryDir dir;
    QProcess standIn;
    QProcess qlab;
    quint16 mixerPort = 0;
    quint16 port = 0;
    // Declared before the delegate and the home state, which are both given this messenger, so it
    // is destroyed after them.
    channels::Messenger messenger;
    std::unique_ptr<shell::AppDelegate> delegate;
    std::unique_ptr<console::VantorelHomeState> home;

    bool start()
    {
        standIn.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        standIn.start(QStringLiteral(VANTOREL_BINARY_DIR "/bin/xair-standin"),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--subscription-ms"),
                       QStringLiteral("3600000")});
        if (!standIn.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        // A partial line is not enough: canReadLine() turns true once the newline is there. After
        // about five seconds the loop gives up, and the check on the line's prefix below fails the
        // start.
        while (!standIn.canReadLine() && t.elapsed() < 5000)
            standIn.waitForReadyRead(50);
        const QByteArray ready = standIn.readLine().trimmed();
        if (!ready.startsWith("ready "))
            return false;
        mixerPort = static_cast<quint16>(ready.mid(6).toUInt());
        port = freePort();

        qlab.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // Without QLab's duplicate filter: the benches repeat one press many times a second.
        qlab.start(QStringLiteral(VANTOREL_BINARY_DIR "/bin/qlab-standin"),
                   {QStringLiteral("--show"), QStringLiteral(VANTOREL_SOURCE_DIR "/tools/qlab-standin/demo-show.json"),
                    QStringLiteral("--osc-port"), QStringLiteral("0"), QStringLiteral("--duplicate-interval"),
                    QStringLiteral("0"), QStringLiteral("--update-repeat"), QStringLiteral("0")});
        if (!qlab.waitForStarted(5000))
            return false;
        t.restart();
        while (!qlab.canReadLine() && t.elapsed() < 5000)
            qlab.waitForReadyRead(50);
        // The port is taken from the capture group: "ready tcp=53000" gives 53000. An empty or
        // different line does not match and fails the start.
        const auto qlabReady
            = QRegularExpression(QStringLiteral("^ready tcp=(\\d+)")).match(QString::fromUtf8(qlab.readLine()));
        if (!qlabReady.hasMatch())
            return false;
        const int qlabPort = qlabReady.captured(1).toInt();

        // The shell side comes first: its channels are registered on the messenger before the
        // console controller is built, so the console has something to talk to when initState
        // runs.
        delegate = std::make_unique<shell::AppDelegate>();
        shell::QLabOscTiming timing;
        timing.duplicateWindow = std::chrono::milliseconds(0);
        delegate->qlabBridge->setOscTiming(timing);
        delegate->registerQLabDirectChannel(&messenger);
        delegate->registerRemoteDiscoveryChannel(&messenger);
        shell::RemoteDiscoveryLimits limits;
        limits.bonjourEnabled = false;
        // The fader path is measured one command after another, far above a device's 20 a second.
        limits.commandsPerSecondPerDevice = 1'000'000;
        delegate->remoteDiscovery->setLimits(limits);

        console::PlatformServices services;
        auto settings = std::make_shared<console::InMemorySettingsStore>();
        settings->setString("mixer_model", "behringerXr18");
        settings->setString("mixer_host", "127.0.0.1");
        settings->setInt("mixer_port", mixerPort);
        settings->setString("mixer_faders", console::encodeMixerFaders({fader()}));
        settings->setInt("network_remote_port", port);
        settings->setInt("qlab_port", qlabPort);
        services.settings = settings;
        services.secureStore = std::make_shared<console::InMemorySecureStore>();
        services.filePicker = std::make_shared<console::ScriptedFilePicker>();
        services.directories = {dir.path() + QStringLiteral("/support"), dir.path() + QStringLiteral("/documents")};
        home = std::make_unique<console::VantorelHomeState>(messenger, services);
        console::createParts(*home);
        home->setMounted(true);
        home->initState();
        // Start-up finishes through the event loop, so it has to be pumped here. Both conditions
        // must hold: the fader benchmark needs a mixer that is already connected. The limit is ten
        // seconds instead of the default five.
        if (!pumpUntil([&] { return home->initialised() && home->mixer->mixerConnected; }, 10000))
            return false;
        QCoro::waitFor(home->qlab->configureQLabConnection());
        home->markLayoutActive();
        QCoro::waitFor(home->remote->_updateMacBonjourAdvertisement());
        return true;
    }

    static console::MixerFaderDefinition fader()
    {
        // Looks the fader up in the model's own list, so its fields are those the console uses. If
        // the id is not in the list, a default-constructed definition is returned.
        for (const auto& f : console::availableMixerFaders(console::MixerModel::behringerXr18))
            if (f.id == QLatin1String("input_1"))
                return f;
        return {};
    }

    // A device that said hello and has had its layout and status.
    std::unique_ptr<Socket> device(quint32 from = INADDR_LOOPBACK)
    {
        auto socket = std::make_unique<Socket>(port, from);
        socket->send(R"({"type":"hello"})");
        // The predicate itself consumes the first reply. The next 20 ms let the rest of the
        // greeting arrive, and drain() throws it away so that a benchmark starts with an empty
        // queue. A missing reply is not reported: the socket is returned after the timeout all the
        // same.
        pumpUntil([&] { return socket->receive().has_value(); });
        pumpUntil([] { return false; }, 20);
        socket->drain();
        return socket;
    }

    // Makes the call from the console's end of the channel, so it reaches the shell as the
    // console's own publications do. waitFor runs the event loop until the answer is in, so events
    // for other parts are handled during the call.
    Value call(const std::string& method, Value arguments)
    {
        channels::MethodChannel console(messenger, channels::End::Console, "vantorel/remote_discovery");
        return QCoro::waitFor(console.invokeMethod(method, std::move(arguments))).value();
    }

    ~Rig()
    {
        home.reset();
        delegate.reset();
        standIn.kill();
        standIn.waitForFinished(2000);
        qlab.kill();
        qlab.waitForFinished(2000);
    }
};

// Set by main just before the benchmarks run and cleared after them. The benchmarks use it without
// a check, so they can run only between those two points.
Rig* rig = nullptr;

// A device's mixerSetFader datagram until the stand-in pushes the fader change to another client.
void BM_RemoteFaderToMixer(benchmark::State& state)
{
    auto device = rig->device();
    Socket watcher(rig->mixerPort);
    watcher.send(vantorel::osc::OscCodec::encode("/xremote"));
    pumpUntil([] { return false; }, 100);
    watcher.drain();
    std::vector<double> samples;
    int n = 0;
    for (auto _ : state) {
        // Steps through 0.00 to 0.99 and starts again, so neighbouring commands carry different
        // values. The first one has value 0.00 and id "b1", the hundredth 0.99 and "b100", the
        // next 0.00 and "b101".
        const double value = (n++ % 100) / 100.0;
        const QByteArray command = QByteArray::fromStdString(Value{
            {"type", "command"},
            {"commandID", "b" + std::to_string(n)},
            {"action", "mixerSetFader"},
            {"id", "input_1"},
            {"value", value}}.dump());
        // The command has already been serialised, so building the JSON is not part of the sample.
        const auto start = Clock::now();
        device->send(command);
        bool seen = false;
        // Other messages from the mixer are read and dropped. The match is by address alone, so
        // each round must take its own push off the queue before the next command goes out.
        pumpUntil([&] {
            while (auto datagram = watcher.receive()) {
                const auto message = vantorel::osc::OscCodec::decode(*datagram);
                if (message.address == "/ch/01/mix/fader")
                    seen = true;
            }
            return seen;
        });
        const std::chrono::duration<double> took = Clock::now() - start;
        if (!seen) {
            state.SkipWithError("the fader datagram never arrived");
            return;
        }
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
        // The acknowledgement and status that follow are not part of the path measured.
        pumpUntil([] { return false; }, 2);
        device->drain();
    }
    vantorel::bench::reportPercentiles(state, std::move(samples));
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A 91-fader mixer status as the console publishes it while the mixer is connected.
Value mixerStatus91()
{
    Value status = Value::object();
    status["connected"] = true;
    status["connecting"] = false;
    status["message"] = "Connected to Behringer XR18";
    status["endpoint"] = "Behringer XR18  \u2022  127.0.0.1";
    Value faders = Value::array();
    Value values = Value::object();
    Value meters = Value::object();
    Value muted = Value::object();
    Value linked = Value::object();
    // One real definition serves as the template and only its id is replaced, giving fader_0 to
    // fader_90. Values, meters, mutes and links are keyed by the same ids, so a change to the id
    // format has to go through all of them.
    const Value base = Rig::fader().toJson();
    for (int i = 0; i < 91; ++i) {
        Value f = base;
        const std::string id = "fader_" + std::to_string(i);
        f["id"] = id;
        faders.push_back(f);
        values[id] = 0.75;
        meters[id] = 0.31;
        muted[id] = false;
        linked[id] = false;
    }
    status["faders"] = faders;
    status["values"] = values;
    status["meters"] = meters;
    status["muted"] = muted;
    status["linked"] = linked;
    return status;
}

// Ten seconds of show: the status every 250 ms; the CPU share of one core.
double statusCpuShare(benchmark::State& state, const Value& status)
{
    // CPU time is taken before and after the whole run and divided by the wall time: 2 CPU seconds
    // over 10 s gives 20. Because all threads count, the result can exceed 100.
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    const int ticks = 40;
    for (int tick = 0; tick < ticks; ++tick) {
        rig->call("updateMixerStatus", status);
        // Each deadline is counted from the common start, not from the previous tick, so small
        // delays do not add up: the first is at 250 ms and the fortieth at 10,000 ms.
        const auto due = start + std::chrono::milliseconds(250 * (tick + 1));
        // Sleep in the event loop, so only the work itself costs CPU.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        // A tick that overran its deadline skips the wait, and the next status goes out at once
        // until the schedule is caught up.
        if (left > 0) {
            QEventLoop loop;
            QTimer::singleShot(static_cast<int>(left), &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    const std::chrono::duration<double> wall = Clock::now() - start;
    // Reported here on behalf of both status benchmarks, which are registered with manual time and
    // do not set it themselves.
    state.SetIterationTime(wall.count());
    return 100.0 * (cpuSeconds() - cpuBefore) / wall.count();
}

// No device registered: what the publications cost the shell while nobody listens.
void BM_StatusNoDevices(benchmark::State& state)
{
    const Value status = mixerStatus91();
    for (auto _ : state)
        state.counters["cpu_share_percent"] = statusCpuShare(state, status);
}

// 100 registered devices and a 91-fader mixer status every 250 ms: the CPU share of one core.
void BM_StatusFanOut(benchmark::State& state)
{
    std::vector<std::unique_ptr<Socket>> devices;
    devices.reserve(100);
    for (int i = 0; i < 100; ++i)
        devices.push_back(rig->device(0x7F000200u + static_cast<quint32>(i + 1)));  // one per address
    const Value status = mixerStatus91();
    // An estimate made by adding the length of a bare type object to that of the status; no
    // datagram is captured to measure it.
    state.counters["datagram_bytes"]
        = static_cast<double>(Value{{"type", "mixerStatus"}}.dump().size() + status.dump().size());

    for (auto _ : state)
        state.counters["cpu_share_percent"] = statusCpuShare(state, status);
    // Read after the run and through the service's queue. A figure below 100 means that devices
    // dropped out and that the CPU share stands for a smaller fan-out.
    const int stillRegistered
        = rig->delegate->remoteDiscovery->onQueue([](shell::RemoteDiscoveryEngine& e) { return e.registeredCount(); });
    state.counters["registered"] = stillRegistered;
    // Leaves no registrations behind, so that later benchmarks do not pay for sending to these 100
    // devices.
    rig->delegate->remoteDiscovery->onQueue([](shell::RemoteDiscoveryEngine& e) { e.forgetDevices(); });
}

// A 90,000-byte layout to one device: time from updateLayout to its end packet.
void BM_LayoutTransfer90k(benchmark::State& state)
{
    auto device = rig->device();
    Value layout = Value::object();
    layout["name"] = "Bench";
    layout["pad"] = "";
    // The empty pad is set first so that dump() measures everything around it. If that comes to 25
    // characters, 89,975 are filled in. An 'x' needs no escaping, so each one adds exactly one
    // byte.
    layout["pad"] = std::string(90'000 - layout.dump().size(), 'x');
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        rig->call("updateLayout", Value{{"layout", layout}});
        bool ended = false;
        int packets = 0;
        pumpUntil(
            [&] {
                // The console's own mixer status keeps arriving meanwhile; only layout packets count.
                while (auto datagram = device->receive()) {
                    // The pattern has no closing quote, so it matches every type that begins with
                    // "layout", the end packet included.
                    if (!datagram->contains("\"type\":\"layout"))
                        continue;
                    ++packets;
                    if (datagram->contains("\"layoutEnd\""))
                        ended = true;
                }
                return ended;
            },
            5000);
        const std::chrono::duration<double> took = Clock::now() - start;
        // The end packet alone is not enough: a lost or repeated packet changes the count and
        // would make the time meaningless. The 102 depends on the layout's size and the service's
        // packet size, and it appears again in the floor below, so the figures must change
        // together.
        if (!ended || packets != 102) {
            state.SkipWithError("the transfer did not arrive whole");
            return;
        }
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
    }
    vantorel::bench::reportPercentiles(state, samples);  // a copy: the median below reads them too
    // 102 packets at 5,000 µs each make 510,000 µs. A median of 520,200 µs would then be reported
    // as 2 percent over the floor.
    state.counters["floor_us"] = 102 * 5000.0;
    std::sort(samples.begin(), samples.end());
    // With ten samples this takes index 5, the upper of the two middle values.
    state.counters["median_over_floor_percent"] = 100.0 * (samples[samples.size() / 2] / (102 * 5000.0) - 1.0);
}

// The console's own QLab press (GO on cue 3 through vantorel/qlab_direct), one every 100 ms for
// 10 s: with range 0 quiet, with range 1 while 32 devices on 8 addresses send goToCue as fast as
// one thread can write them.
void BM_OperatorPress(benchmark::State& state)
{
    const bool flood = state.range(0) == 1;
    // Shared with the sender thread, as is the count of sent datagrams, hence the atomics. The
    // thread captures these locals by reference, so it must be joined before the function returns.
    std::atomic<bool> flooding{flood};
    std::atomic<long> sent{0};
    std::thread sender;
    if (flood) {
        sender = std::thread([&] {
            std::vector<int> fds;
            for (int i = 0; i < 32; ++i) {
                const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                sockaddr_in local{};
                local.sin_family = AF_INET;
                // 32 sockets over 8 addresses make four to an address, told apart by their source
                // ports: sockets 0, 8, 16 and 24 all send from 127.0.1.1.
                local.sin_addr.s_addr = htonl(0x7F000100u + static_cast<unsigned>(i % 8 + 1));  // 127.0.1.1-8
                ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
                fds.push_back(fd);
            }
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(rig->port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const std::string command = Value{
                {"type", "command"},
                {"commandID", "flood"},
                {"action", "goToCue"},
                {"workspaceID", "8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11"},
                {"cue", "1"}}.dump();
            char sink[65536];
            while (flooding) {
                for (int fd : fds) {
                    // The sockets do not block, so a full send buffer makes sendto fail at once
                    // and the loop moves on. What is counted is the datagrams the kernel accepted,
                    // not the attempts.
                    if (::sendto(fd, command.data(), command.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                                 sizeof to)
                        > 0)
                        ++sent;
                    // Takes off any replies so that they do not pile up in the receive buffers
                    // during the flood.
                    while (::recv(fd, sink, sizeof sink, 0) > 0) { }
                }
            }
            for (int fd : fds)
                ::close(fd);
        });
    }
    // The press goes straight to the shell's channel and not through the console's controller, so
    // the sample covers the channel, the bridge and the exchange with QLab.
    channels::MethodChannel qlab(rig->messenger, channels::End::Console, "vantorel/qlab_direct");
    const Value press{{"workspaceID", "8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11"}, {"cue", "3"}};
    std::vector<double> samples;
    int failed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto result = QCoro::waitFor(qlab.invokeMethod("goToCue", press));
        const std::chrono::duration<double> took = Clock::now() - start;
        // A failed press does not stop the run. Its time stays among the samples, so the
        // percentages have to be read together with failed_presses.
        failed += result.isSuccess() ? 0 : 1;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
        // The pause starts after the answer and lies outside the sample. 100 presses therefore
        // take 10 s plus the time of the presses themselves.
        pumpUntil([] { return false; }, 100);
    }
    // The flag has to be cleared before the join, or the sender would loop for ever. In the quiet
    // case no thread was started, so there is nothing to join.
    flooding = false;
    if (sender.joinable())
        sender.join();
    state.counters["within_200ms_percent"] = 100.0
        * static_cast<double>(std::count_if(samples.begin(), samples.end(), [](double us) { return us <= 200'000; }))
        / static_cast<double>(samples.size());
    state.counters["max_ms"] = *std::max_element(samples.begin(), samples.end()) / 1000.0;
    // Divided by the nominal ten seconds of pauses (100 times 100 ms): 500,000 datagrams give
    // 50,000 a second.
    state.counters["device_datagrams_per_s"] = static_cast<double>(sent.load()) / 10.0;
    state.counters["failed_presses"] = failed;
    // Hands the samples over, so it has to come after the counters above that read them.
    vantorel::bench::reportPercentiles(state, std::move(samples));
    rig->delegate->remoteDiscovery->onQueue([](shell::RemoteDiscoveryEngine& e) { e.forgetDevices(); });
}

BENCHMARK(BM_OperatorPress)->Arg(0)->Arg(1)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoteFaderToMixer)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
// One iteration is enough for the status benchmarks, since statusCpuShare spreads 40 publications
// over ten seconds within it.
BENCHMARK(BM_StatusNoDevices)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusFanOut)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutTransfer90k)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Lets the bench run without a display, while a platform chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Points Qt's standard locations at test directories, so that a run does not touch the user's
    // own files. It is set before anything asks for a path.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    log::setQuiet(true);
    ::benchmark::Initialize(&argc, argv);
    Rig setup;
    if (!setup.start()) {
        std::fprintf(stderr, "remote bench: the X Air stand-in or the console did not start\n");
        return 1;
    }
    rig = &setup;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    rig = nullptr;
    return 0;
}
