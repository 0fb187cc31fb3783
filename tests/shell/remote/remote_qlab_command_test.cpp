// Remote QLab commands through the real bridge, its queue and the QLab stand-in.
#include "shell/qlab/qlab_direct_bridge.h"
#include "shell/qlab/standin_process.h"
#include "shell/remote/remote_service_fixture.h"

using namespace vantorel;
using channels::Value;

using RemoteQLab = vtest::RemoteServiceFixture;

TEST_F(RemoteQLab, aCueCommandFromTheDeviceStartsTheCueInQLab)
{
    vtest::StandInProcess qlab(20.0);
    ASSERT_TRUE(qlab.start());
    delegate->qlabBridge->setOscPort(qlab.oscPort);
    ASSERT_TRUE(start().isSuccess());
    auto device = this->device();
    ASSERT_TRUE(device->command("hello"));
    ASSERT_TRUE(device->waitForType("helloAck"));

    const QString ws = QString::fromStdString(vtest::kEveningID);
    ASSERT_TRUE(
        device->command(QStringLiteral("command q1 cueCommand workspaceID=%1 cue=\"3\" command=start").arg(ws)));
    // command() returns once the device tool confirms the control line, not when the service
    // answers. Both commands may therefore be under way together, and the wait below is for two
    // acknowledgements.
    ASSERT_TRUE(
        device->command(QStringLiteral("command q2 cueCommand workspaceID=%1 cue=\"99\" command=start").arg(ws)));
    ASSERT_TRUE(device->waitForType("commandAck", 2));
    const auto acks = device->ofType("commandAck");
    // Acknowledgements are expected in sending order, so the first belongs to q1. For the failing
    // q2 only the status and a non-empty message are fixed, not the wording.
    EXPECT_EQ(
        acks[0],
        Value::parse(R"({"type":"commandAck","commandID":"q1","status":"success","message":"Command completed."})"));
    EXPECT_EQ(acks[1]["status"], "error");
    EXPECT_FALSE(acks[1]["message"].get<std::string>().empty());

    // Speaks as the console's end of the channel.
    channels::MethodChannel qlabChannel(messenger, channels::End::Console, "vantorel/qlab_direct");
    const auto running
        = vtest::await(qlabChannel.invokeMethod("getActiveCues", Value{{"workspaceID", vtest::kEveningID}}));
    ASSERT_TRUE(running.isSuccess()) << running.errorText();
    EXPECT_NE(running.value().dump().find("Overture"), std::string::npos) << running.value().dump();
}

// The console hears how many devices are registered and what each one's command did, under the
// name the device gave (or its address), and nothing of a command that failed.
TEST_F(RemoteQLab, theConsoleHearsTheDeviceCountAndWhatEachDeviceDid)
{
    vtest::StandInProcess qlab(20.0);
    ASSERT_TRUE(qlab.start());
    delegate->qlabBridge->setOscPort(qlab.oscPort);
    ASSERT_TRUE(start().isSuccess());
    // Filters the console's notices by method and keeps their arguments in order of arrival. Each
    // call builds a new list, so it can be polled.
    const auto said = [&](const char* method) {
        std::vector<Value> out;
        for (const Value& n : notices)
            if (n["method"] == method)
                out.push_back(n["arguments"]);
        return out;
    };
    auto foh = this->device();
    ASSERT_TRUE(foh->command(QStringLiteral(R"(send {"type":"hello","deviceName":"FOH iPad"})")));
    ASSERT_TRUE(foh->waitForType("helloAck"));
    // The acknowledgement reaches the device and the notice reaches the console by separate paths,
    // so having the first does not prove the second has arrived.
    ASSERT_TRUE(vtest::pumpUntil([&] { return said("remoteDevicesChanged").size() == 1; }));
    EXPECT_EQ(said("remoteDevicesChanged")[0], (Value{{"count", 1}}));
    auto other = this->device();
    ASSERT_TRUE(other->command("hello"));
    ASSERT_TRUE(other->waitForType("helloAck"));
    ASSERT_TRUE(vtest::pumpUntil([&] { return said("remoteDevicesChanged").size() == 2; }));
    EXPECT_EQ(said("remoteDevicesChanged")[1], (Value{{"count", 2}}));

    const QString ws = QString::fromStdString(vtest::kEveningID);
    // The device pointer is borrowed; foh and other must outlive the rows.
    struct Row {
        vtest::RemoteDeviceProcess* from;
        QString command;
        const char* device;  // null: no notice
        const char* message;
    };
    // The second device said hello without a name, so its notice carries its address instead.
    const Row rows[] = {
        {foh.get(), QStringLiteral("command q1 startCue workspaceID=%1 cue=\"3\"").arg(ws), "FOH iPad",
         "QLab cue 3 started."},
        {foh.get(), QStringLiteral("command q2 startCue workspaceID=%1 cue=\"99\"").arg(ws), nullptr, nullptr},
        {other.get(), QStringLiteral("command q3 cueCommand workspaceID=%1 cue=\"3\" command=stop").arg(ws),
         "Device at 127.0.0.1", "STOP sent to cue 3."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command.toStdString());
        // Both counts are taken before sending, since earlier rows leave their entries behind. For
        // q2, foh already holds the acknowledgement of q1, so the wait is for a second one.
        const std::size_t before = said("remoteCommandCarriedOut").size();
        const int acks = int(row.from->ofType("commandAck").size());
        ASSERT_TRUE(row.from->command(row.command));
        ASSERT_TRUE(row.from->waitForType("commandAck", acks + 1));
        // Gives a notice time to arrive after the acknowledgement. Without this pause the q2 row
        // could pass merely because an unwanted notice was still on its way.
        vtest::pumpFor(100);
        // Hides the fixture's own notices within the loop; this list holds only the
        // remoteCommandCarriedOut arguments.
        const auto notices = said("remoteCommandCarriedOut");
        if (!row.device) {
            EXPECT_EQ(notices.size(), before);
            continue;
        }
        ASSERT_EQ(notices.size(), before + 1);
        EXPECT_EQ(notices.back(), (Value{{"device", row.device}, {"message", row.message}}));
    }
}
