// One master-fader step (slider change → setVolume → PulseAudio → answer applied) against a
// private PulseAudio daemon, and one 24-channel Soundcraft meter frame reaching the Sound page's
// strips (decode → meter observables → repaint of the meters that changed). Each reports the
// median and 99th percentile of its iterations.
#include "channels/log.h"
#include "channels/messenger.h"
#include "common/percentiles.h"
#include "console/audio/system_audio_state.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_meter_notifier.h"
#include "console/mixer/soundcraft_ui_websocket_driver.h"
#include "console/platform/file_picker.h"
#include "console/platform/in_memory_settings_store.h"
#include "console/platform/secure_store.h"
#include "console/screens/master_fader_strip.h"
#include "console/screens/mixer_fader_strip.h"
#include "console/screens/signal_meter.h"
#include "console/screens/vertical_fader.h"
#include "console/wiring/console_parts.h"
#include "shell/app_delegate.h"
#include "shell/audio/pulse_audio_backend.h"
#include "shell/audio/system_audio_service.h"
#include "support/private_pulse_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace vantorel;
using namespace vantorel::console;

namespace {

// Median and 99th percentile of the samples, in microseconds.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The condition is tested before the first pass, so one that already holds returns true
    // without handling an event. The deadline is checked only between passes, so a slow handler
    // can overrun it.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // With a time limit, processEvents returns once nothing is pending. The loop therefore
        // polls instead of sleeping, which keeps wake-up delay out of the timed steps.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Settings and secrets live in memory and both directories are paths under dir, so a run does not
// depend on the user's own console data. The directories are only named here, not created.
PlatformServices memoryServices(const QString& dir)
{
    PlatformServices s;
    s.settings = std::make_shared<InMemorySettingsStore>();
    s.secureStore = std::make_shared<InMemorySecureStore>();
    s.filePicker = std::make_shared<ScriptedFilePicker>();
    s.directories = {dir + QStringLiteral("/support"), dir + QStringLiteral("/documents")};
    return s;
}

void BM_MasterFaderStep_PulseAudio(benchmark::State& state)
{
    if (!vtest::PrivatePulseServer::available()) {
        state.SkipWithError("pulseaudio is not installed");
        return;
    }
    vtest::PrivatePulseServer server;
    if (!server.start()) {
        state.SkipWithError("the private PulseAudio daemon did not start");
        return;
    }
    vantorel::log::setQuiet(true);
    QTemporaryDir dir;
    channels::Messenger messenger;
    shell::AppDelegate delegate;
    shell::PulseAudioOptions options;
    options.server = server.server().toStdString();
    auto backend = std::make_unique<shell::PulseAudioBackend>(options);
    // Taken before the move below, because the backend's connected() is still polled after
    // ownership has gone to the service.
    shell::PulseAudioBackend* pulse = backend.get();
    delegate.systemAudio->setBackend(std::move(backend));
    VantorelHomeState home(messenger, memoryServices(dir.path()));
    createParts(home);
    home.setMounted(true);
    delegate.registerSystemAudioChannel(&messenger);
    // The connection completes through the event loop, so it is pumped for up to five seconds
    // before giving up.
    if (!pumpUntil([pulse] { return pulse->connected(); }, 5000)) {
        state.SkipWithError("no connection to the private daemon");
        return;
    }
    // Waits for the first refresh to finish, so that its calls are not counted in the first timed
    // step.
    QCoro::waitFor(home.systemAudio->refreshSystemAudio());
    MasterFaderStrip strip(*home.systemAudio);
    strip.resize(235, 430);
    strip.show();

    std::vector<double> samples;
    int step = 30;
    for (auto _ : state) {
        // Runs 31, 32 … 70, then back to 30. Each value differs from the one before, so setValue
        // has a change to act on in every iteration.
        step = step >= 70 ? 30 : step + 1;
        const auto start = std::chrono::steady_clock::now();
        strip.fader()->setValue(step);  // what a finger's move does
        // The step ends when no call is in flight. As pumpUntil tests first, this relies on
        // setValue having sent its call by the time it returns.
        pumpUntil([&messenger] { return messenger.callsInFlight() == 0; }, 5000);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        // Google Benchmark expects seconds here: 250 µs is passed as 0.00025.
        state.SetIterationTime(us / 1e6);
        samples.push_back(us);
    }
    vantorel::bench::reportPercentiles(state, std::move(samples));
    vantorel::log::setQuiet(false);
}
// The fixed count gives the percentiles enough samples: p99 reads sorted index 396 of 400, leaving
// three slower steps above it.
BENCHMARK(BM_MasterFaderStep_PulseAudio)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

// Catching everything lets the caller's waitFor return normally. The driver is held by raw pointer
// across the suspension, so it must outlive the task.
QCoro::Task<> connectQuietly(SoundcraftUiWebSocketDriver* driver, MixerDriverCallbacks callbacks)
{
    MixerConnectionSettings nowhere{MixerModel::soundcraftUi24R, QStringLiteral("127.0.0.1"), QStringLiteral("/"), 1};
    try {
        co_await driver->connect(nowhere, std::move(callbacks));
    } catch (...) {
        // Refused, as intended: the callbacks stay with the driver and the decoder is what we time.
    }
}

// A Ui24R frame with 24 inputs; `shift` moves every other channel's level so half the meters change.
QString meterFrame(int shift)
{
    // An 8-byte header, then 6 bytes per block. The header's 24, 4, 10 and 2 add up to the 40
    // blocks appended below, so a change to one needs the loop bound changed too. The frame is 248
    // bytes before base64.
    QByteArray frame(8, '\0');
    frame[0] = 24;
    frame[3] = 4;
    frame[4] = 10;
    frame[5] = 2;
    for (int k = 0; k < 24 + 16; ++k) {
        // Only odd k takes the shift: k = 1 gives 6 or 66, k = 2 gives 12 either way. With a shift
        // of 60 the cap first bites at k = 31 (246 becomes 239), beyond the 24 inputs.
        const int level = std::min(239, k * 6 + (k % 2 ? shift : 0));
        const char block[6] = {10, 20, static_cast<char>(level), 5, 0, 0};
        frame.append(block, 6);
    }
    return QString::fromLatin1(frame.toBase64());
}

void BM_MeterFrame24_ToStrips(benchmark::State& state)
{
    vantorel::log::setQuiet(true);
    SoundcraftUiTiming timing;
    timing.openTimeoutMs = 1000;
    SoundcraftUiWebSocketDriver driver(timing);
    std::map<QString, MixerMeterNotifier*> meters;
    QWidget page;
    page.resize(24 * 170, 430);
    // Held by pointer so that each notifier keeps its address as the vector grows; the map and the
    // strips refer to them by raw pointer.
    std::vector<std::unique_ptr<MixerMeterNotifier>> notifiers;
    std::vector<MixerFaderStrip*> strips;
    for (int i = 1; i <= 24; ++i) {
        const MixerFaderDefinition d{QStringLiteral("input_%1").arg(i),
                                     QStringLiteral("Channel %1").arg(i),
                                     MixerFaderKind::input,
                                     i,
                                     0,
                                     std::nullopt};
        notifiers.push_back(std::make_unique<MixerMeterNotifier>());
        meters[d.id] = notifiers.back().get();
        auto* strip = new MixerFaderStrip(d, &page);
        // A 170-pixel pitch with 165-pixel strips: the last spans 3910 to 4075 of the page's 4080,
        // so no strip falls outside and misses its repaints.
        strip->setGeometry((i - 1) * 170, 0, 165, 430);
        strip->setConnected(true);
        strip->setMeter(notifiers.back().get());
        strips.push_back(strip);
    }
    MixerDriverCallbacks callbacks;
    // The console's own route: the level goes to that fader's observable, nothing else.
    callbacks.onMeterLevel = [&meters](const QString& id, double level) {
        if (auto it = meters.find(id); it != meters.end())
            it->second->setValue(level);
    };
    QCoro::waitFor(connectQuietly(&driver, std::move(callbacks)));
    // Called to register each input with the driver, the returned value being unused. The ids must
    // match the keys of meters, or the callback drops the level.
    for (int i = 1; i <= 24; ++i)
        QCoro::waitFor(driver.getFader({QStringLiteral("input_%1").arg(i), QStringLiteral("Channel %1").arg(i),
                                        MixerFaderKind::input, i, 0, std::nullopt}));
    page.show();
    // Handles the events of showing the page now, so the first paint is not charged to the first
    // frame.
    QCoreApplication::processEvents();

    // Built ahead so that encoding is not timed. Alternating them changes 12 of the 24 input
    // levels from one frame to the next.
    const QString frames[2] = {meterFrame(0), meterFrame(60)};
    std::vector<double> samples;
    int repaintsBefore = 0;
    for (auto* s : strips)
        repaintsBefore += s->meter()->repaintRequests();
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        driver.handleMeterFrame(frames[n++ % 2]);
        QCoreApplication::processEvents();  // the repaint
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(us / 1e6);
        samples.push_back(us);
    }
    // Starting from minus the earlier total leaves only the requests made during the loop.
    int repaints = -repaintsBefore;
    for (auto* s : strips)
        repaints += s->meter()->repaintRequests();
    state.counters["meters_repainted_per_frame"] = double(repaints) / double(std::max<int64_t>(1, state.iterations()));
    vantorel::bench::reportPercentiles(state, std::move(samples));
    vantorel::log::setQuiet(false);
}
BENCHMARK(BM_MeterFrame24_ToStrips)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
