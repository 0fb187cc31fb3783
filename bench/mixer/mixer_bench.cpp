// Encode and decode cost of one OSC message, ours beside liblo's lo_message_serialise and
// lo_message_deserialise in the same run, and the cost of one 24-channel Soundcraft meter frame,
// alone and as the socket's whole text message.
// The variants run interleaved over repetitions and the ratios are printed at the end.
//
//   build/bin/mixer_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
#include "common/paired_reporter.h"

#include "channels/log.h"
#include "console/mixer/soundcraft_ui_websocket_driver.h"
#include "osc/osc_codec.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <lo/lo.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdlib>

namespace {

using vantorel::channels::Value;
using namespace vantorel::console;

// The two messages the X Air driver handles most: a fader level and an identification reply.
const std::string kFaderAddress = "/ch/01/mix/fader";
const std::vector<Value> kFaderArgs = {Value(0.5)};
const std::string kInfoAddress = "/xinfo";
const std::vector<Value> kInfoArgs = {Value("192.168.86.128"), Value("XR18-5E-91-5A"), Value("XR18"), Value("1.17")};
// A channel name as the desk reports it.
const std::string kNameAddress = "/ch/01/config/name";
const std::vector<Value> kNameArgs = {Value("Lead Vocal")};

lo_message loFader()
{
    lo_message m = lo_message_new();
    lo_message_add_float(m, 0.5f);
    return m;
}

lo_message loName()
{
    lo_message m = lo_message_new();
    lo_message_add_string(m, "Lead Vocal");
    return m;
}

lo_message loInfo()
{
    lo_message m = lo_message_new();
    for (const char* s : {"192.168.86.128", "XR18-5E-91-5A", "XR18", "1.17"})
        lo_message_add_string(m, s);
    return m;
}

void ourEncode(benchmark::State& state, const std::string& address, const std::vector<Value>& args)
{
    for (auto _ : state) {
        QByteArray bytes = vantorel::osc::OscCodec::encode(address, args);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void loSerialise(benchmark::State& state, const char* address, lo_message (*make)())
{
    lo_message m = make();
    for (auto _ : state) {
        // liblo allocates the buffer when given none, as our encode does.
        size_t size = 0;
        void* bytes = lo_message_serialise(m, address, nullptr, &size);
        benchmark::DoNotOptimize(bytes);
        std::free(bytes);
    }
    lo_message_free(m);
    state.SetItemsProcessed(state.iterations());
}

void ourDecode(benchmark::State& state, const std::string& address, const std::vector<Value>& args)
{
    const QByteArray bytes = vantorel::osc::OscCodec::encode(address, args);
    for (auto _ : state) {
        vantorel::osc::OscMessageView message = vantorel::osc::OscCodec::decodeView(bytes);
        benchmark::DoNotOptimize(message);
    }
    state.SetItemsProcessed(state.iterations());
}

void loDeserialise(benchmark::State& state, const std::string& address, const std::vector<Value>& args)
{
    QByteArray bytes = vantorel::osc::OscCodec::encode(address, args);
    for (auto _ : state) {
        int result = 0;
        lo_message m = lo_message_deserialise(bytes.data(), static_cast<size_t>(bytes.size()), &result);
        benchmark::DoNotOptimize(m);
        lo_message_free(m);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Encode_Fader_Ours(benchmark::State& s) { ourEncode(s, kFaderAddress, kFaderArgs); }
void BM_Encode_Fader_Liblo(benchmark::State& s) { loSerialise(s, kFaderAddress.c_str(), loFader); }
void BM_Decode_Fader_Ours(benchmark::State& s) { ourDecode(s, kFaderAddress, kFaderArgs); }
void BM_Decode_Fader_Liblo(benchmark::State& s) { loDeserialise(s, kFaderAddress, kFaderArgs); }
void BM_Encode_Xinfo_Ours(benchmark::State& s) { ourEncode(s, kInfoAddress, kInfoArgs); }
void BM_Encode_Xinfo_Liblo(benchmark::State& s) { loSerialise(s, kInfoAddress.c_str(), loInfo); }
void BM_Decode_Xinfo_Ours(benchmark::State& s) { ourDecode(s, kInfoAddress, kInfoArgs); }
void BM_Decode_Xinfo_Liblo(benchmark::State& s) { loDeserialise(s, kInfoAddress, kInfoArgs); }
void BM_Encode_Name_Ours(benchmark::State& s) { ourEncode(s, kNameAddress, kNameArgs); }
void BM_Encode_Name_Liblo(benchmark::State& s) { loSerialise(s, kNameAddress.c_str(), loName); }
void BM_Decode_Name_Ours(benchmark::State& s) { ourDecode(s, kNameAddress, kNameArgs); }
void BM_Decode_Name_Liblo(benchmark::State& s) { loDeserialise(s, kNameAddress, kNameArgs); }

BENCHMARK(BM_Encode_Fader_Ours);
BENCHMARK(BM_Encode_Fader_Liblo);
BENCHMARK(BM_Decode_Fader_Ours);
BENCHMARK(BM_Decode_Fader_Liblo);
BENCHMARK(BM_Encode_Xinfo_Ours);
BENCHMARK(BM_Encode_Xinfo_Liblo);
BENCHMARK(BM_Decode_Xinfo_Ours);
BENCHMARK(BM_Decode_Xinfo_Liblo);
BENCHMARK(BM_Encode_Name_Ours);
BENCHMARK(BM_Encode_Name_Liblo);
BENCHMARK(BM_Decode_Name_Ours);
BENCHMARK(BM_Decode_Name_Liblo);

QCoro::Task<> connectQuietly(SoundcraftUiWebSocketDriver* driver, MixerDriverCallbacks callbacks)
{
    MixerConnectionSettings nowhere{MixerModel::soundcraftUi24R, QStringLiteral("127.0.0.1"), QStringLiteral("/"), 1};
    try {
        co_await driver->connect(nowhere, std::move(callbacks));
    } catch (...) {
        // Refused, as intended: the callbacks stay with the driver and the decoder is what we time.
    }
}

// A Ui24R frame: 24 input blocks plus the other channel kinds, with all 24 inputs on the page.
// The consumer only keeps each level from being optimised away: what it does with them (the
// console looks up the fader's meter) is not the driver's cost, and a running sum would chain
// every delivery behind the previous one's floating-point add.
struct MeterFrameFixture {
    SoundcraftUiWebSocketDriver driver{[] {
        SoundcraftUiTiming timing;
        timing.openTimeoutMs = 1000;
        return timing;
    }()};
    QByteArray frame;
    QString base64;
    qint64 delivered = 0;

    MeterFrameFixture()
    {
        MixerDriverCallbacks callbacks;
        callbacks.onMeterLevel = [this](const QString& id, double level) {
            benchmark::DoNotOptimize(id);
            benchmark::DoNotOptimize(level);
            ++delivered;
        };
        QCoro::waitFor(connectQuietly(&driver, std::move(callbacks)));
        for (int i = 1; i <= 24; ++i)
            QCoro::waitFor(driver.getFader({QStringLiteral("input_%1").arg(i), QStringLiteral("Channel %1").arg(i),
                                            MixerFaderKind::input, i, 0, std::nullopt}));
        frame = QByteArray(8, '\0');
        frame[0] = 24;
        frame[3] = 4;
        frame[4] = 10;
        frame[5] = 2;
        for (int k = 0; k < 24 + 16; ++k) {
            const char block[6] = {10, 20, static_cast<char>(k * 6), 5, 0, 0};
            frame.append(block, 6);
        }
        base64 = QString::fromLatin1(frame.toBase64());
        vantorel::log::setQuiet(true);  // the payload diagnostic line is not what is measured
    }

    void report(benchmark::State& state) const
    {
        state.SetItemsProcessed(state.iterations());
        state.counters["frame_bytes"] = static_cast<double>(frame.size());
        state.counters["levels"]
            = static_cast<double>(delivered) / static_cast<double>(std::max<qint64>(state.iterations(), 1));
    }
};

// The frame alone: the text after "VU2^", decoded and delivered.
void BM_MeterFrame24_Soundcraft(benchmark::State& state)
{
    MeterFrameFixture f;
    for (auto _ : state)
        f.driver.handleMeterFrame(f.base64);
    f.report(state);
}
BENCHMARK(BM_MeterFrame24_Soundcraft);

// The same frame as the socket hands it over: one text message, split into lines, recognised.
void BM_MeterMessage24_Soundcraft(benchmark::State& state)
{
    MeterFrameFixture f;
    const QString message = QStringLiteral("3:::VU2^") + f.base64;
    for (auto _ : state)
        f.driver.handleMessage(message);
    f.report(state);
}
BENCHMARK(BM_MeterMessage24_Soundcraft);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<vantorel::bench::Pair> pairs;
    for (const char* message : {"Fader", "Xinfo", "Name"})
        for (const char* direction : {"Encode", "Decode"}) {
            const std::string stem = std::string("BM_") + direction + "_" + message + "_";
            pairs.push_back({stem + "Ours", stem + "Liblo", ""});
        }
    // What reading the socket's message adds to the frame itself.
    pairs.push_back({"BM_MeterMessage24_Soundcraft", "BM_MeterFrame24_Soundcraft", ""});
    return vantorel::bench::runPaired(argc, argv, std::move(pairs));
}
