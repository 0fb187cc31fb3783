#include "channels/log.h"
#include "console/mixer/soundcraft_ui_websocket_driver.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace vantorel::console;

QCoro::Task<> connectNowhere(SoundcraftUiWebSocketDriver* driver, MixerDriverCallbacks callbacks)
{
    MixerConnectionSettings nowhere{MixerModel::soundcraftUi24R, QStringLiteral("127.0.0.1"), QStringLiteral("/"), 1};
    try {
        co_await driver->connect(nowhere, std::move(callbacks));
    } catch (...) {
        // Refused: the callbacks stay with the driver, and frames are handed to it directly.
    }
}

// A frame of `inputs` input blocks whose level byte is 10 × the channel number.
QString meterFrame(int inputs)
{
    QByteArray frame(8, '\0');
    frame[0] = static_cast<char>(inputs);
    for (int k = 0; k < inputs; ++k) {
        const char block[6] = {0, 0, static_cast<char>(10 * (k + 1)), 0, 0, 0};
        frame.append(block, 6);
    }
    return QString::fromLatin1(frame.toBase64());
}

MixerFaderDefinition input(const char* id, int channel)
{
    return {QString::fromLatin1(id), QStringLiteral("In"), MixerFaderKind::input, channel, 0, std::nullopt};
}

// The channel → fader table is built once per registration change; a fader registered, moved or
// added between frames must be in the next frame, in channel order, then registration order.
TEST(SoundcraftMeterTable, FollowsRegistrationsBetweenFrames)
{
    vantorel::log::setQuiet(true);
    SoundcraftUiTiming timing;
    timing.openTimeoutMs = 1000;
    SoundcraftUiWebSocketDriver driver(timing);
    std::vector<std::pair<QString, int>> seen;
    MixerDriverCallbacks callbacks;
    callbacks.onMeterLevel = [&](const QString& id, double level) {
        seen.emplace_back(id, static_cast<int>(std::lround(level / 0.004167508166392142)));
    };
    vtest::await(connectNowhere(&driver, std::move(callbacks)));

    const auto frameSeen = [&] {
        seen.clear();
        driver.handleMeterFrame(meterFrame(4));
        return seen;
    };
    using Seen = std::vector<std::pair<QString, int>>;
    EXPECT_EQ(frameSeen(), Seen{});
    vtest::await(driver.getFader(input("a", 2)));
    EXPECT_EQ(frameSeen(), (Seen{{"a", 20}}));
    vtest::await(driver.getFader(input("b", 2)));
    vtest::await(driver.getFader(input("c", 1)));
    EXPECT_EQ(frameSeen(), (Seen{{"c", 10}, {"a", 20}, {"b", 20}}));
    vtest::await(driver.getFader(input("a", 4)));    // same id, another channel: replaced in place
    vtest::await(driver.getFader(input("far", 9)));  // beyond the frame's inputs
    EXPECT_EQ(frameSeen(), (Seen{{"c", 10}, {"b", 20}, {"a", 40}}));
}

}  // namespace
