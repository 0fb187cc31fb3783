// The console's side of the remote service against the real shell: advertisement, layout
// publishing and a device's mixer commands reaching the X Air stand-in.
#include "channels/platform_words.h"
#include "console/mixer/mixer_connection.h"
#include "console/mixer/mixer_models.h"
#include "console/mixer/standin_process.h"
#include "console/remote/remote_publisher.h"
#include "osc/osc_codec.h"
#include "shell/app_delegate.h"
#include "shell/remote/remote_device_process.h"
#include "shell/remote/remote_discovery_service.h"
#include "support/controller_fixture.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace vantorel;
using channels::MethodCall;
using channels::MethodResult;
using channels::Value;
using console::MixerFaderDefinition;
using console::MixerModel;

namespace {

// An id the model's list lacks gives a default-constructed definition, not a failure, so a
// mistyped id shows only later, in what the test expects of the fader.
MixerFaderDefinition catalogue(MixerModel model, const char* id)
{
    for (const auto& f : console::availableMixerFaders(model))
        if (f.id == QLatin1String(id))
            return f;
    return {};
}

// The console on a fake shell end that records every remote-discovery call.
struct PublisherFixture : ::testing::Test {
    // The handler sits on the shell end of the channel the console calls, in place of the real
    // service. What the tests compare is the call itself, with its method and arguments.
    PublisherFixture()
    {
        shell.setMethodCallHandler([this](MethodCall c) { return answer(std::move(c)); });
    }
    // Records the call before it replies. A test that has awaited a console operation which waits
    // for the shell's answer therefore finds the call in the list already. The answer is success
    // with an empty object.
    QCoro::Task<MethodResult> answer(MethodCall call)
    {
        calls.push_back({call.method, call.arguments});
        co_return MethodResult::success(Value::object());
    }
    // Starts the console, lets its start-up calls arrive for 50 ms and drops them, so a test sees
    // just the calls it causes itself. Settings the console should find at start-up must be in
    // place before this.
    console::VantorelHomeState& start()
    {
        auto& state = fixture.start();
        vtest::pumpFor(50);
        calls.clear();
        return state;
    }
    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        for (const auto& c : calls)
            out.push_back(c.method);
        return out;
    }

    vtest::LogCapture logs;
    vtest::ControllerFixture fixture;
    // Built on the messenger of the fixture, so it must stay declared after it: members are
    // constructed in this order and destroyed in reverse.
    channels::MethodChannel shell{fixture.messenger, channels::End::Shell, "vantorel/remote_discovery"};
    std::vector<MethodCall> calls;
};

// A store whose writes fail, as a locked keyring does.
class RefusingSecureStore : public console::InMemorySecureStore {
public:
    // Reports failure and stores nothing; the rest is inherited from the in-memory store.
    QCoro::Task<bool> write(QString, QString) override { co_return false; }
};

}  // namespace

TEST_F(PublisherFixture, advertisementFollowsTheActiveLayoutTheSwitchAndThePort)
{
    auto& state = start();
    // No layout is active yet: the first call tells the shell to stop, the second sends nothing.
    // That is why two awaited operations leave one entry.
    vtest::await(state.remote->_updateMacBonjourAdvertisement());
    vtest::await(state.remote->_publishActiveLayoutToRemote());
    EXPECT_EQ(methods(), std::vector<std::string>{"stopAdvertising"});

    state.markLayoutActive();
    // The spaces around the title are deliberate: the show name is advertised exactly as set,
    // while the layout name in a later test is trimmed.
    state.setDisplayTitle(QStringLiteral(" Gala Night "));
    calls.clear();
    vtest::await(state.remote->_updateMacBonjourAdvertisement());
    ASSERT_EQ(methods(), std::vector<std::string>{"startAdvertising"});
    // Nothing has been stored for port or passcode here, so this also pins what is sent then: port
    // 54013 and an empty string, not a missing key.
    EXPECT_EQ(calls[0].arguments, Value::parse(R"({"showName":" Gala Night ","port":54013,"passcode":""})"));

    // Changed while the console runs: the next update must read the port and the passcode afresh,
    // without a restart.
    fixture.settings->setInt("network_remote_port", 6001);
    fixture.secure->entries[QStringLiteral("network_passcode")] = QStringLiteral("2468");
    calls.clear();
    vtest::await(state.remote->_updateMacBonjourAdvertisement());
    EXPECT_EQ(calls.at(0).arguments, Value::parse(R"({"showName":" Gala Night ","port":6001,"passcode":"2468"})"));

    // The layout is still active here, so the switch alone must be enough to turn the update into
    // a stop.
    fixture.settings->setBool("network_bonjour_enabled", false);
    calls.clear();
    vtest::await(state.remote->_updateMacBonjourAdvertisement());
    EXPECT_EQ(methods(), std::vector<std::string>{"stopAdvertising"});
}

// Reading the passcode is also what moves it. The three parts cover an empty secure store, one
// that already has an entry, and one that refuses the write.
TEST_F(PublisherFixture, thePasscodeMovesFromTheSettingsToTheSecureStoreOnlyOnceItIsThere)
{
    auto& state = start();
    fixture.settings->setString("network_passcode", "1357");
    EXPECT_EQ(vtest::await(state.remote->readNetworkPasscode()).value, "1357");
    EXPECT_EQ(fixture.secure->entries[QStringLiteral("network_passcode")], "1357");
    EXPECT_FALSE(fixture.settings->contains("network_passcode"));

    // The secure store's entry wins; the settings copy goes anyway.
    fixture.settings->setString("network_passcode", "9999");
    EXPECT_EQ(vtest::await(state.remote->readNetworkPasscode()).value, "1357");
    EXPECT_FALSE(fixture.settings->contains("network_passcode"));

    // A failed move keeps the only copy rather than losing it.
    fixture.state.reset();
    // Swapped in after the old console state is gone and before the next start, so the second
    // console runs on the refusing store from the beginning.
    auto refusing = std::make_shared<RefusingSecureStore>();
    fixture.secure = refusing;
    auto& again = start();
    fixture.settings->setString("network_passcode", "1111");
    // The caller still gets the passcode although it could not be moved; the settings entry
    // staying is what lets the next read find it again.
    EXPECT_EQ(vtest::await(again.remote->readNetworkPasscode()).value, "1111");
    EXPECT_TRUE(fixture.settings->contains("network_passcode"));
}

TEST_F(PublisherFixture, thePublishedLayoutCarriesItsTrimmedNameAndWorkspace)
{
    auto& state = start();
    state.markLayoutActive();
    struct Row {
        std::optional<QString> activeName;
        QString workspace;
        std::string name;
        std::string workspaceID;
    };
    // A missing name and one of spaces alone both become "Show Control", so the fallback is chosen
    // after trimming. The workspace is trimmed too ("  W-1 " becomes "W-1"), but an empty one
    // stays an empty string.
    const Row rows[] = {
        {std::nullopt, QString(), "Show Control", ""},
        {QStringLiteral("  Act Two  "), QStringLiteral("  W-1 "), "Act Two", "W-1"},
        {QStringLiteral("   "), QStringLiteral("W-2"), "Show Control", "W-2"},
    };
    for (const Row& row : rows) {
        calls.clear();
        state.setActiveLayoutName(row.activeName);
        state.setQLabWorkspaceID(row.workspace);
        vtest::await(state.remote->_publishActiveLayoutToRemote());
        ASSERT_EQ(methods(), std::vector<std::string>{"updateLayout"});
        const Value& layout = calls[0].arguments["layout"];
        EXPECT_EQ(layout["name"], row.name);
        EXPECT_EQ(layout["qlabWorkspaceID"], row.workspaceID);
        EXPECT_TRUE(
            logs.contains(QString::fromUtf8(platform::kWords.layoutPublishedLog) + QString::fromStdString(row.name)));
    }
}

// The operations that change what devices show are done only once the devices have it: the
// publisher follows them without any of them calling it.
TEST_F(PublisherFixture, aChangeIsPublishedBeforeTheOperationThatMadeItIsDone)
{
    auto& state = start();
    state.markLayoutActive();
    const MixerFaderDefinition input = catalogue(MixerModel::behringerXr18, "input_1");
    struct Case {
        const char* what;
        std::function<QCoro::Task<>()> change;
        std::string published;
    };
    // The fader rows build on each other: input_1 is added, then renamed, then removed, so their
    // order matters. Each change is a function so that it starts inside the loop, after the
    // recorded calls were cleared.
    const Case cases[] = {
        {"show renamed", [&] { return state.saveCustomisationSettings(QStringLiteral("GALA")); }, "startAdvertising"},
        {"operator pages saved", [&] { return state.saveOperatorTabVisibility(true, false, true); }, "updateLayout"},
        {"fader added", [&] { return state.mixer->addMixerFader(input); }, "updateLayout"},
        {"fader renamed", [&] { return state.mixer->renameMixerFader(input, QStringLiteral("VOX")); }, "updateLayout"},
        {"fader removed", [&] { return state.mixer->removeMixerFader(input); }, "updateLayout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        logs.clear();
        vtest::await(c.change());
        // Mixer status calls are left out because they are not what is under test. The rest must
        // match exactly, so publishing twice for one change fails as well as not publishing.
        std::vector<std::string> published;
        for (const auto& m : methods())
            if (m != "updateMixerStatus")
                published.push_back(m);
        EXPECT_EQ(published, std::vector<std::string>{c.published});
        // Logged once the shell answered: the operation waited for it.
        if (c.published == "updateLayout") {
            EXPECT_TRUE(logs.containsPrefix(QString::fromUtf8(platform::kWords.layoutPublishedLog)));
        }
    }
}

// --- the whole way: device, shell, console, mixer ----------------------------------------------------

namespace {

// The real shell's channels and the console share one messenger, so what the console sends reaches
// the real remote service, and a device's command comes back to the console the same way.
struct EndToEndFixture : ::testing::Test {
    EndToEndFixture()
    {
        fader = catalogue(MixerModel::behringerXr18, "input_1");
        // The mixer and its one fader are written to the settings before the console starts.
        fixture.settings->setString("mixer_model", "behringerXr18");
        fixture.settings->setString("mixer_host", "127.0.0.1");
        fixture.settings->setInt("mixer_port", standIn.port);
        fixture.settings->setString("mixer_faders", console::encodeMixerFaders({fader}));
        // One free port serves both sides: the console reads it from the settings and advertises
        // on it, and the device is given it on its command line.
        port = vtest::freeRemotePort();
        fixture.settings->setInt("network_remote_port", port);
        delegate = std::make_unique<shell::AppDelegate>();
        delegate->registerQLabDirectChannel(&fixture.messenger);
        delegate->registerRemoteDiscoveryChannel(&fixture.messenger);
        shell::RemoteDiscoveryLimits limits;
        // The device is told the port directly, so these tests need no Bonjour daemon.
        limits.bonjourEnabled = false;
        delegate->remoteDiscovery->setLimits(limits);
    }

    // The console connected to the stand-in and advertising, a device that said hello.
    void startAll()
    {
        auto& state = fixture.start();
        // The order counts: the mixer is connected before any command can come, the layout is
        // active because otherwise the update would send a stop, and the service is advertising
        // before the device says hello.
        ASSERT_TRUE(vtest::pumpUntil([&] { return state.mixer->mixerConnected; }, 10000));
        state.markLayoutActive();
        vtest::await(state.remote->_updateMacBonjourAdvertisement());
        device = std::make_unique<vtest::RemoteDeviceProcess>(QStringList{"--port", QString::number(port)});
        ASSERT_TRUE(device->ready);
        ASSERT_TRUE(device->command("hello"));
        ASSERT_TRUE(device->waitForType("helloAck"));
    }

    vtest::LogCapture logs;
    vtest::StandInProcess standIn{QStringLiteral("xair-standin"), {"--port", "0"}};
    vtest::ControllerFixture fixture;
    std::unique_ptr<shell::AppDelegate> delegate;
    std::unique_ptr<vtest::RemoteDeviceProcess> device;
    MixerFaderDefinition fader;
    quint16 port = 0;
};

}  // namespace

TEST_F(EndToEndFixture, aFaderMoveFromTheDeviceArrivesAtTheMixerAsItsFaderDatagram)
{
    ASSERT_TRUE(standIn.running());
    startAll();
    // Another client of the mixer sees every change the console makes.
    QUdpSocket watcher;
    ASSERT_TRUE(watcher.bind(QHostAddress::LocalHost, 0));
    watcher.writeDatagram(vantorel::osc::OscCodec::encode("/xremote"), QHostAddress::LocalHost, standIn.port);
    vtest::pumpFor(100);

    ASSERT_TRUE(device->command("command f1 mixerSetFader id=input_1 value=0.25"));
    ASSERT_TRUE(device->waitForType("commandAck"));
    EXPECT_EQ(device->ofType("commandAck")[0],
              Value::parse(
                  R"({"type":"commandAck","commandID":"f1","status":"success","message":"Mixer command completed."})"));
    std::optional<vantorel::osc::OscMessage> seen;
    // Empties the socket on each pass and skips other addresses, since the watcher may be sent
    // more than this one change.
    ASSERT_TRUE(vtest::pumpUntil([&] {
        while (watcher.hasPendingDatagrams()) {
            const auto message = vantorel::osc::OscCodec::decode(watcher.receiveDatagram().data());
            if (message.address == "/ch/01/mix/fader")
                seen = message;
        }
        return seen.has_value();
    }));
    ASSERT_EQ(seen->arguments.size(), 1u);
    // 0.25 is exact in binary, so it survives the way through text, float and double; the plain
    // comparison in the status check below relies on that too.
    EXPECT_FLOAT_EQ(static_cast<float>(std::get<double>(seen->arguments[0])), 0.25f);
    // The console's new state goes back out to the devices.
    ASSERT_TRUE(vtest::pumpUntil([&] {
        // The fallback of -1 lies outside the fader range, so a status without this fader can't
        // pass for a match.
        for (const auto& status : device->ofType("mixerStatus"))
            if (status["values"].value("input_1", -1.0) == 0.25)
                return true;
        return false;
    }));
}

TEST_F(EndToEndFixture, theConsoleRefusesMixerCommandsItCannotCarryOut)
{
    ASSERT_TRUE(standIn.running());
    startAll();
    // Calls the console's handler from the shell end directly, so these arguments arrive as
    // written, without a device or the service's own handling in between.
    channels::MethodChannel shellEnd(fixture.messenger, channels::End::Shell, "vantorel/remote_discovery");
    struct Row {
        std::string method;
        const char* arguments;
        const char* code;
        const char* message;
    };
    // Each row is wrong in one respect: arguments that are no object, an unknown method, a fader
    // that isn't configured, 1.5 above the range, text for a mute state, an unknown action. The
    // later rows name input_1, which exists, so the refusal comes from the value or the action.
    const Row rows[] = {
        {"handleRemoteMixerCommand", "[]", "INVALID_MIXER_COMMAND", "The remote mixer command is invalid."},
        {"somethingElse", "{}", "INVALID_MIXER_COMMAND", "The remote mixer command is invalid."},
        {"handleRemoteMixerCommand", R"({"action":"mixerSetFader","id":"bus_9","value":0.5})", "MIXER_UNAVAILABLE",
         "The mixer or requested fader is unavailable."},
        {"handleRemoteMixerCommand", R"({"action":"mixerSetFader","id":"input_1","value":1.5})", "INVALID_FADER_VALUE",
         "Fader value must be between 0 and 1."},
        {"handleRemoteMixerCommand", R"({"action":"mixerSetMute","id":"input_1","muted":"yes"})", "INVALID_MUTE_VALUE",
         "A mute state is required."},
        {"handleRemoteMixerCommand", R"({"action":"mixerSolo","id":"input_1"})", "UNSUPPORTED_MIXER_COMMAND",
         "Unsupported mixer command."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        const MethodResult r = vtest::await(shellEnd.invokeMethod(row.method, Value::parse(row.arguments)));
        ASSERT_TRUE(r.isError());
        EXPECT_EQ(r.code(), row.code);
        EXPECT_EQ(r.message().value_or(""), row.message);
    }
    // A valid command through the same channel succeeds, which shows that the mixer was available
    // and the refusals above were about their arguments.
    const MethodResult muted = vtest::await(shellEnd.invokeMethod(
        "handleRemoteMixerCommand", Value::parse(R"({"action":"mixerSetMute","id":"input_1","muted":true})")));
    EXPECT_EQ(muted.value(), Value::parse(R"({"status":"success"})"));
    EXPECT_TRUE(fixture.state->mixer->mixerMuted[QStringLiteral("input_1")]);
}
