// The mixer status the console publishes, for a desk of 91 faders: one fader moves and the
// status is built for publication. Beside it, the same when the fader list itself was edited,
// so that nothing kept from the last publication can be reused.
//
//   build/bin/mixer_status_bench [--benchmark_repetitions=N]
#include "common/paired_reporter.h"
#include "support/controller_fixture.h"

#include "console/mixer/mixer_connection.h"

#include <QApplication>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

using namespace vantorel::console;

namespace {

vtest::ControllerFixture* fixture = nullptr;

MixerConnection& desk()
{
    auto& mixer = *fixture->state->mixer;
    if (mixer.mixerFaders.isEmpty()) {
        for (int i = 0; i < 91; ++i) {
            MixerFaderDefinition f;
            f.id = QStringLiteral("fader-%1").arg(i);
            f.label = QStringLiteral("CH %1").arg(i + 1);
            f.kind = i < 64 ? MixerFaderKind::input : MixerFaderKind::bus;
            f.index = i + 1;
            f.busIndex = i % 8;
            mixer.mixerFaders << f;
            mixer.mixerValues[f.id] = i / 91.0;
            mixer.mixerMuted[f.id] = false;
            mixer.mixerLinked[f.id] = false;
        }
    }
    return mixer;
}

void BM_MixerStatus_OneFaderMoved(benchmark::State& state)
{
    auto& mixer = desk();
    int k = 0;
    for (auto _ : state) {
        mixer.mixerValues[QStringLiteral("fader-40")] = (++k % 100) / 100.0;
        benchmark::DoNotOptimize(mixer.mixerStatusMap());
    }
}
BENCHMARK(BM_MixerStatus_OneFaderMoved)->Unit(benchmark::kMicrosecond);

void BM_MixerStatus_FaderListChanged(benchmark::State& state)
{
    auto& mixer = desk();
    int k = 0;
    for (auto _ : state) {
        mixer.mixerFaders[40].busIndex = ++k % 8;
        benchmark::DoNotOptimize(mixer.mixerStatusMap());
    }
}
BENCHMARK(BM_MixerStatus_FaderListChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    vantorel::log::setQuiet(true);
    vtest::ControllerFixture setup;
    setup.start(false);
    fixture = &setup;
    const int status = vantorel::bench::runPaired(argc, argv,
                                                  {{"BM_MixerStatus_OneFaderMoved", "BM_MixerStatus_FaderListChanged", ""}});
    fixture = nullptr;
    return status;
}
