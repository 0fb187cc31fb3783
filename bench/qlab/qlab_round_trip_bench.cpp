// Press-to-acknowledgement and monitor-poll latency through the whole QLab path on this machine:
// controller → channel → shell bridge → QLab queue → OSC over TCP → stand-in → acknowledgement,
// beside the floor: the same OSC message written to the stand-in over TCP and its reply read,
// from one thread, and beside the hand-offs alone (channel and queue, no exchange). Then a cue
// started in the stand-in's own window until the monitor lists it (pushed, not polled). The
// variants run interleaved over repetitions and the ratios are printed at the end.
//
//   build/bin/qlab_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
#include "common/paired_reporter.h"
#include "common/percentiles.h"

#include "channels/log.h"
#include "channels/messenger.h"
#include "channels/method_channel.h"
#include "channels/serial_queue.h"
#include "console/main/vantorel_home_state.h"
#include "console/platform/file_picker.h"
#include "console/platform/in_memory_settings_store.h"
#include "console/platform/secure_store.h"
#include "console/qlab/qlab_control.h"
#include "console/wiring/console_parts.h"
#include "osc/osc_codec.h"
#include "osc/slip_framer.h"
#include "shell/app_delegate.h"
#include "shell/qlab/qlab_direct_bridge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>

using namespace vantorel;

namespace {

const QString kEvening = QStringLiteral("8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11");

// The stand-in, the real shell side and a console controller on one messenger, set up once.
struct Rig {
    QTemporaryDir dir;
    quint16 port = 0;
    QProcess standIn;
    channels::Messenger messenger;
    std::unique_ptr<shell::AppDelegate> delegate;
    std::unique_ptr<console::VantorelHomeState> home;

    bool start()
    {
        standIn.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // Without QLab's duplicate filter: the bench repeats one press many times a second.
        standIn.start(QStringLiteral(VANTOREL_BINARY_DIR "/bin/qlab-standin"),
                      {QStringLiteral("--show"),
                       QStringLiteral(VANTOREL_SOURCE_DIR "/tools/qlab-standin/demo-show.json"),
                       QStringLiteral("--osc-port"), QStringLiteral("0"), QStringLiteral("--duplicate-interval"),
                       QStringLiteral("0"), QStringLiteral("--update-repeat"), QStringLiteral("0")});
        if (!standIn.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!standIn.canReadLine() && t.elapsed() < 5000)
            standIn.waitForReadyRead(50);
        const auto ready
            = QRegularExpression(QStringLiteral("^ready tcp=(\\d+)")).match(QString::fromUtf8(standIn.readLine()));
        if (!ready.hasMatch())
            return false;
        port = ready.captured(1).toUShort();

        delegate = std::make_unique<shell::AppDelegate>();
        shell::QLabOscTiming timing;
        timing.duplicateWindow = std::chrono::milliseconds(0);
        delegate->qlabBridge->setOscTiming(timing);
        delegate->registerQLabDirectChannel(&messenger);

        console::PlatformServices services;
        auto settings = std::make_shared<console::InMemorySettingsStore>();
        settings->setInt(QStringLiteral("qlab_port"), port);
        services.settings = settings;
        services.secureStore = std::make_shared<console::InMemorySecureStore>();
        services.filePicker = std::make_shared<console::ScriptedFilePicker>();
        services.directories = {dir.path() + QStringLiteral("/support"), dir.path() + QStringLiteral("/documents")};
        console::ControllerTiming controllerTiming;
        controllerTiming.activeCuePollMs = 600000;  // what reaches the monitor here is pushed
        home = std::make_unique<console::VantorelHomeState>(messenger, services, controllerTiming);
        console::createParts(*home);
        home->setMounted(true);
        home->setQLabWorkspaceID(kEvening);
        QCoro::waitFor(home->qlab->configureQLabConnection());
        return true;
    }

    // One line on the stand-in's control channel, as someone working in QLab's own window.
    void inQLab(const QByteArray& line)
    {
        standIn.write(line + '\n');
        standIn.waitForBytesWritten(1000);
    }

    ~Rig()
    {
        home.reset();
        delegate.reset();
        standIn.kill();
        standIn.waitForFinished(2000);
    }
};

Rig* rig = nullptr;

// One operator press: GO on a control button until its answer is shown.
void BM_PressToAnswer(benchmark::State& state)
{
    console::MainCueButton button;
    button.label = QStringLiteral("OVERTURE");
    button.cue = QStringLiteral("3");
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QCoro::waitFor(rig->home->qlab->triggerMainCue(button));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
    }
    vantorel::bench::reportPercentiles(state, std::move(samples));
}

// One active-cue poll with a running cue: two QLab round trips, a change and its publication.
void BM_MonitorPoll(benchmark::State& state)
{
    console::MainCueButton button;
    button.label = QStringLiteral("OVERTURE");
    button.cue = QStringLiteral("3");
    QCoro::waitFor(rig->home->qlab->triggerMainCue(button));
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QCoro::waitFor(rig->home->qlab->refreshActiveCues());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
    }
    if (rig->home->qlab->activeCues.empty())
        state.SkipWithError("no active cue was seen");
    vantorel::bench::reportPercentiles(state, std::move(samples));
}

// The floor of a press: the message the press sends, written to the stand-in over TCP (SLIP) and
// its acknowledgement read back on this thread, over a connection joined as the bridge joins.
void BM_RawExchange(benchmark::State& state)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, rig->port);
    if (!socket.waitForConnected(2000)) {
        state.SkipWithError("the stand-in did not accept");
        return;
    }
    osc::SlipFramer framer;
    const auto exchange = [&](const std::string& address, const std::vector<channels::Value>& arguments) {
        socket.write(osc::SlipFramer::encode(osc::OscCodec::encode(address, arguments)));
        while (socket.waitForReadyRead(2000))
            for (const QByteArray& packet : framer.feed(socket.readAll()))
                if (osc::OscCodec::decodeView(packet).address.starts_with("/reply"))
                    return true;
        return false;
    };
    const std::string workspace = "/workspace/" + kEvening.toStdString();
    if (!exchange(workspace + "/connect", {}) || !exchange("/alwaysReply", {channels::Value(1)})) {
        state.SkipWithError("the stand-in did not answer");
        return;
    }
    const std::string press = workspace + "/cue/3/start";
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        exchange(press, {});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
    }
    vantorel::bench::reportPercentiles(state, std::move(samples));
}

// A cue started in QLab's own window until the monitor lists it, then stopped until it is gone.
void BM_CueStartedInQLabToMonitor(benchmark::State& state)
{
    const QByteArray workspace = kEvening.toUtf8();
    auto& qlab = *rig->home->qlab;
    QCoro::waitFor(qlab.refreshActiveCues());
    rig->inQLab("workspace " + workspace + " hardStop");
    std::vector<double> samples;
    const auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    };
    if (!waitFor([&] { return qlab.activeCues.empty(); })) {
        state.SkipWithError("the monitor did not empty");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig->inQLab("cue " + workspace + " 4 start");
        const bool shown = waitFor([&] { return qlab.activeCues.size() == 1; });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!shown) {
            state.SkipWithError("the cue never reached the monitor");
            return;
        }
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
        state.PauseTiming();
        rig->inQLab("cue " + workspace + " 4 hardStop");
        waitFor([&] { return qlab.activeCues.empty(); });
        state.ResumeTiming();
    }
    vantorel::bench::reportPercentiles(state, std::move(samples));
}

// What a press pays beside the exchange itself: a channel call whose handler runs an empty job
// on a serial queue and answers, the hand-offs the bridge makes (call, queue, back, answer).
channels::SerialQueue* handOffQueue = nullptr;
const std::string kHandOffChannel = "bench/hand_offs";

QCoro::Task<channels::MethodResult> answerFromQueue(channels::MethodCall)
{
    auto job = [] { return 0; };
    auto awaiter = handOffQueue->run(std::move(job));
    co_await awaiter;
    co_return channels::MethodResult::success();
}

void BM_HandOffsOnly(benchmark::State& state)
{
    const channels::MethodChannel channel(rig->messenger, channels::End::Console, kHandOffChannel);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QCoro::waitFor(channel.invokeMethod("ping"));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
    }
    vantorel::bench::reportPercentiles(state, std::move(samples));
}

BENCHMARK(BM_PressToAnswer)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawExchange)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandOffsOnly)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonitorPoll)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CueStartedInQLabToMonitor)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    log::setQuiet(true);
    Rig setup;
    if (!setup.start()) {
        std::fprintf(stderr, "qlab bench: the QLab stand-in did not start\n");
        return 1;
    }
    rig = &setup;
    channels::SerialQueue queue(QStringLiteral("org.vantorel.bench.hand-offs"));
    handOffQueue = &queue;
    channels::MethodChannel(setup.messenger, channels::End::Shell, kHandOffChannel)
        .setMethodCallHandler([](channels::MethodCall call) { return answerFromQueue(std::move(call)); });
    const int status = vantorel::bench::runPaired(
        argc, argv,
        {{"BM_PressToAnswer", "BM_RawExchange", "median_us"}, {"BM_HandOffsOnly", "BM_RawExchange", "median_us"}});
    channels::MethodChannel(setup.messenger, channels::End::Shell, kHandOffChannel).setMethodCallHandler({});
    handOffQueue = nullptr;
    rig = nullptr;
    return status;
}
