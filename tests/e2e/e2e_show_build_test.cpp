// The real program, end to end: a show built from nothing on the administration screen's
// CONTROL BUTTONS, ANNOUNCEMENTS, MIXER and LAYOUTS tabs, saved as a named layout and as a show
// document, and found again on the operator pages after a restart with that document. Under a
// display, VANTOREL_E2E_SHOTS names a folder for screenshots of each of those tabs.
#include "console/mixer/standin_process.h"
#include "e2e_program.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using e2e::Json;
using e2e::Program;

namespace {

// Returns at once unless both a folder and a DISPLAY are set, so a headless run needs no
// screenshot tool. The exit code of the tool is not looked at, so a picture that could not be
// taken does not fail the test.
void shot(const QString& name)
{
    const QString folder = qEnvironmentVariable("VANTOREL_E2E_SHOTS");
    if (folder.isEmpty() || !qEnvironmentVariableIsSet("DISPLAY"))
        return;
    QThread::msleep(500);  // let the screen finish drawing
    // execute() blocks until the tool has ended, so the next step cannot change the screen while
    // the picture is being taken.
    QProcess::execute(
        QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), folder + QLatin1Char('/') + name + QStringLiteral(".png")});
}

// Every step must find what it presses or types into.
void step(Program& program, const std::string& command) { ASSERT_TRUE(program.ask(command)["ok"]) << command; }

// Order and length count when two of these lists are compared, so the checks below also fail on an
// extra or a misplaced entry.
Json strings(std::initializer_list<const char*> items)
{
    // Starting from array() keeps the result an array even for no items; a default Json would be
    // null and compare unequal to [].
    Json list = Json::array();
    for (const char* i : items)
        list.push_back(i);
    return list;
}

}  // namespace

// Two runs of the program share one home folder. The first ends inside its own block, so its
// Program object is gone before the second one starts, and only `document` is carried over.
TEST(EndToEndShowBuild, AShowBuiltOnTheEditorsComesBackFromItsDocument)
{
    QTemporaryDir home;
    vtest::StandInProcess mixer(QStringLiteral("xair-standin"), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(mixer.running());
    QString document;  // where the save dialog put the show
    {
        Program program(home);
        program.start();
        // The defaults given to value() stand for "not there yet": a state that lacks a key keeps
        // the wait going instead of ending it early.
        ASSERT_TRUE(program.waitFor([](const Json& s) {
            return s.value("initialised", false) && s.value("launch", false);
        })) << program.last().dump();
        step(program, "menu New Show Control");
        // The default is true here because the wait is for the launch screen to go; a state
        // without the key must not pass for that.
        ASSERT_TRUE(program.waitFor([](const Json& s) { return !s.value("launch", true); })) << program.last().dump();
        step(program, "press headerLogo");
        // The PIN dialog has to be up before anything is typed, since a step fails when it does
        // not find its field.
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("dialog", "") == "adminPinDialog"; }));
        step(program, "type pinField 2468");
        step(program, "type confirmField 2468");
        step(program, "click ENTER");
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("admin", false); })) << program.last().dump();

        // CONTROL BUTTONS: two categories with three buttons between them.
        step(program, "press adminTab1");
        // The number after a field's name is its index from 0, and everything after that is the
        // text, spaces included.
        step(program, "typeIn categoryField 0 act one");
        step(program, "pressIn addCategoryButton 0");
        // The space at the end is deliberate: the saved name must be "ACT TWO", upper-cased and
        // trimmed.
        step(program, "typeIn categoryField 1 act two ");
        step(program, "pressIn sectionHeader 0");
        step(program, "typeIn buttonLabelField 0 overture");
        step(program, "typeIn buttonCueField 0 1");
        step(program, "pressIn addCueButton 0");
        step(program, "typeIn buttonLabelField 1 curtain up");
        step(program, "typeIn buttonCueField 1 2");
        // Picks the colour that the saved button must carry as 0xFFF44336. The first button gets
        // no choice, so its colour stays empty.
        step(program, "chooseIn buttonColourField 1 4");
        step(program, "pressIn sectionHeader 1");
        step(program, "pressIn addCueButton 1");
        // Field indexes run on across the categories: ACT ONE's buttons hold 0 and 1, so the first
        // button of ACT TWO is 2, not 0.
        step(program, "typeIn buttonLabelField 2 second half");
        step(program, "typeIn buttonCueField 2 10");
        // No colour is picked for this button, only an action, yet it must be saved with the
        // colour 0xFF00F000.
        step(program, "chooseIn buttonActionField 2 1");
        // Index 1 is the second category's switch. Pressing it turns the hard stop off for ACT
        // TWO, which leaves four of its transport actions.
        step(program, "pressIn transport_hardStop 1");
        shot(QStringLiteral("tab-control-buttons"));
        step(program, "pressIn saveControlButtons 0");
        // Declared outside the lambda so that the last reply serves the failure message and the
        // checks after the wait.
        Json config;
        ASSERT_TRUE(program.waitFor([&](const Json&) {
            config = program.ask("config");
            return config["categories"] == strings({"ACT ONE", "ACT TWO"});
        })) << config.dump();
        // Each entry reads label|category|cue|colour, with labels in upper case.
        EXPECT_EQ(
            config["buttons"],
            strings({"OVERTURE|ACT ONE|1|", "CURTAIN UP|ACT ONE|2|0xFFF44336", "SECOND HALF|ACT TWO|10|0xFF00F000"}));
        EXPECT_EQ(config["transport"]["ACT TWO"], "go,pause,resume,fadeAndStop");

        // ANNOUNCEMENTS: a category of its own with one announcement.
        step(program, "press adminTab2");
        step(program, "pressIn addAnnouncementCategory 0");
        // The new category has index 2 because the two built-in ones come before it.
        step(program, "typeIn announcementCategoryField 2 foyer");
        step(program, "pressIn addAnnouncementButton 2");
        const int foyerCard = 0;  // a new show's built-in categories hold no buttons
        step(program, "typeIn announcementLabelField " + std::to_string(foyerCard) + " Doors open");
        step(program, "typeIn announcementCueField " + std::to_string(foyerCard) + " A1");
        shot(QStringLiteral("tab-announcements"));
        // Nothing is checked here; the announcement is looked for after the restart, in what the
        // document brought back.
        step(program, "pressIn saveAnnouncements 0");

        // MIXER: the X Air stand-in on loopback and one of its faders.
        step(program, "press adminTab6");
        step(program, "pressIn mixerConnectionButton 0");
        // Dialogs of the administration screen are reported by title under "adminDialog", not
        // under the "dialog" key used for the PIN.
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("adminDialog", "") == "DIGITAL MIXER SETUP"; }));
        step(program, "chooseIn mixerModelField 0 7");
        step(program, "typeIn mixerHostField 0 127.0.0.1");
        step(program, "typeIn mixerPortField 0 " + std::to_string(mixer.port));
        shot(QStringLiteral("dialog-mixer-setup"));
        step(program, "pressIn dialogButton 1");
        // Each poll asks for the configuration again, as the connection comes up some time after
        // the button is pressed. The fader is added only once it stands.
        ASSERT_TRUE(program.waitFor([&](const Json&) { return program.ask("config").value("mixerConnected", false); }))
            << program.ask("config").dump();
        step(program, "pressIn addFaderButton 0");
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("adminDialog", "") == "ADD MIXER FADER"; }));
        // The dialog's other fields keep what they opened with, and the result must be the fader
        // "input_1".
        step(program, "chooseIn mixerParameterField 0 1");
        shot(QStringLiteral("dialog-add-fader"));
        step(program, "pressIn dialogButton 1");
        ASSERT_TRUE(program.waitFor([&](const Json&) {
            return program.ask("config")["faders"] == strings({"input_1"});
        })) << program.ask("config").dump();
        shot(QStringLiteral("tab-mixer"));

        // LAYOUTS: the show as a named layout.
        step(program, "press adminTab7");
        step(program, "typeIn layoutNameField 0 spring tour");
        step(program, "pressIn saveCurrentSettings 0");
        // The status line is the sign that the layout was stored, and it shows the typed name in
        // upper case.
        ASSERT_TRUE(program.waitFor([](const Json& s) {
            return s.value("layoutStatus", "") == "Layout \"SPRING TOUR\" saved with the current configuration.";
        })) << program.last().dump();
        shot(QStringLiteral("tab-layouts"));
        step(program, "pressIn loadLayout 0");
        ASSERT_TRUE(
            program.waitFor([](const Json& s) { return s.value("adminDialog", "") == "Load \"SPRING TOUR\"?"; }));
        shot(QStringLiteral("dialog-load-layout"));
        // Button 0 answers this dialog, where button 1 completed the two mixer dialogs.
        step(program, "pressIn dialogButton 0");

        step(program, "press adminBackButton");
        ASSERT_TRUE(program.waitFor([](const Json& s) { return !s.value("admin", true); }));
        step(program, "menu Save");
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("fileDialog", false); }))
            << program.last().dump();
        step(program, "acceptFile " + home.path().toStdString() + "/show_control.vtl");
        // Both conditions are needed: a path alone does not show that the changes were written,
        // and a missing "dirty" counts as unsaved.
        ASSERT_TRUE(program.waitFor([](const Json& s) {
            return !s.value("dirty", true) && !s.value("path", "").empty();
        })) << program.last().dump();
        // The path is taken from the program's own state, so the second run opens the file that
        // was really written.
        document = QString::fromStdString(program.last()["path"].get<std::string>());
        EXPECT_TRUE(document.endsWith(QStringLiteral(".vtl"))) << document.toStdString();
        config = program.ask("config");
        EXPECT_EQ(config["layouts"], strings({"SPRING TOUR"}));
        program.stop();
    }
    // Fatal on purpose: without the file the second run has nothing to open.
    ASSERT_TRUE(QFileInfo::exists(document));
    {
        Program program(home);
        program.start({document});
        // With a document on the command line the launch screen must be gone, whereas the first
        // run waited for it to show.
        ASSERT_TRUE(program.waitFor([](const Json& s) {
            return !s.value("launch", true) && s.value("initialised", false);
        })) << program.last().dump();
        EXPECT_EQ(program.last()["path"], document.toStdString());
        const Json config = program.ask("config");
        EXPECT_EQ(config["categories"], strings({"ACT ONE", "ACT TWO"}));
        // Entries read label|cue; unlike control button labels, this one keeps the case it was
        // typed in.
        EXPECT_EQ(config["announcements"]["FOYER"], strings({"Doors open|A1"}));
        EXPECT_EQ(config["faders"], strings({"input_1"}));
        EXPECT_EQ(config["layouts"], strings({"SPRING TOUR"}));

        // On the operator pages.
        Json shown;
        ASSERT_TRUE(program.waitFor([&](const Json&) {
            shown = program.ask("shown");
            return shown["categoryTab"] == strings({"ACT ONE", "ACT TWO"});
        })) << shown.dump();
        // Only the first category's buttons show until another tab is pressed, so SECOND HALF is
        // missing here.
        EXPECT_EQ(shown["controlButton"], strings({"OVERTURE", "CURTAIN UP"}));
        shot(QStringLiteral("operator-qlab"));
        step(program, "pressIn categoryTab 1");
        ASSERT_TRUE(program.waitFor([&](const Json&) {
            return program.ask("shown")["controlButton"] == strings({"SECOND HALF"});
        })) << program.ask("shown").dump();
        // Go, pause, resume and fadeAndStop; the hard stop was turned off for this category.
        EXPECT_EQ(program.ask("shown")["transportButton"].size(), 4u);
        const Json pages = program.ask("shown")["navigationTab"];
        // Fatal because tabs 2 and 1 are pressed below and must exist.
        ASSERT_EQ(pages.size(), 3u) << pages.dump();
        step(program, "pressIn navigationTab 2");
        step(program, "pressIn announcementCategoryTab 2");
        ASSERT_TRUE(program.waitFor([&](const Json&) {
            return program.ask("shown")["announcementButton"] == strings({"Doors open"});
        })) << program.ask("shown").dump();
        shot(QStringLiteral("operator-announcements"));
        step(program, "pressIn navigationTab 1");
        ASSERT_TRUE(program.waitFor([&](const Json&) {
            // The fader stored as "input_1" appears to the operator under the name "Channel 1".
            return program.ask("shown")["strips"] == strings({"Channel 1"});
        })) << program.ask("shown").dump();
        shot(QStringLiteral("operator-sound"));
        program.stop();
    }
}
