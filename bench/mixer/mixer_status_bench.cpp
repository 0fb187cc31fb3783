// The mixer status the console publishes, for a desk of 91 faders: one fader moves and the
// status is published, beside the bare copy of a status already built; and a publication after
// the fader list itself was edited. A slider drag publishes on every change event, about sixty
// a second, so the budget is a small share of one 16 ms frame.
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

// One fader moves and the status is published: built afresh and handed to the call to the shell.
void BM_MixerStatus_Publication(benchmark::State& state)
{
    auto& mixer = desk();
    int k = 0;
    for (auto _ : state) {
        mixer.mixerValues[QStringLiteral("fader-40")] = (++k % 100) / 100.0;
        vantorel::channels::Value published = mixer.mixerStatusMap();
        benchmark::DoNotOptimize(published);
    }
}
BENCHMARK(BM_MixerStatus_Publication)->Unit(benchmark::kMicrosecond);

// The floor of a publication: that copy alone, of a status already up to date.
void BM_MixerStatus_CopyOnly(benchmark::State& state)
{
    const vantorel::channels::Value status = desk().mixerStatusMap();
    for (auto _ : state) {
        vantorel::channels::Value published = status;
        benchmark::DoNotOptimize(published);
    }
}
BENCHMARK(BM_MixerStatus_CopyOnly)->Unit(benchmark::kMicrosecond);

// The fader list itself edited, then published.
void BM_MixerStatus_FaderListChanged(benchmark::State& state)
{
    auto& mixer = desk();
    int k = 0;
    for (auto _ : state) {
        mixer.mixerFaders[40].busIndex = ++k % 8;
        vantorel::channels::Value published = mixer.mixerStatusMap();
        benchmark::DoNotOptimize(published);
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
    const int status
        = vantorel::bench::runPaired(argc, argv,
                                     {{"BM_MixerStatus_Publication", "BM_MixerStatus_CopyOnly", ""},
                                      {"BM_MixerStatus_FaderListChanged", "BM_MixerStatus_Publication", ""}});
    fixture = nullptr;
    return status;
}
