// The NETWORK tab: loading, validation, the writes and their failures, and the advertisement.
#include "admin_test_support.h"

#include "channels/platform_words.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_switch.h"
#include "console/admin/network_settings_panel.h"

#include <QComboBox>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

using channels::MethodCall;
using channels::MethodResult;
using channels::Value;
using vtest::AdminFixture;

// Holds a panel that has finished loading. Whatever a test wants to find stored, or wants to fail
// during loading, must be in place before this is constructed; failures meant for the save are
// switched on afterwards.
struct Panel {
    explicit Panel(AdminFixture& f)
        : panel(*f.state)
    {
        // Loading is asynchronous, and typing before it ends could be overwritten by the loaded
        // values. The wait gives up after two seconds without failing; the first test checks
        // loading() itself.
        vtest::pumpUntil([&] { return !panel.loading(); }, 2000);
    }
    // Returns once saving() is false again, whether the save succeeded, was refused or failed. The
    // outcome has to be read from status().
    void save()
    {
        panel.saveButton()->click();
        vtest::pumpUntil([&] { return !panel.saving(); }, 2000);
    }
    static void set(QLineEdit* field, const QString& text)
    {
        // Cleared first so that the text replaces the loaded value instead of being added to it.
        // Typing "6000" after "54013" would otherwise give "540136000".
        field->clear();
        AdminFixture::type(field, text);
    }
    NetworkSettingsPanel panel;
};

const QString kPorts = QStringLiteral("Enter valid port numbers between 1 and 65535.");
// Taken from the platform's word table, not written out, because the wording depends on the
// platform the test is built for.
const QString kSaved = QString::fromUtf8(platform::kWords.networkSavedMessage);

TEST(NetworkPanel, DefaultsWithNothingStored)
{
    AdminFixture f;
    Panel p(f);
    NetworkSettingsPanel& n = p.panel;
    EXPECT_FALSE(n.loading());
    EXPECT_FALSE(n.outputSwitch()->isChecked());
    EXPECT_FALSE(n.oscSwitch()->isChecked());
    // Discovery is the one switch that starts on; the test thus tells a default of true from a
    // value merely missing.
    EXPECT_TRUE(n.discoverySwitch()->isChecked());
    EXPECT_EQ(n.destinationField()->text(), QStringLiteral("localhost"));
    EXPECT_EQ(n.destinationPortField()->text(), QStringLiteral("54010"));
    EXPECT_EQ(n.oscPortField()->text(), QStringLiteral("54011"));
    EXPECT_EQ(n.plainUdpPortField()->text(), QStringLiteral("54012"));
    EXPECT_EQ(n.remotePortField()->text(), QStringLiteral("54013"));
    EXPECT_EQ(n.interfaceChoice()->currentText(), QStringLiteral("Automatic"));
    EXPECT_EQ(n.passcodeField()->text(), QString());
    EXPECT_EQ(n.passcodeField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(n.pinStatusText(), QStringLiteral("Remote PIN not configured"));
    EXPECT_FALSE(n.clearPinButton()->isEnabled());
    // The opening status must say that nothing has been saved, even though every field already
    // shows a usable default.
    EXPECT_EQ(n.status(), QStringLiteral("Network settings have not been saved yet."));
}

TEST(NetworkPanel, ValidationInOrderWritesNothing)
{
    // The values index the fields array in the loop below, so both must keep the same order.
    enum Field { DestinationPort, OscPort, PlainPort, RemotePort, Destination };
    struct Case {
        const char* name;
        Field field;
        const char* text;
        bool output;
        QString status;
    };
    // Limits are tested on both sides: 65535 is accepted while 65536 and 0 are refused. The
    // duplicate case sets the plain UDP port to 54011, the default OSC port, and must be refused
    // although both services are off. An empty destination only matters once output is on.
    const Case cases[] = {
        {"spaces around digits", RemotePort, "  6000 ", false, kSaved},
        {"zero", OscPort, "0", false, kPorts},
        {"too big", PlainPort, "65536", false, kPorts},
        {"text", DestinationPort, "http", false, kPorts},
        {"empty", RemotePort, "", false, kPorts},
        {"largest", RemotePort, "65535", false, kSaved},
        {"duplicate while switched off", PlainPort, "54011", false, "Each network service must use a different port."},
        {"empty destination, output off", Destination, "  ", false, kSaved},
        {"empty destination, output on", Destination, "  ", true,
         "Enter a destination address before enabling network output."},
        {"ports checked before the destination", DestinationPort, "0", true, kPorts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new controller and panel, so the other fields hold their defaults and
        // an earlier successful save cannot influence a later case.
        AdminFixture f;
        Panel p(f);
        NetworkSettingsPanel& n = p.panel;
        QLineEdit* fields[] = {n.destinationPortField(), n.oscPortField(), n.plainUdpPortField(), n.remotePortField(),
                               n.destinationField()};
        Panel::set(fields[c.field], QString::fromLatin1(c.text));
        // Applies to the last case only: it now has two faults, port "0" and no destination with
        // output on, and the port message must win.
        if (c.field == DestinationPort && c.output)
            Panel::set(n.destinationField(), QString());
        n.outputSwitch()->setChecked(c.output);
        // Counted after the edits, so the comparison covers the save alone. A refused save must
        // not have written even the values that were valid.
        const int writesBefore = f.fixture.settings->writeCount;
        p.save();
        EXPECT_EQ(n.status(), c.status);
        if (c.status != kSaved) {
            EXPECT_EQ(f.fixture.settings->writeCount, writesBefore);
        }
    }
    AdminFixture f;
    Panel p(f);
    Panel::set(p.panel.remotePortField(), QStringLiteral(" 6000 "));
    p.save();
    // Reads the port back as a number, which shows that the spaces around " 6000 " were dropped
    // before storing and not just tolerated by validation.
    EXPECT_EQ(f.fixture.settings->getInt(QStringLiteral("network_remote_port")), 6000);
}

TEST(NetworkPanel, WritesEveryValueInOrderAndSecretsOnlyToTheSecureStore)
{
    AdminFixture f;
    // An interface name that the choice does not offer, and a PIN that is already stored, are both
    // in place before the panel loads.
    f.fixture.settings->setString(QStringLiteral("network_interface"), QStringLiteral("Thunderbolt"));
    f.fixture.secure->entries[QStringLiteral("remote_pin")] = QStringLiteral("9999");
    Panel p(f);
    NetworkSettingsPanel& n = p.panel;
    EXPECT_EQ(n.interfaceChoice()->currentText(), QStringLiteral("Automatic"));  // unknown shown as Automatic
    EXPECT_EQ(n.pinStatusText(), QStringLiteral("Remote PIN configured"));
    n.outputSwitch()->setChecked(true);
    Panel::set(n.destinationField(), QStringLiteral(" 127.0.0.1 "));
    Panel::set(n.passcodeField(), QStringLiteral(" s3cret "));
    p.save();
    EXPECT_EQ(n.status(), kSaved);
    // The list checks three things at once: the order of the writes, that network_interface keeps
    // its old first place when overwritten, and that neither the passcode nor the PIN appears
    // among the ordinary settings.
    const QStringList expected{"network_interface",  // stored before the panel opened
                               "network_output_enabled",     "network_osc_enabled", "network_bonjour_enabled",
                               "network_output_destination", "network_output_port", "network_osc_port",
                               "network_plain_udp_port",     "network_remote_port", "network_output_protocol"};
    EXPECT_EQ(f.fixture.settings->keys(), expected);
    // Since an unknown interface is shown as Automatic, saving replaces the stored name with what
    // was shown.
    EXPECT_EQ(f.fixture.settings->getString(QStringLiteral("network_interface")), QStringLiteral("Automatic"));
    EXPECT_EQ(f.fixture.settings->getString(QStringLiteral("network_output_destination")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(f.fixture.settings->getString(QStringLiteral("network_output_protocol")), QStringLiteral("UDP"));
    // Secrets are trimmed like the other text fields, so the entry holds the passcode without its
    // surrounding spaces.
    EXPECT_EQ(f.fixture.secure->entries[QStringLiteral("network_passcode")], QStringLiteral("s3cret"));

    // The clear button changes nothing stored until a save; the save then deletes the entry.
    QTest::mouseClick(n.clearPinButton(), Qt::LeftButton);
    EXPECT_EQ(n.remotePinField()->text(), QString());
    EXPECT_EQ(n.pinStatusText(), QStringLiteral("Remote PIN not configured"));
    EXPECT_FALSE(n.clearPinButton()->isEnabled());
    EXPECT_EQ(f.fixture.secure->entries[QStringLiteral("remote_pin")], QStringLiteral("9999"));
    // Emptying the passcode field by hand must have the same effect as the clear button has for
    // the PIN: the save removes the entry instead of storing an empty one, hence the counts of
    // zero.
    Panel::set(n.passcodeField(), QString());
    p.save();
    EXPECT_EQ(f.fixture.secure->entries.count(QStringLiteral("remote_pin")), 0u);
    EXPECT_EQ(f.fixture.secure->entries.count(QStringLiteral("network_passcode")), 0u);

    Panel::set(n.remotePinField(), QStringLiteral(" 4321 "));
    // The clear button follows the text in the field, not the store: here the stored PIN is
    // already gone, and typing a new one enables the button before any save.
    EXPECT_TRUE(n.clearPinButton()->isEnabled());
    EXPECT_EQ(n.remotePinField()->echoMode(), QLineEdit::Password);
    n.showPinButton()->click();
    EXPECT_EQ(n.remotePinField()->echoMode(), QLineEdit::Normal);
    p.save();
    EXPECT_EQ(f.fixture.secure->entries[QStringLiteral("remote_pin")], QStringLiteral("4321"));
    EXPECT_EQ(n.pinStatusText(), QStringLiteral("Remote PIN configured"));
}

TEST(NetworkPanel, APasscodeLeftInTheSettingsMovesToTheSecureStore)
{
    AdminFixture f;
    // A passcode in the ordinary settings is what the panel must not leave there. No save is
    // pressed in this test, so the move has to happen during loading: the value is shown, removed
    // from the settings and written to the secure store.
    f.fixture.settings->setString(QStringLiteral("network_passcode"), QStringLiteral("fromlayout"));
    Panel p(f);
    EXPECT_EQ(p.panel.passcodeField()->text(), QStringLiteral("fromlayout"));
    EXPECT_FALSE(f.fixture.settings->contains(QStringLiteral("network_passcode")));
    EXPECT_EQ(f.fixture.secure->entries[QStringLiteral("network_passcode")], QStringLiteral("fromlayout"));
}

// Reports failure by its return value instead of throwing, so a caller that ignores the result
// would take the save as done. Reading still works as in the base class.
struct RefusingSecureStore : InMemorySecureStore {
    QCoro::Task<bool> write(QString, QString) override { co_return false; }
};

TEST(NetworkPanel, AFailedWriteIsReportedWithTheStoresError)
{
    struct Case {
        const char* name;
        bool settingsFail;
        QString status;
    };
    const Case cases[] = {
        {"settings store", true, "Could not save network settings: Injected write failure."},
        {"secure store", false, "Could not save network settings: The secure store could not be written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdminFixture f;
        // The store is swapped before the panel is built, so the panel meets the refusing one from
        // the start.
        if (!c.settingsFail)
            f.state->platform.secureStore = std::make_shared<RefusingSecureStore>();
        Panel p(f);
        // Switched on only after loading, so the injected failure hits the save. The passcode
        // typed next gives the secure store something to write, which the second case needs in
        // order to fail.
        f.fixture.settings->failWrites = c.settingsFail;
        Panel::set(p.panel.passcodeField(), QStringLiteral("abc"));
        p.save();
        EXPECT_TRUE(p.panel.status().startsWith(c.status)) << p.panel.status().toStdString();
        // A failed save must leave the button usable, so that the user can try again.
        EXPECT_TRUE(p.panel.saveButton()->isEnabled());
    }
}

// A new passcode must protect remote access at once, not at whatever updates the advertisement next.
TEST(NetworkPanel, SavingUpdatesTheAdvertisementAtOnce)
{
    AdminFixture f;
    std::vector<Value> started;
    // The test takes the shell's end of the channel, so it receives the calls that the controller
    // makes to its platform side.
    channels::MethodChannel remote(f.fixture.messenger, channels::End::Shell, "vantorel/remote_discovery");
    remote.setMethodCallHandler([&started](MethodCall c) -> QCoro::Task<MethodResult> {
        if (c.method == "startAdvertising")
            started.push_back(c.arguments);
        // The handler itself is no coroutine; it hands the result to a small one as a parameter.
        // The result is thus copied into the coroutine's own frame and nothing there refers to the
        // handler's captures.
        return [](MethodResult r) -> QCoro::Task<MethodResult> { co_return r; }(MethodResult::success());
    });
    f.state->markLayoutActive();
    Panel p(f);
    Panel::set(p.panel.passcodeField(), QStringLiteral("s3cret"));
    Panel::set(p.panel.remotePortField(), QStringLiteral("54100"));
    p.save();
    // The call travels through the messenger and may come after the save has ended, so it is
    // polled for.
    ASSERT_TRUE(vtest::pumpUntil([&] { return !started.empty(); }, 2000));
    // The last call counts, because earlier ones may have been made with the values from before
    // the save.
    EXPECT_EQ(started.back()["passcode"], "s3cret");
    EXPECT_EQ(started.back()["port"], 54100);
}

// The one failure after both stores took the save: the shell could not bind the new port. Every
// value written goes back, so what is stored is what the running service uses.
TEST(NetworkPanel, AnAdvertisementTheShellRefusesPutsEveryValueBack)
{
    AdminFixture f;
    f.fixture.secure->entries[QStringLiteral("network_passcode")] = QStringLiteral("old-code");
    f.fixture.settings->setInt(QStringLiteral("network_remote_port"), 54013);
    channels::MethodChannel remote(f.fixture.messenger, channels::End::Shell, "vantorel/remote_discovery");
    remote.setMethodCallHandler([](MethodCall c) -> QCoro::Task<MethodResult> {
        // Only starting the advertisement is refused. Other methods succeed, so the failure comes
        // from the port and not from a dead channel.
        const MethodResult answer = c.method == "startAdvertising"
            ? MethodResult::error("bind", std::string("Port 54100 is already in use."))
            : MethodResult::success();
        return [](MethodResult r) -> QCoro::Task<MethodResult> { co_return r; }(answer);
    });
    f.state->markLayoutActive();
    Panel p(f);
    // Taken after loading and before the edits. Only the port is stored at the start, while a save
    // writes several more keys; putting everything back therefore means removing new keys as well
    // as restoring old values.
    const QStringList keys = f.fixture.settings->keys();
    Panel::set(p.panel.passcodeField(), QStringLiteral("new-code"));
    Panel::set(p.panel.remotePortField(), QStringLiteral("54100"));
    p.save();
    // The shell's own message must reach the user behind the usual prefix, since it names the port
    // that is taken.
    EXPECT_EQ(p.panel.status(), QStringLiteral("Could not save network settings: Port 54100 is already in use."));
    EXPECT_EQ(f.fixture.settings->keys(), keys);
    EXPECT_EQ(f.fixture.settings->getInt(QStringLiteral("network_remote_port")), 54013);
    EXPECT_EQ(f.fixture.secure->entries[QStringLiteral("network_passcode")], QStringLiteral("old-code"));
}

// A secret that could not be read was loaded as empty, and the next save deleted it.
TEST(NetworkPanel, SecretsThatCouldNotBeReadAreNeitherShownNorSaved)
{
    AdminFixture f;
    f.fixture.secure->entries[QStringLiteral("network_passcode")] = QStringLiteral("2468");
    f.fixture.secure->entries[QStringLiteral("remote_pin")] = QStringLiteral("9999");
    f.fixture.secure->readFailure = QStringLiteral("the system keyring refused access");
    Panel p(f);
    NetworkSettingsPanel& n = p.panel;
    // Each unreadable secret gets its own sentence with the store's reason, and the closing advice
    // appears once for both.
    EXPECT_EQ(n.status(),
              QStringLiteral("The network passcode could not be read (the system keyring refused access). "
                             "The Remote PIN could not be read (the system keyring refused access). It is "
                             "not shown, and saving leaves it as it is."));
    // The fields are disabled as well as empty, since an enabled empty field would mean "delete
    // this" on the next save.
    for (QLineEdit* field : {n.passcodeField(), n.remotePinField()}) {
        EXPECT_FALSE(field->isEnabled());
        EXPECT_EQ(field->text(), QString());
    }
    EXPECT_FALSE(n.clearPinButton()->isEnabled());

    // An ordinary setting is changed to show that a save still goes through while the secrets are
    // left alone.
    Panel::set(n.remotePortField(), QStringLiteral("54100"));
    f.fixture.secure->writesBeforeFailure = 0;  // any secret written would now fail the save
    p.save();
    EXPECT_EQ(n.status(), kSaved);
    EXPECT_EQ(f.fixture.settings->getInt(QStringLiteral("network_remote_port")), 54100);
    // Counting writes catches a secret rewritten with the same value, which comparing the entries
    // below could not show.
    EXPECT_EQ(f.fixture.secure->writeCount, 0);
    EXPECT_EQ(f.fixture.secure->entries[QStringLiteral("network_passcode")], QStringLiteral("2468"));
    EXPECT_EQ(f.fixture.secure->entries[QStringLiteral("remote_pin")], QStringLiteral("9999"));
}

// The save wrote key by key in the order the switches came, stopping at the first failure: the
// discovery switch and the port could be new while the passcode was old.
TEST(NetworkPanel, AStoreFailingAfterNWritesLeavesEveryKeyOld)
{
    struct Case {
        const char* name;
        int secureWrites;  // before the secure store fails (-1: never)
        bool settingsFail;
    };
    // The first case fails at the first secret, before any secret is stored. The second lets both
    // secrets through and then fails the settings, so the secrets already written must be put
    // back.
    const Case cases[] = {
        {"passcode write fails", 0, false},
        {"settings store fails after the secrets", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdminFixture f;
        f.fixture.secure->entries[QStringLiteral("network_passcode")] = QStringLiteral("old-code");
        f.fixture.secure->entries[QStringLiteral("remote_pin")] = QStringLiteral("1111");
        // Stored as off, so switching discovery on below is a real change, and a half-finished
        // save would show up in this key.
        f.fixture.settings->setBool(QStringLiteral("network_bonjour_enabled"), false);
        std::vector<std::string> shellCalls;
        channels::MethodChannel remote(f.fixture.messenger, channels::End::Shell, "vantorel/remote_discovery");
        remote.setMethodCallHandler([&shellCalls](MethodCall call) -> QCoro::Task<MethodResult> {
            shellCalls.push_back(call.method);
            return [](MethodResult r) -> QCoro::Task<MethodResult> { co_return r; }(MethodResult::success());
        });
        f.state->markLayoutActive();
        Panel p(f);
        NetworkSettingsPanel& n = p.panel;
        const auto before = f.fixture.settings->keys();
        // Runs parallel to before: values[i] belongs to before[i]. The comparison at the end uses
        // the same index for both.
        std::vector<std::optional<SettingValue>> values;
        for (const QString& key : before)
            values.push_back(f.fixture.settings->value(key));
        Panel::set(n.passcodeField(), QStringLiteral("new-code"));
        Panel::set(n.remotePinField(), QStringLiteral("2222"));
        Panel::set(n.remotePortField(), QStringLiteral("54100"));
        n.discoverySwitch()->setChecked(true);
        f.fixture.secure->writesBeforeFailure = c.secureWrites;
        f.fixture.secure->writeCount = 0;
        f.fixture.settings->failWrites = c.settingsFail;
        // Lets calls caused by loading and by markLayoutActive() arrive first; they are then
        // cleared, so the list holds only what the save causes.
        vtest::pumpFor(20);
        shellCalls.clear();
        p.save();
        // Waits beyond the end of the save, because an advertisement sent by mistake could arrive
        // late and slip past the final check.
        vtest::pumpFor(50);
        f.fixture.settings->failWrites = false;
        EXPECT_TRUE(n.status().startsWith(QStringLiteral("Could not save network settings: ")))
            << n.status().toStdString();
        // The same keys in the same order means that nothing was added by the failed save; the
        // loop below then compares each value.
        EXPECT_EQ(f.fixture.settings->keys(), before);
        for (qsizetype i = 0; i < before.size(); ++i)
            EXPECT_TRUE(f.fixture.settings->value(before[i]) == values[size_t(i)]) << before[i].toStdString();
        // In the second case both secrets had been replaced before the failure, so finding the old
        // ones here shows that they were written back.
        EXPECT_EQ(f.fixture.secure->entries[QStringLiteral("network_passcode")], QStringLiteral("old-code"));
        EXPECT_EQ(f.fixture.secure->entries[QStringLiteral("remote_pin")], QStringLiteral("1111"));
        // Nothing was advertised from a save that did not complete.
        EXPECT_TRUE(shellCalls.empty()) << shellCalls.front();
    }
}

}  // namespace
}  // namespace vantorel::console
