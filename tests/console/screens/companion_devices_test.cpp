// What the shell says of companion devices, as the operator sees it: the header's count and the
// message bar's line for a device's command.
#include "console/screens/header_bar.h"
#include "console/screens/home_screen.h"
#include "console/widgets/outlined_text.h"
#include "screens_test_support.h"

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

using channels::MethodResult;
using channels::Value;

TEST(CompanionDevices, TheHeaderCountsDevicesAndTheMessageBarNamesTheOneThatActed)
{
    // Started, so the console answers the shell's channel.
    vtest::ControllerFixture fixture;
    VantorelHomeState& state = fixture.start();
    vtest::MessageLog log(state);
    HomeScreen screen(state);
    screen.resize(1280, 800);
    screen.show();
    QApplication::processEvents();
    channels::MethodChannel shell(fixture.messenger, channels::End::Shell, "vantorel/remote_discovery");
    OutlinedText* devices = screen.header()->devices();
    EXPECT_FALSE(devices->isVisible());

    struct Row {
        int count;
        const char* shown;  // empty: hidden
    };
    const Row rows[] = {{1, "1 device connected"}, {3, "3 devices connected"}, {0, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        ASSERT_TRUE(vtest::await(shell.invokeMethod("remoteDevicesChanged", Value{{"count", row.count}})).isSuccess());
        QApplication::processEvents();
        EXPECT_EQ(devices->isVisible(), *row.shown != '\0');
        EXPECT_EQ(devices->text(), QString::fromUtf8(row.shown));
        if (devices->isVisible()) {
            // Beside the title, never over it.
            EXPECT_LE(screen.header()->title()->geometry().right(), devices->geometry().left());
        }
    }
    EXPECT_FALSE(vtest::await(shell.invokeMethod("remoteDevicesChanged", Value{{"count", -1}})).isSuccess());

    ASSERT_TRUE(vtest::await(shell.invokeMethod("remoteCommandCarriedOut",
                                                Value{{"device", "FOH iPad"}, {"message", "QLab cue 2 started."}}))
                    .isSuccess());
    ASSERT_TRUE(vtest::pumpUntil([&] { return !log.messages.isEmpty(); }));
    EXPECT_EQ(log.messages.last(), QStringLiteral("FOH iPad \u2013 QLab cue 2 started."));
}

}  // namespace
}  // namespace vantorel::console
