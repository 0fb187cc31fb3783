// What a NETWORK tab save may store, decided from the form and the secrets as loaded.
#include "console/admin/network_settings_plan.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantorel::console {

// Sits outside the unnamed namespace, beside the type it compares, so that argument-dependent
// lookup finds it when two vectors of writes are compared. Including previous means a wrong
// rollback value fails a case just as a wrong new value does.
bool operator==(const NetworkSecretWrite& a, const NetworkSecretWrite& b)
{
    return a.key == b.key && a.value == b.value && a.previous == b.previous;
}

namespace {

// Baseline that the planner accepts: four different ports in range and a destination. Members not
// set here keep the form's own defaults, so both secrets start empty and a case only has to edit
// what it is about.
NetworkSettingsForm formAsLoaded()
{
    NetworkSettingsForm f;
    f.destination = QStringLiteral("localhost");
    f.destinationPort = QStringLiteral("54010");
    f.networkInterface = QStringLiteral("Automatic");
    f.oscPort = QStringLiteral("54011");
    f.plainUdpPort = QStringLiteral("54012");
    f.remotePort = QStringLiteral("54013");
    return f;
}

TEST(NetworkSettingsPlan, RefusalsInOrderAndOnlyReadableChangedSecretsWritten)
{
    const QString ports = QStringLiteral("Enter valid port numbers between 1 and 65535.");
    const QString destination = QStringLiteral("Enter a destination address before enabling network output.");
    const QString clash = QStringLiteral("Each network service must use a different port.");
    const LoadedNetworkSecret none;
    // The flag is what tells this apart from none: both hold an empty value, but here the stored
    // secret exists beyond reach and must not be taken for an absent one.
    const LoadedNetworkSecret unreadable{QString(), true};
    const QString passcode = network_key::passcode;
    const QString pin = network_key::remotePin;
    // One row: edit changes a fresh baseline form, loaded is what the store gave, and the answer
    // must be either the refusal text or a plan whose secret writes equal secrets exactly, order
    // included.
    struct Case {
        const char* name;
        std::function<void(NetworkSettingsForm&)> edit;
        LoadedNetworkSecrets loaded;
        QString refusal;  // empty: a plan with `secrets`
        std::vector<NetworkSecretWrite> secrets = {};
    };
    // Secrets are planned by comparing the trimmed field with the loaded value. Equal means no
    // write, so " 2468 " against "2468" gives none. An empty field against "9999" gives a write
    // with an empty value, which stands for removal.
    const Case cases[] = {
        {"as loaded", [](auto&) {}, {none, none}, {}},
        {"smallest and largest ports, spaces around digits",
         [](auto& f) {
             // Both ends of the range are accepted, and " 6000 " counts as 6000. The remote port
             // stays at 54013, so the four ports still differ and no clash hides the result.
             f.destinationPort = "1";
             f.oscPort = "65535";
             f.plainUdpPort = " 6000 ";
         },
         {none, none},
         {}},
        {"output port zero", [](auto& f) { f.destinationPort = "0"; }, {none, none}, ports},
        {"OSC port too big", [](auto& f) { f.oscPort = "65536"; }, {none, none}, ports},
        {"plain port empty", [](auto& f) { f.plainUdpPort = "  "; }, {none, none}, ports},
        {"remote port text", [](auto& f) { f.remotePort = "http"; }, {none, none}, ports},
        {"blank destination, output off", [](auto& f) { f.destination = " \t "; }, {none, none}, {}},
        {"blank destination, output on",
         [](auto& f) {
             f.outputEnabled = true;
             f.destination = " ";
         },
         {none, none},
         destination},
        {"ports judged before the destination",
         [](auto& f) {
             // Two faults at once, a missing destination with output on and a port of 0. Getting
             // the ports message shows that the port check comes first.
             f.outputEnabled = true;
             f.destination = "";
             f.remotePort = "0";
         },
         {none, none},
         ports},
        {"destination judged before a clash",
         [](auto& f) {
             // 54010 is already the baseline output port, so this form has both a clash and no
             // destination. Together with the case above it fixes the order: ports, destination,
             // clash.
             f.outputEnabled = true;
             f.destination = "";
             f.oscPort = "54010";
         },
         {none, none},
         destination},
        {"clash between services switched off", [](auto& f) { f.remotePort = " 54012"; }, {none, none}, clash},
        {"new passcode, trimmed",
         [](auto& f) { f.passcode = " s3cret "; },
         {none, none},
         {},
         {{passcode, "s3cret", ""}}},
        {"passcode as loaded but for spaces", [](auto& f) { f.passcode = " 2468 "; }, {{"2468"}, none}, {}},
        {"cleared PIN removes it", [](auto&) {}, {none, {"9999"}}, {}, {{pin, "", "9999"}}},
        {"both changed: the passcode first",
         [](auto& f) {
             // Both writes carry the loaded value as previous, which is what a later rollback
             // needs. Vector equality makes the passcode-first order part of the expectation.
             f.passcode = "new";
             f.remotePin = "2222";
         },
         {{"old"}, {"1111"}},
         {},
         {{passcode, "new", "old"}, {pin, "2222", "1111"}}},
        {"unreadable secrets are left alone, even when typed over",
         [](auto& f) {
             // The empty passcode would look like a removal and the typed PIN like a change, but
             // neither can be compared with an unreadable value, so the plan holds no writes at
             // all.
             f.passcode = "";
             f.remotePin = "2222";
         },
         {unreadable, unreadable},
         {}},
        {"an unreadable PIN does not stop the passcode",
         [](auto& f) { f.passcode = "new"; },
         {none, unreadable},
         {},
         {{passcode, "new", ""}}},
        {"a refused form writes no secret either",
         [](auto& f) {
             // A refusal is the other alternative of the variant, so the changed passcode has no
             // plan to travel in.
             f.passcode = "new";
             f.oscPort = "0";
         },
         {none, none},
         ports},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkSettingsForm form = formAsLoaded();
        c.edit(form);
        const auto answer = planNetworkSettingsSave(form, c.loaded);
        if (!c.refusal.isEmpty()) {
            // Checked with ASSERT because std::get on the wrong alternative throws and would end
            // the whole table instead of reporting this case.
            ASSERT_TRUE(std::holds_alternative<QString>(answer));
            EXPECT_EQ(std::get<QString>(answer), c.refusal);
            continue;
        }
        // The streamed text is evaluated only when the assertion fails, so reading the refusal
        // here does not throw for a case that did get a plan.
        ASSERT_TRUE(std::holds_alternative<NetworkSettingsPlan>(answer)) << std::get<QString>(answer).toStdString();
        const auto& plan = std::get<NetworkSettingsPlan>(answer);
        EXPECT_EQ(plan.secrets, c.secrets);
        // The settings are planned in full even when the form is as loaded; the ten entries are
        // spelled out in the list further down.
        EXPECT_EQ(plan.settings.size(), 10u);
        EXPECT_TRUE(plan.restartAdvertising);
    }

    // Every setting, trimmed and typed as the store keeps it, and the secrets' way back.
    NetworkSettingsForm form = formAsLoaded();
    form.outputEnabled = true;
    form.destination = " 127.0.0.1 ";
    form.remotePort = " 54100 ";
    form.networkInterface = "Wi-Fi";
    form.discoveryEnabled = false;
    form.passcode = "s3cret";
    // One secret of each kind: a passcode that had no stored value and a PIN that is loaded as
    // "9999" but empty in the form, so it is to be removed.
    const auto answer = planNetworkSettingsSave(form, {none, {"9999"}});
    ASSERT_TRUE(std::holds_alternative<NetworkSettingsPlan>(answer));
    const auto& plan = std::get<NetworkSettingsPlan>(answer);
    // Compared as an ordered list of key and typed value. Ports must arrive as 64-bit integers, so
    // " 54100 " becomes 54100 and not text, and the destination loses its spaces.
    const std::vector<std::pair<QString, SettingValue>> settings{
        {"network_output_enabled", true},
        {"network_osc_enabled", false},
        {"network_bonjour_enabled", false},
        {"network_output_destination", QStringLiteral("127.0.0.1")},
        {"network_output_port", qint64(54010)},
        {"network_osc_port", qint64(54011)},
        {"network_plain_udp_port", qint64(54012)},
        {"network_remote_port", qint64(54100)},
        {"network_output_protocol", QStringLiteral("UDP")},
        {"network_interface", QStringLiteral("Wi-Fi")},
    };
    EXPECT_EQ(plan.settings, settings);
    // An empty value turns into nullopt, meaning remove the key, so the store never receives an
    // empty PIN.
    EXPECT_EQ(plan.secretChanges(), (SecretChanges{{passcode, "s3cret"}, {pin, std::nullopt}}));
    // The reverse of the changes, built from previous: the passcode had none, so undoing it
    // removes the key, while the PIN goes back to "9999".
    EXPECT_EQ(plan.secretRollback(), (SecretChanges{{passcode, std::nullopt}, {pin, "9999"}}));
}

}  // namespace
}  // namespace vantorel::console
