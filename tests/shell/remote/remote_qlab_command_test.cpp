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
    ASSERT_TRUE(
        device->command(QStringLiteral("command q2 cueCommand workspaceID=%1 cue=\"99\" command=start").arg(ws)));
    ASSERT_TRUE(device->waitForType("commandAck", 2));
    const auto acks = device->ofType("commandAck");
    EXPECT_EQ(
        acks[0],
        Value::parse(R"({"type":"commandAck","commandID":"q1","status":"success","message":"Command completed."})"));
    EXPECT_EQ(acks[1]["status"], "error");
    EXPECT_FALSE(acks[1]["message"].get<std::string>().empty());

    channels::MethodChannel qlabChannel(messenger, channels::End::Console, "vantorel/qlab_direct");
    const auto running
        = vtest::await(qlabChannel.invokeMethod("getActiveCues", Value{{"workspaceID", vtest::kEveningID}}));
    ASSERT_TRUE(running.isSuccess()) << running.errorText();
    EXPECT_NE(running.value().dump().find("Overture"), std::string::npos) << running.value().dump();
}
