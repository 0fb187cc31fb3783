// The Soundcraft Ui24R's state on connecting, handled by the driver's message handler with the
// model's whole 135-fader catalogue registered, beside the same handler with 5 faders: the cost
// of a line must not grow with the number of faders (the budget: under 20 ms for the whole state,
// so the console does not freeze on connecting).
//
// The state is shaped like the one a Ui24R sends: 6,327 SETD/SETS lines over inputs, line inputs,
// player, FX returns, sub groups, aux buses, VCAs and the main, every channel with its EQ,
// dynamics, gate, sends to each aux bus and FX and the rest, in several text messages.
//
//   build/bin/soundcraft_state_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
#include "common/paired_reporter.h"

#include "channels/log.h"
#include "console/mixer/mixer_fader_definition.h"
#include "console/mixer/soundcraft_ui_websocket_driver.h"

#include <QCoreApplication>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

namespace {

using namespace vantorel::console;

constexpr int kStateLines = 6327;

QStringList channelKeys()
{
    QStringList keys
        = {"mix",  "mute",      "pan",         "solo",    "gain",        "phantom",  "invert",  "delay",
           "hiz",  "safe",      "forceunmute", "mgmask",  "stereoIndex", "subgroup", "vca",     "color",
           "amix", "amixgroup", "mtkrec",      "exclude", "disablegain", "src",      "eq.easy", "eq.bypass"};
    for (const char* band : {"b1", "b2", "b3", "b4", "b5"})
        for (const char* p : {"gain", "q", "freq"})
            keys << QStringLiteral("eq.%1.%2").arg(QLatin1String(band), QLatin1String(p));
    for (const char* p : {"ratio", "gain", "threshold", "bypass", "outgain", "release", "attack", "softknee"})
        keys << QStringLiteral("dyn.%1").arg(QLatin1String(p));
    for (const char* p : {"depth", "bypass", "enabled", "hold", "release", "attack", "thresh"})
        keys << QStringLiteral("gate.%1").arg(QLatin1String(p));
    for (int a = 0; a < 10; ++a)
        for (const char* p : {"value", "pan", "postproc", "post", "mute"})
            keys << QStringLiteral("aux.%1.%2").arg(a).arg(QLatin1String(p));
    for (int f = 0; f < 4; ++f)
        for (const char* p : {"value", "post", "mute"})
            keys << QStringLiteral("fx.%1.%2").arg(f).arg(QLatin1String(p));
    return keys;
}

// The state as several text messages of many lines each, as the mixer writes it.
QStringList ui24rState()
{
    QStringList lines{QStringLiteral("SETS^model^ui24"), QStringLiteral("SETS^firmware^1.0.7649")};
    const QStringList keys = channelKeys();
    const auto channels = [&](char family, int count, const QStringList& k) {
        for (int c = 0; c < count; ++c) {
            lines << QStringLiteral("SETS^%1.%2.name^CH %3").arg(QLatin1Char(family)).arg(c).arg(c + 1);
            for (const QString& key : k)
                lines << QStringLiteral("SETD^%1.%2.%3^0.%4")
                             .arg(QLatin1Char(family))
                             .arg(c)
                             .arg(key)
                             .arg((c * 37 + key.size()) % 97);
        }
    };
    channels('i', 24, keys);
    channels('l', 2, keys);
    channels('p', 2, keys);
    QStringList busKeys = keys.mid(0, 24);
    for (int band = 0; band < 31; ++band)
        busKeys << QStringLiteral("eq.peak.%1").arg(band);
    channels('a', 10, busKeys);
    channels('f', 4, busKeys);
    channels('s', 6, busKeys);
    channels('v', 6, keys.mid(0, 4));
    for (const char* key : {"mix", "pan", "dim", "safe", "delayL", "delayR", "mtx", "afs"})
        lines << QStringLiteral("SETD^m.%1^0.5").arg(QLatin1String(key));
    for (int i = 0; lines.size() < kStateLines; ++i)
        lines << QStringLiteral("SETD^settings.misc.%1^0").arg(i);
    lines = lines.mid(0, kStateLines);
    QStringList messages;
    for (qsizetype i = 0; i < lines.size(); i += 200)
        messages << QStringLiteral("3:::") + lines.mid(i, 200).join(QLatin1Char('\n'));
    return messages;
}

QCoro::Task<> connectQuietly(SoundcraftUiWebSocketDriver* driver, MixerDriverCallbacks callbacks)
{
    MixerConnectionSettings nowhere{MixerModel::soundcraftUi24R, QStringLiteral("127.0.0.1"), QStringLiteral("/"), 1};
    try {
        co_await driver->connect(nowhere, std::move(callbacks));
    } catch (...) {
        // Refused, as intended: the callbacks stay with the driver and the handler is what we time.
    }
}

void handleState(benchmark::State& state, qsizetype faderCount)
{
    vantorel::log::setQuiet(true);
    SoundcraftUiWebSocketDriver driver;
    qint64 delivered = 0;
    MixerDriverCallbacks callbacks;
    callbacks.onFaderLevel = [&delivered](const QString&, double) { ++delivered; };
    callbacks.onMuteState = [&delivered](const QString&, bool) { ++delivered; };
    callbacks.onStereoLink = [&delivered](const QString&, bool) { ++delivered; };
    QCoro::waitFor(connectQuietly(&driver, std::move(callbacks)));
    const MixerFaderList catalogue = availableMixerFaders(MixerModel::soundcraftUi24R);
    for (const auto& f : catalogue.mid(0, faderCount))
        QCoro::waitFor(driver.getFader(f));
    const QStringList messages = ui24rState();
    delivered = 0;
    for (auto _ : state)
        for (const QString& m : messages)
            driver.handleMessage(m);
    state.counters["faders"] = static_cast<double>(std::min(faderCount, catalogue.size()));
    state.counters["lines"] = kStateLines;
    state.counters["reports"] = static_cast<double>(delivered)
        / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ns_per_line"] = benchmark::Counter(
        static_cast<double>(kStateLines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Ui24RState_135Faders(benchmark::State& state) { handleState(state, 135); }
void BM_Ui24RState_5Faders(benchmark::State& state) { handleState(state, 5); }
BENCHMARK(BM_Ui24RState_135Faders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ui24RState_5Faders)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Flat: the whole catalogue costs about what five faders cost.
    return vantorel::bench::runPaired(argc, argv, {{"BM_Ui24RState_135Faders", "BM_Ui24RState_5Faders", ""}});
}
