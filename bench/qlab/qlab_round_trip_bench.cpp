// Press-to-answer and monitor-poll latency through the whole QLab path on this machine:
// controller → channel → shell bridge → QLab queue → local socket → stand-in → answer, beside
// the floor: the same request written to the stand-in's socket and its answer read, from one
// thread, and beside the hand-offs alone (channel and queue, no exchange). The variants run
// interleaved over repetitions and the ratios are printed at the end.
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
#include "shell/app_delegate.h"
#include "shell/qlab/local_socket_qlab_automation.h"
#include "shell/qlab/qlab_direct_bridge.h"
#include "shell/qlab/qlab_scripts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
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
    QString socketPath;
    QProcess standIn;
    channels::Messenger messenger;
    std::unique_ptr<shell::AppDelegate> delegate;
    std::unique_ptr<console::VantorelHomeState> home;

    bool start()
    {
        const QString socket = dir.path() + QStringLiteral("/qlab.socket");
        socketPath = socket;
        QUdpSocket probe;
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        const QString port = QString::number(probe.localPort());
        probe.close();
        standIn.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        standIn.start(QStringLiteral(VANTOREL_BINARY_DIR "/bin/qlab-standin"),
                      {QStringLiteral("--show"),
                       QStringLiteral(VANTOREL_SOURCE_DIR "/tools/qlab-standin/demo-show.json"),
                       QStringLiteral("--socket"), socket, QStringLiteral("--osc-port"), port});
        if (!standIn.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!standIn.canReadLine() && t.elapsed() < 5000)
            standIn.waitForReadyRead(50);
        if (!standIn.readLine().startsWith("ready "))
            return false;

        delegate = std::make_unique<shell::AppDelegate>();
        delegate->qlabBridge->setAutomation(std::make_unique<shell::LocalSocketQLabAutomation>(socket));
        delegate->registerQLabDirectChannel(&messenger);

        console::PlatformServices services;
        services.settings = std::make_shared<console::InMemorySettingsStore>();
        services.secureStore = std::make_shared<console::InMemorySecureStore>();
        services.filePicker = std::make_shared<console::ScriptedFilePicker>();
        services.directories = {dir.path() + QStringLiteral("/support"), dir.path() + QStringLiteral("/documents")};
        home = std::make_unique<console::VantorelHomeState>(messenger, services);
        home->setMounted(true);
        home->qlabSettings[QStringLiteral("workspaceID")] = kEvening;
        return true;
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

// The floor of a press: the request the press makes, written to the stand-in's socket and its
// answer line read back on this thread, over a connection kept open as the bridge keeps it.
void BM_RawExchange(benchmark::State& state)
{
    QLocalSocket socket;
    socket.connectToServer(rig->socketPath);
    if (!socket.waitForConnected(2000)) {
        state.SkipWithError("the stand-in's socket did not accept");
        return;
    }
    channels::Value request = channels::Value::object();
    request["script"] = shell::qlabscripts::workspaceTargetedScript(kEvening.toStdString(),
                                                                    shell::qlabscripts::cueCommandLine("start", "3"));
    const QByteArray line = QByteArray::fromStdString(request.dump()) + '\n';
    std::vector<double> samples;
    QByteArray pending;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        socket.write(line);
        socket.waitForBytesWritten(1000);
        while (!pending.contains('\n') && socket.waitForReadyRead(2000))
            pending += socket.readAll();
        pending.remove(0, pending.indexOf('\n') + 1);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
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
