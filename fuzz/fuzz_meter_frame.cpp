// libFuzzer target for the Soundcraft Ui meter-frame decoder (the text after "VU2^"): any frame
// must decode or be dropped, never read past its bytes, and hand on exactly the levels that Qt's
// strict Base64 decoding of the same text gives, block kind by block kind in the frame's order,
// channel by channel and, within a channel, in the order the faders were registered. The input is
// read as Latin-1 and again as UTF-16.
#include "soundcraft_fuzz_driver.h"

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace vantorel::console;
using Levels = std::vector<std::pair<QString, double>>;

std::optional<QByteArray> strict(const QString& text)
{
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return r ? std::optional<QByteArray>(std::move(r.decoded)) : std::nullopt;
}

struct MeterReader {
    // Registered out of channel order, two faders on one channel, the model's last input, an
    // aux bus, and faders the model lacks, which never show a meter.
    const std::vector<MixerFaderDefinition> faders = {
        {QStringLiteral("in3"), {}, MixerFaderKind::input, 3, 0, std::nullopt},
        {QStringLiteral("in1"), {}, MixerFaderKind::input, 1, 0, std::nullopt},
        {QStringLiteral("in2a"), {}, MixerFaderKind::input, 2, 0, std::nullopt},
        {QStringLiteral("bus2"), {}, MixerFaderKind::bus, 2, 0, std::nullopt},
        {QStringLiteral("in24"), {}, MixerFaderKind::input, 24, 0, std::nullopt},
        {QStringLiteral("in2b"), {}, MixerFaderKind::input, 2, 0, std::nullopt},
        {QStringLiteral("in255"), {}, MixerFaderKind::input, 255, 0, std::nullopt},
        {QStringLiteral("in256"), {}, MixerFaderKind::input, 256, 0, std::nullopt},
    };
    Levels seen;
    SoundcraftUiWebSocketDriver& driver = fuzzedSoundcraftDriver();

    MeterReader()
    {
        MixerDriverCallbacks callbacks;
        callbacks.onMeterLevel = [this](const QString& id, double level) { seen.emplace_back(id, level); };
        // Refused, as intended: the callbacks stay with the driver. The tasks are driven by hand:
        // clang 14 cannot build a coroutine of this file with UBSan, and awaiting is one.
        const MixerConnectionSettings nowhere{MixerModel::soundcraftUi24R, QStringLiteral("127.0.0.1"),
                                              QStringLiteral("/"), 1};
        const auto connecting = driver.connect(nowhere, std::move(callbacks));
        while (!connecting.isReady())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (const auto& f : faders)
            driver.getFader(f);  // completes at once
    }

    // The levels the frame holds for the registered faders, from Qt's decoding of it: the header
    // counts inputs, player, sub groups, FX, aux buses, masters and line inputs, whose blocks of
    // 6, 6, 7, 7, 5, 5 and 6 bytes follow in that order; only whole blocks count.
    Levels expected(const QString& text) const
    {
        const auto bytes = strict(text);
        Levels levels;
        if (!bytes || bytes->size() < 8)
            return levels;
        const QByteArray& b = *bytes;
        const auto at = [&b](qsizetype i) { return static_cast<int>(static_cast<unsigned char>(b[i])); };
        const int sizes[7] = {6, 6, 7, 7, 5, 5, 6};
        qsizetype start[7];
        qsizetype offset = 8;
        for (int s = 0; s < 7; ++s) {
            start[s] = offset;
            offset += at(s) * sizes[s];
        }
        const auto block = [&](int s, int k) -> qsizetype {
            const qsizetype first = start[s] + static_cast<qsizetype>(k) * sizes[s];
            return k < at(s) && first + sizes[s] <= b.size() ? first : -1;
        };
        const auto level = [](int byte) { return std::clamp(byte * 0.004167508166392142, 0.0, 1.0); };
        // Inputs (1..24 on a Ui24R), then aux buses: the kinds these faders have.
        for (int k = 0; k < 24; ++k)
            if (const qsizetype first = block(0, k); first >= 0)
                for (const auto& f : faders)
                    if (f.kind == MixerFaderKind::input && f.index == k + 1)
                        levels.emplace_back(f.id, level(at(first + 2)));
        for (int k = 0; k < 10; ++k)
            if (const qsizetype first = block(4, k); first >= 0)
                for (const auto& f : faders)
                    if (f.kind == MixerFaderKind::bus && f.index == k + 1)
                        levels.emplace_back(f.id, level(at(first + 1)));
        return levels;
    }

    void check(const QString& text)
    {
        seen.clear();
        driver.handleMeterFrame(text);
        if (seen != expected(text))
            std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MeterReader reader;
    reader.check(QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    QString utf16(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(utf16.data(), data, size / 2 * 2);
    reader.check(utf16);
    return 0;
}
