#include "admin_test_support.h"
#include "console/admin/admin_button.h"
#include "console/admin/admin_dialog.h"
#include "console/admin/mixer_admin_panel.h"
#include "console/admin/progress_spinner.h"
#include "console/mixer/mixer_connection.h"
#include "console/mixer/standin_process.h"
#include "console/screens/mixer_fader_strip.h"
#include "console/screens/strip_button.h"
#include "console/screens/vertical_fader.h"
#include "osc/osc_codec.h"
#include "support/controller_fixture.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QScrollBar>
#include <QUdpSocket>

namespace vantorel::console {
namespace {

using vtest::click;
using vtest::pumpUntil;
using vtest::shown;
using vtest::shownOne;

// Looks a fader up by id in the model's own catalogue, so tests use the same definitions as the
// add dialog. An unknown id gives a default-constructed definition rather than a failure, so a
// mistyped id only shows in later checks.
MixerFaderDefinition catalogue(MixerModel model, const char* id)
{
    for (const auto& f : availableMixerFaders(model))
        if (f.id == QLatin1String(id))
            return f;
    return {};
}

struct MixerFixture {
    MixerFixture()
    {
        state = &fixture.start(false);
        messages = std::make_unique<vtest::MessageLog>(*state);
        MixerConnection& m = *state->mixer;
        // At 100 seconds no automatic reconnect falls inside a test, so the attempts seen are
        // those the test started. The other values go the opposite way: short probes and a 400 ms
        // silence limit let a dead peer be noticed quickly.
        m.reconnectIntervalMs = 100000;
        m.driverFactory.xAirTiming.probeIntervalMs = 50;
        m.driverFactory.xAirTiming.silenceLimitMs = 400;
        m.driverFactory.xAirTiming.subscribeDelayMs = 10;
    }
    MixerConnection& mixer() { return *state->mixer; }
    // Writes the settings and faders directly, bypassing the setup dialog, and does not connect.
    // Tests that need a connection call connectMixer() afterwards and wait for mixerConnected.
    void useXAir(quint16 port, const MixerFaderList& faders, MixerModel model = MixerModel::behringerXr18)
    {
        mixer().mixerSettings
            = MixerConnectionSettings{model, QStringLiteral("127.0.0.1"), QStringLiteral("/"), int(port)};
        mixer().mixerFaders = faders;
    }
    MixerAdminPanel& panel()
    {
        // Deferred so that useXAir() can run first. Resetting _panel makes the next call build a
        // fresh panel from the settings of that moment.
        if (!_panel) {
            _panel = std::make_unique<MixerAdminPanel>(*state);
            _panel->resize(1280, 800);
            _panel->show();
            vtest::settle();
        }
        return *_panel;
    }
    // Gives null when no dialog is open, because value(0) on an empty list returns a default
    // pointer. Tests rely on this to check that a dialog has closed.
    AdminDialog* dialog() { return AdminDialog::openDialogs().value(0); }
    // Index 0 is CANCEL and index 1 the confirming button. An index past the end gives null.
    AdminButton* dialogButton(int i) { return shown<AdminButton>(dialog(), QStringLiteral("dialogButton")).value(i); }
    LabelledField* dialogField(const char* name)
    {
        return shownOne<LabelledField>(dialog(), QString::fromLatin1(name));
    }

    // Declared first so that it is destroyed last: the message log and the panel both refer to the
    // state the fixture provides.
    vtest::ControllerFixture fixture;
    VantorelHomeState* state = nullptr;
    std::unique_ptr<vtest::MessageLog> messages;
    std::unique_ptr<MixerAdminPanel> _panel;
};

TEST(MixerAdminPanel, SetupDialogStartsFromTheSavedSettingsAndAnEmptyAddressKeepsTheConnection)
{
    // Asks for port 0 and takes the actual port from standIn.port afterwards, so no fixed port has
    // to be free on the machine.
    vtest::StandInProcess standIn(QStringLiteral("xair-standin"), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(standIn.running());
    MixerFixture f;
    f.useXAir(standIn.port, {catalogue(MixerModel::behringerXr18, "input_1")});
    vtest::await(f.mixer().connectMixer());
    ASSERT_TRUE(pumpUntil([&] { return f.mixer().mixerConnected; }));
    f.panel();
    EXPECT_EQ(f.panel().endpointText(), QStringLiteral("Behringer XR18  \u2022  127.0.0.1"));
    // Green stands for connected. The silent-mixer test below checks the other two colours: yellow
    // while connecting and red when there is no connection.
    EXPECT_EQ(f.panel().dotColour(), QColor::fromRgba(0xFF00F000));
    EXPECT_TRUE(f.panel().disconnectButton()->isEnabled());

    // The second round is the real check: the first one changes model and host and then cancels,
    // so a dialog that kept its edits would show them on reopening.
    for (int round = 0; round < 2; ++round) {
        click(f.panel().setupButton());
        ASSERT_TRUE(f.dialog());
        EXPECT_EQ(f.dialog()->title(), QStringLiteral("DIGITAL MIXER SETUP"));
        // Each opening shows the saved settings, whatever the cancelled opening left behind.
        EXPECT_EQ(f.dialogField("mixerModelField")->combo()->currentText(), QStringLiteral("Behringer XR18"));
        EXPECT_EQ(f.dialogField("mixerHostField")->lineEdit()->text(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(f.dialogField("mixerPortField")->lineEdit()->text(), QString::number(standIn.port));
        vtest::choose(f.dialogField("mixerModelField"), 0);
        vtest::typeInto(f.dialogField("mixerHostField"), QStringLiteral("10.0.0.9"));
        // Choosing a model changes the pending model at once, while mixerSettings stays as it was
        // until a save. That split is what lets CANCEL drop the edit.
        EXPECT_EQ(f.mixer().pendingMixerModel, MixerModel::soundcraftUi12);
        click(f.dialogButton(0));  // CANCEL
        EXPECT_FALSE(f.dialog());
        EXPECT_EQ(f.mixer().mixerSettings.host, QStringLiteral("127.0.0.1"));
    }

    click(f.panel().setupButton());
    vtest::typeInto(f.dialogField("mixerHostField"), QString());
    click(f.dialogButton(1));  // SAVE SETTINGS
    // A save closes the dialog asynchronously, so its closing is polled for, unlike CANCEL above.
    ASSERT_TRUE(pumpUntil([&] { return !f.dialog(); }));
    EXPECT_EQ(f.messages->messages, QStringList{"Enter the mixer IP address first."});
    // An empty host must stop the save before it reaches the connection: the link stays up and the
    // old host stays in the settings.
    EXPECT_TRUE(f.mixer().mixerConnected);
    EXPECT_EQ(f.mixer().mixerSettings.host, QStringLiteral("127.0.0.1"));
}

TEST(MixerAdminPanel, AddFaderOffersTheModelsCatalogueMinusWhatIsPresent)
{
    MixerFixture f;
    // A Soundcraft Ui12 with every fader of its catalogue on the page: nothing left to offer,
    // and the tab scrolls through its 49 strips at full size instead of drawing them smaller.
    f.useXAir(1, availableMixerFaders(MixerModel::soundcraftUi12), MixerModel::soundcraftUi12);
    ASSERT_EQ(f.mixer().mixerFaders.size(), 49);
    click(f.panel().addFaderButton());
    EXPECT_FALSE(f.dialog());
    EXPECT_EQ(f.messages->messages, QStringList{"All currently available faders have been added."});
    EXPECT_EQ(f.panel().strips().size(), 49);
    // 40 * 360 is 14400. The 49 strips at 360 each make 17640, and taking off a view no taller
    // than the panel's 800 still leaves 16840 to scroll. Strips squeezed to fit would leave far
    // less.
    EXPECT_GT(f.panel().scrollArea()->verticalScrollBar()->maximum(), 40 * 360);
    EXPECT_EQ(f.panel().strips().front()->height(), 360);
    // The old panel was built for the Ui12. Dropping it makes the next panel() call start from the
    // XR12 settings below.
    f._panel.reset();

    // XR18 faders of inputs 13 to 16 stay when the model becomes an XR12.
    MixerFaderList present;
    for (const char* id : {"input_1", "input_13", "input_14", "input_15", "input_16"})
        present << catalogue(MixerModel::behringerXr18, id);
    f.useXAir(1, present, MixerModel::behringerXr12);
    EXPECT_EQ(f.panel().strips().size(), 5);
    click(f.panel().addFaderButton());
    ASSERT_TRUE(f.dialog());
    EXPECT_EQ(f.dialog()->title(), QStringLiteral("ADD MIXER FADER"));
    QStringList offered, expected;
    QComboBox* combo = f.dialogField("mixerParameterField")->combo();
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    // Only input_1 is taken out of the expected list. Inputs 13 to 16 are on the page too, but the
    // XR12 catalogue does not have them, so they need no exclusion; if it did, this comparison
    // would fail.
    for (const auto& c : availableMixerFaders(MixerModel::behringerXr12))
        if (c.id != QLatin1String("input_1"))
            expected << c.label;
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(combo->currentIndex(), 0);
    // Picks the second entry because the first is preselected; adding that one would not show
    // whether the choice was used.
    vtest::choose(f.dialogField("mixerParameterField"), 1);
    const QString chosen = combo->currentText();
    click(f.dialogButton(1));  // ADD FADER
    ASSERT_TRUE(pumpUntil([&] { return !f.dialog() && f.panel().strips().size() == 6; }));
    EXPECT_EQ(f.mixer().mixerFaders.size(), 6);
    // A new fader goes to the end, both in the list and on the page, so the sixth strip must carry
    // the chosen label.
    EXPECT_EQ(f.panel().adminMixerFaders().back().label, chosen);
    EXPECT_EQ(f.panel().strips().back()->definition().label, chosen);
}

// A second client of the stand-in that hears every parameter change another client makes.
struct MixerSpy {
    explicit MixerSpy(quint16 port)
        : port(port)
    {
        socket.bind(QHostAddress::LocalHost, 0);
        // The handler is connected before the subscription is sent, so no early answer is missed.
        // It drains the socket completely, since one readyRead can stand for several datagrams. It
        // captures this, so a spy must stay where it was constructed.
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] {
            while (socket.hasPendingDatagrams())
                heard << QString::fromStdString(osc::OscCodec::decode(socket.receiveDatagram().data()).address);
        });
        socket.writeDatagram(osc::OscCodec::encode("/xremote"), QHostAddress::LocalHost, port);
    }
    QUdpSocket socket;
    quint16 port;
    QStringList heard;
};

TEST(MixerAdminPanel, StripsRenameAndRemoveWithoutTouchingTheMixer)
{
    vtest::StandInProcess standIn(QStringLiteral("xair-standin"), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(standIn.running());
    MixerFixture f;
    const auto input1 = catalogue(MixerModel::behringerXr18, "input_1");
    const auto input2 = catalogue(MixerModel::behringerXr18, "input_2");
    f.useXAir(standIn.port, {input1, input2});
    vtest::await(f.mixer().connectMixer());
    ASSERT_TRUE(pumpUntil([&] { return f.mixer().mixerConnected; }));
    ASSERT_TRUE(
        pumpUntil([&] { return f.mixer().mixerValues.get("input_2") && *f.mixer().mixerValues.get("input_2") > 0.7; }));
    MixerSpy spy(standIn.port);
    // Gives replies to the subscription and leftover connection traffic time to arrive, then
    // discards them. Whatever is heard from here on was caused by the edits below.
    vtest::pumpFor(100);
    spy.heard.clear();

    ASSERT_EQ(f.panel().strips().size(), 2);
    MixerFaderStrip* strip = f.panel().strips()[1];
    EXPECT_TRUE(strip->editable());
    EXPECT_TRUE(strip->connected());
    EXPECT_DOUBLE_EQ(strip->value(), *f.mixer().mixerValues.get("input_2"));
    // Moving a slider here changes nothing anywhere.
    strip->fader()->setValue(strip->fader()->minimum());
    vtest::pumpFor(150);
    EXPECT_GT(*f.mixer().mixerValues.get("input_2"), 0.7);

    // Rename: cancelled leaves the name; confirmed with Return sets it.
    click(strip->renameButton());
    ASSERT_TRUE(f.dialog());
    EXPECT_EQ(f.dialogField("faderNameField")->lineEdit()->text(), QStringLiteral("Channel 2"));
    click(f.dialogButton(0));
    EXPECT_FALSE(f.panel().adminMixerFaders()[1].customName);
    // The strip is fetched from the panel again after each dialog instead of reusing the earlier
    // pointer, so the test does not depend on strips surviving a change.
    click(f.panel().strips()[1]->renameButton());
    // The surrounding spaces must be trimmed: "  Lead Vox " is expected back as "Lead Vox". Return
    // in the field has to act like the confirming button.
    vtest::typeInto(f.dialogField("faderNameField"), QStringLiteral("  Lead Vox "));
    QTest::keyClick(f.dialogField("faderNameField")->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return f.panel().adminMixerFaders()[1].customName.has_value(); }));
    EXPECT_EQ(f.panel().adminMixerFaders()[1].displayLabel(), QStringLiteral("Lead Vox"));
    EXPECT_EQ(f.panel().strips()[1]->definition().displayLabel(), QStringLiteral("Lead Vox"));

    click(f.panel().strips()[1]->removeButton());
    ASSERT_TRUE(pumpUntil([&] { return f.panel().strips().size() == 1; }));
    EXPECT_EQ(f.mixer().mixerFaders, MixerFaderList{input1});
    // Removing a strip must also drop its cached value, not just its definition.
    EXPECT_FALSE(f.mixer().mixerValues.contains("input_2"));
    // A last wait so that a late datagram would still be caught before the spy's list is required
    // to be empty.
    vtest::pumpFor(200);
    EXPECT_TRUE(spy.heard.isEmpty()) << spy.heard.join(' ').toStdString();
}

TEST(MixerAdminPanel, ConnectingToASilentXAirShowsTheSpinnerAndHoldsConnect)
{
    QUdpSocket silent;  // takes datagrams and never answers
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    MixerFixture f;
    f.useXAir(silent.localPort(), {});
    // The attempt waits this long before it subscribes: long enough to look at it.
    f.mixer().driverFactory.xAirTiming.subscribeDelayMs = 1500;
    // With no faders configured the page shows a placeholder instead of strips.
    EXPECT_EQ(shown(f.panel().content(), QStringLiteral("noMixerFaders")).size(), 1);
    EXPECT_EQ(f.panel().dotColour(), QColor::fromRgba(0xFFFF5252));
    // Visibility is asked relative to the panel's content, which reflects whether the spinner
    // itself is hidden, regardless of the windows above it.
    EXPECT_FALSE(f.panel().spinner()->isVisibleTo(f.panel().content()));
    EXPECT_FALSE(f.panel().disconnectButton()->isEnabled());

    click(f.panel().connectButton());
    ASSERT_TRUE(f.mixer().mixerConnecting);
    EXPECT_EQ(f.panel().dotColour(), QColor::fromRgba(0xFFFFFF00));
    EXPECT_TRUE(f.panel().spinner()->isVisibleTo(f.panel().content()));
    EXPECT_FALSE(f.panel().connectButton()->isEnabled());
    // While an attempt runs neither button may be used, so a second attempt cannot be started on
    // top of the first.
    EXPECT_FALSE(f.panel().disconnectButton()->isEnabled());
    EXPECT_TRUE(f.panel().statusMessage().startsWith(QStringLiteral("Connecting to Behringer XR18")));
    // Pending datagrams are checked first because waitForReadyRead() waits for new arrivals and
    // could time out on one already queued. Either way, the attempt really did send something.
    EXPECT_TRUE(silent.hasPendingDatagrams() || silent.waitForReadyRead(1000));

    // The limit leaves ample room for the 1500 ms subscribe delay plus the 400 ms silence limit.
    // The attempt has to give up by itself and return the panel to its starting look.
    ASSERT_TRUE(pumpUntil([&] { return !f.mixer().mixerConnecting; }, 5000));
    EXPECT_FALSE(f.mixer().mixerConnected);
    EXPECT_FALSE(f.panel().spinner()->isVisibleTo(f.panel().content()));
    EXPECT_TRUE(f.panel().connectButton()->isEnabled());
    EXPECT_EQ(f.panel().dotColour(), QColor::fromRgba(0xFFFF5252));
}

}  // namespace
}  // namespace vantorel::console
