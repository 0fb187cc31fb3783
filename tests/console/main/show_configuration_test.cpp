/*
 * Runs the console's state object against a test settings store to check how a show's
 * configuration is loaded, edited, saved and reported. Values seeded before the start are read by
 * the load; edits then change the lists in memory, and a save tidies them, writes them as JSON
 * text or plain values and shows a message. Tests compare the state, the stored text and the
 * collected messages, so the order of calls and the exact wording matter. The last tests make
 * writes fail and watch the state during a reload.
 */
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/qlab/qlab_control.h"
#include "support/controller_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vantorel::console;

namespace {
// Joins label and category, as in "INTRO@EXTRA", so one comparison covers order, label and
// category together.
QStringList labels(const MainCueButtonList& buttons)
{
    QStringList out;
    for (const auto& b : buttons)
        out << b.label + "@" + b.categoryId;
    return out;
}

QStringList labels(const AnnouncementButtonList& buttons)
{
    QStringList out;
    for (const auto& b : buttons)
        out << b.label;
    return out;
}

// Adds seeding to the shared fixture, so a test can state what the store holds before the console
// first reads it.
struct Configured : vtest::ControllerFixture {
    VantorelHomeState& load(std::initializer_list<std::pair<QString, SettingValue>> stored)
    {
        for (const auto& [k, v] : stored)
            settings->setValue(k, v);
        // Starting comes last because the start reads the store; values set later would need
        // another load to be seen.
        return start();
    }
};
}  // namespace

TEST(ShowConfiguration, firstStartWithEmptyStoreShowsTheBuiltInSetUp)
{
    Configured f;
    auto& s = f.load({});
    EXPECT_EQ(labels(s.mainCueButtons()),
              QStringList({"START DAY@MAIN SHOW", "START PRESHOW@PRESHOW", "START SHOW@MAIN SHOW"}));
    EXPECT_EQ(s.mainCueCategories(), QStringList({"MAIN SHOW", "PRESHOW", "GENERAL"}));
    // With no stored transport sets, each category gets all five controls.
    for (const auto& c : s.mainCueCategories())
        EXPECT_EQ(*s.categoryTransportControls().get(c),
                  QStringList({"go", "pause", "resume", "fadeAndStop", "hardStop"}));
    EXPECT_EQ(s.displayTitle(), "VANTOREL");
    EXPECT_EQ(s.announcementCategories(), QStringList({"SHOW STOPS", "SHOW DELAYS"}));
    // Nothing is stored for them, so both built-in announcement lists start empty.
    EXPECT_TRUE(s.showStopButtons().empty());
    EXPECT_TRUE(s.showDelayButtons().empty());
    // Compares addresses, not contents: the entry in the map and the accessor must lead to the
    // same list, or an edit through one would be missed by the other.
    EXPECT_EQ(s.announcementButtonsByCategory().get("SHOW STOPS")->get(), &s.showStopButtons());
    // The mapping keys exist even though the store is empty.
    EXPECT_EQ(s.cueMappings().keys().size(), 9u);
    EXPECT_TRUE(s.showQLabPage() && s.showSoundPage() && s.showAnnouncementsPage());
}

TEST(ShowConfiguration, loadFallsBackKeyByKeyOnCorruptOrMistypedValues)
{
    Configured f;
    // Each stored value is broken in its own way, and the good parts around it must still load.
    // One bad key must not send the others back to their defaults.
    auto& s = f.load({
        {"main_cue_buttons",
         QString(R"([{"label":"  "},{"label":"INTRO","cue":7,"categoryId":"EXTRA"},"junk",{"label":"OUTRO"}])")},
        {"main_cue_categories", QString(R"(["B","A","B"])")},
        {"category_transport_controls", QString(R"({"A":["go"],"B":"nope"})")},
        {"announcement_categories", QString(R"(["  weather warnings ","show stops",""])")},
        {"announcement_category_buttons",
         QString(R"({"show delays":[{"label":"LATE","mappingKey":"SHOW DELAY - WEATHER"}]})")},
        {"show_stop_buttons", QString("{broken")},
        {"operator_tab_sound", QString("no")},  // wrong kind: reads as absent, so true
        {"operator_tab_announcements", false},
        {"app_display_title", qint64(5)},  // wrong kind: default title
        {"main_cue_selected_category", QString("A")},
    });
    // The blank label is dropped; a category missing from the list is appended.
    EXPECT_EQ(labels(s.mainCueButtons()), QStringList({"INTRO@EXTRA", "OUTRO@MAIN SHOW"}));
    // The cue was stored as the number 7 and is read as text. The "junk" entry is no object and is
    // skipped without losing the OUTRO that follows it.
    EXPECT_EQ(s.mainCueButtons()[0].cue, "7");
    // The stored button names no action, so it gets GO.
    EXPECT_EQ(s.mainCueButtons()[0].action, QString("GO"));
    // The repeated B is kept. EXTRA and MAIN SHOW follow in the order in which the buttons first
    // use them; OUTRO has no category of its own and falls under MAIN SHOW.
    EXPECT_EQ(s.mainCueCategories(), QStringList({"B", "A", "B", "EXTRA", "MAIN SHOW"}));
    EXPECT_EQ(*s.categoryTransportControls().get("A"), QStringList({"go"}));
    // B holds text where a list is expected, and EXTRA has no entry at all; both end up with the
    // full set of five.
    EXPECT_EQ(s.categoryTransportControls().get("B")->size(), 5);
    EXPECT_EQ(s.categoryTransportControls().get("EXTRA")->size(), 5);
    // The stored selection is never consulted.
    EXPECT_EQ(s.selectedCategory(), "B");
    // Names are trimmed and put in upper case, the empty one is dropped, and "show stops" merges
    // with the built-in category. The built-in pair comes first although the store listed another
    // name ahead of it.
    EXPECT_EQ(s.announcementCategories(), QStringList({"SHOW STOPS", "SHOW DELAYS", "WEATHER WARNINGS"}));
    // The stored key "show delays" is lower case and still reaches the built-in category.
    EXPECT_EQ(labels(s.showDelayButtons()), QStringList({"LATE"}));
    EXPECT_TRUE(s.showStopButtons().empty());
    // A category without stored buttons still has a list, an empty one, so callers can look it up
    // and add to it.
    EXPECT_TRUE((*s.announcementButtonsByCategory().get("WEATHER WARNINGS"))->empty());
    EXPECT_TRUE(s.showSoundPage());
    EXPECT_FALSE(s.showAnnouncementsPage());
    EXPECT_EQ(s.displayTitle(), "VANTOREL");
}

TEST(ShowConfiguration, categoriesWithoutTextElementsAndForeignMappingKeysAreIgnored)
{
    Configured f;
    auto& s = f.load({
        {"main_cue_categories", QString("[1, 2]")},
        {"cue_mappings", QString(R"({"START SHOW":"12","NOT A KEY":"9","SHOW STOP - WEATHER":3})")},
        {"qlab_selected_workspace_id", QString("WS-1")},
    });
    // Neither element of the stored list is text, so nothing usable is left and the built-in
    // categories are used.
    EXPECT_EQ(s.mainCueCategories(), QStringList({"MAIN SHOW", "PRESHOW", "GENERAL"}));
    EXPECT_EQ(*s.cueMappings().get("START SHOW"), "12");
    // The stored number 3 is turned into text, like a numeric cue in a button.
    EXPECT_EQ(*s.cueMappings().get("SHOW STOP - WEATHER"), "3");
    EXPECT_FALSE(s.cueMappings().contains("NOT A KEY"));
    EXPECT_EQ(*s.qlabSettings().get("workspaceID"), "WS-1");
}

TEST(ShowConfiguration, refusedSavesStoreNothingAndSay)
{
    Configured f;
    auto& s = f.load({});
    vtest::MessageLog messages(s);
    // Taken after the start, so writes made while starting up are not counted against the refused
    // saves.
    const int writesBefore = f.settings->writeCount;

    // Blank labels are dropped on saving, so blanking them all leaves no button to save, which is
    // refused.
    s.editMainCueLists([](MainCueLists l) {
        for (auto& b : l.buttons)
            b.label = "   ";
    });
    vtest::await(s.saveMainCueButtons());
    // Replacing the whole list drops SHOW DELAYS, one of the two categories that have to stay.
    s.editAnnouncementLists([&](AnnouncementLists l) { l.categories = {"SHOW STOPS"}; });
    vtest::await(s.saveAnnouncementButtons());
    vtest::await(s.saveOperatorTabVisibility(false, false, false));
    vtest::await(s.saveCustomisationSettings("   "));

    EXPECT_EQ(f.settings->writeCount, writesBefore);
    // One message per refused save, in the order of the calls above.
    EXPECT_EQ(messages.messages,
              QStringList({"At least one QLab control button is required.",
                           "SHOW STOPS and SHOW DELAYS must remain available.",
                           "At least one operator tab must remain enabled.", "Project or show name cannot be empty."}));
    // The refused request to hide all three pages must leave the live flags alone, not just the
    // store.
    EXPECT_TRUE(s.showQLabPage());
}

TEST(ShowConfiguration, savesNormaliseAndSurviveARestart)
{
    Configured f;
    auto& s = f.load({});
    vtest::MessageLog messages(s);
    s.editMainCueLists([&](MainCueLists l) {
        l.buttons.push_back({" WALK IN ", " 4 ", std::nullopt, "GENERAL", std::nullopt});
    });
    // A button without a label, even one with a cue, is left out of the save. That is why the
    // stored list below ends with WALK IN and the restarted console has four buttons.
    s.editMainCueLists([&](MainCueLists l) { l.buttons.push_back({"", "5", std::nullopt, "GENERAL", std::nullopt}); });
    s.editMainCueLists([&](MainCueLists l) { l.transport.insertOrAssign("GENERAL", {"go", "hardStop"}); });
    // Selects a name that is not among the categories; the save replaces it with the first one,
    // MAIN SHOW.
    s.selectCategory("GONE");
    vtest::await(s.saveMainCueButtons());
    // The spaces and lower case stay in memory until the save, so the next edit has to look the
    // category up under this exact text.
    s.editAnnouncementLists([&](AnnouncementLists l) { l.categories << " intermission "; });
    s.editAnnouncementLists([&](AnnouncementLists l) {
        l.buttonsFor(" intermission ")->push_back({" BAR ", " 30 ", ""});
    });
    // The mapping key carries blanks on both sides; the stored text below shows it trimmed along
    // with the label.
    s.editAnnouncementLists([&](AnnouncementLists l) {
        l.buttonsFor(configuration::kShowStops)->push_back({" RAIN ", "", " SHOW STOP - WEATHER "});
    });
    vtest::await(s.saveAnnouncementButtons());
    vtest::await(s.saveCustomisationSettings("  Gala  "));
    vtest::await(s.saveOperatorTabVisibility(true, false, true));

    // Compared as text, so the order of the keys counts as well as the values. An absent colour is
    // written as an empty string and an absent action as GO, and " 4 " has become "4".
    EXPECT_EQ(*f.settings->getString("main_cue_buttons"),
              R"([{"label":"START DAY","cue":"","color":"","categoryId":"MAIN SHOW","action":"GO"},)"
              R"({"label":"START PRESHOW","cue":"","color":"","categoryId":"PRESHOW","action":"GO"},)"
              R"({"label":"START SHOW","cue":"","color":"","categoryId":"MAIN SHOW","action":"GO"},)"
              R"({"label":"WALK IN","cue":"4","color":"","categoryId":"GENERAL","action":"GO"}])");
    EXPECT_EQ(*f.settings->getString("main_cue_selected_category"), "MAIN SHOW");
    // The sets are written in category order, and only GENERAL differs from the full five.
    EXPECT_EQ(*f.settings->getString("category_transport_controls"),
              R"({"MAIN SHOW":["go","pause","resume","fadeAndStop","hardStop"],)"
              R"("PRESHOW":["go","pause","resume","fadeAndStop","hardStop"],"GENERAL":["go","hardStop"]})");
    EXPECT_EQ(*f.settings->getString("announcement_categories"), R"(["SHOW STOPS","SHOW DELAYS","INTERMISSION"])");
    EXPECT_EQ(*f.settings->getString("show_stop_buttons"),
              R"([{"label":"RAIN","cue":"","mappingKey":"SHOW STOP - WEATHER"}])");
    EXPECT_EQ(messages.messages,
              QStringList({"QLab control buttons saved.", "Announcement categories and buttons saved.",
                           "Project title saved.", "Operator tab settings saved."}));

    // A second console on the same store sees the same show.
    vtest::ControllerFixture again;
    // The store has to be swapped before the start, because the start is what loads from it.
    again.settings = f.settings;
    auto& t = again.start();
    EXPECT_EQ(t.mainCueButtons().size(), 4u);
    EXPECT_EQ(*t.categoryTransportControls().get("GENERAL"), QStringList({"go", "hardStop"}));
    EXPECT_EQ(t.displayTitle(), "Gala");
    EXPECT_FALSE(t.showSoundPage());
    // The category is now found under its tidied name, and its button came back with the blanks
    // removed.
    EXPECT_EQ(labels(**t.announcementButtonsByCategory().get("INTERMISSION")), QStringList({"BAR"}));
    EXPECT_EQ(labels(t.showStopButtons()), QStringList({"RAIN"}));
}

TEST(ShowConfiguration, logoIsCopiedIntoDocumentsUnderATimestampedNameAndErrorsAreReported)
{
    Configured f;
    auto& s = f.load({});
    vtest::MessageLog messages(s);
    const QString source = f.dir.path() + "/brand";
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PNG");
    }
    // Each call takes the next answer: a good file, a cancelled dialog, an empty path, a path with
    // no file behind it, and the good file again. The cancelled dialog leaves no message, so the
    // first four calls give three.
    f.picker->answers = {source, std::nullopt, QString(), f.dir.path() + "/missing.png", source};
    vtest::await(s.chooseCustomLogo());
    ASSERT_TRUE(s.customLogoPath().has_value());
    const QString first = *s.customLogoPath();
    EXPECT_TRUE(first.startsWith(f.services().directories.documents + "/company_logo_"));
    EXPECT_TRUE(first.endsWith(".png"));  // no extension: png
    // The store keeps the path of the copy in the documents folder, not the path the operator
    // picked.
    EXPECT_EQ(f.settings->getString("custom_logo_path"), first);

    vtest::await(s.chooseCustomLogo());  // cancelled: silent
    vtest::await(s.chooseCustomLogo());
    vtest::await(s.chooseCustomLogo());
    // Lets the clock move on, so that the timestamp in the second copy's name differs from the
    // first.
    vtest::pumpFor(2);
    vtest::await(s.chooseCustomLogo());
    EXPECT_NE(*s.customLogoPath(), first);
    // Two copies exist: choosing a new logo leaves the earlier file in place, and the failed picks
    // created none.
    EXPECT_EQ(QDir(f.services().directories.documents).entryList(QDir::Files).size(), 2);

    vtest::await(s.removeCustomLogo());
    EXPECT_FALSE(s.customLogoPath().has_value());
    // The key itself is removed, so the next load finds no logo path at all.
    EXPECT_FALSE(f.settings->contains("custom_logo_path"));
    EXPECT_EQ(
        messages.messages,
        QStringList({"Company logo updated.", "Could not access the selected image.",
                     "The selected image could not be found.", "Company logo updated.", "Default logo restored."}));
}

// Fault: every save ignored a failed store write and showed its success text; the change was
// then gone at the next start.
TEST(ShowConfiguration, aSaveWhoseWriteFailsSaysSoAndNeverSaved)
{
    Configured f;
    auto& s = f.load({});
    // A real file is needed here, so that choosing the logo gets past the checks on the source and
    // fails at the write to the store.
    const QString logo = f.dir.path() + "/brand.png";
    {
        QFile file(logo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PNG");
    }
    // The workspace and mixer saves in the table get a value to write, so that they reach the
    // store.
    s.setQLabWorkspaceID(QStringLiteral("WS-1"));
    s.mixer->pendingMixerHost = QStringLiteral("127.0.0.1");
    // The save is held as a function because a task starts running as soon as it is created. Built
    // directly in the table, it would have written before the failure was switched on.
    struct Row {
        std::function<QCoro::Task<>()> save;
        QString failure;
        QString success;
    };
    const Row rows[] = {
        {[&] { return s.saveCustomisationSettings(QStringLiteral("Gala")); },
         "Could not save project title: Injected write failure.", "Project title saved."},
        {[&] { return s.saveMainCueButtons(); }, "Could not save QLab control buttons: Injected write failure.",
         "QLab control buttons saved."},
        {[&] { return s.saveAnnouncementButtons(); },
         "Could not save announcement categories and buttons: Injected write failure.",
         "Announcement categories and buttons saved."},
        {[&] { return s.saveOperatorTabVisibility(true, false, true); },
         "Could not save operator tab settings: Injected write failure.", "Operator tab settings saved."},
        {[&] {
             // The answer is supplied when the save runs, just before the picker is asked for it.
             f.picker->answers = {logo};
             return s.chooseCustomLogo();
         },
         "Could not load logo: Injected write failure.", "Company logo updated."},
        {[&] { return s.removeCustomLogo(); }, "Could not restore the default logo: Injected write failure.",
         "Default logo restored."},
        {[&] { return s.qlab->saveQLabWorkspace(); },
         "Could not save QLab workspace selection: Injected write failure.",
         "QLab workspace selection saved to this show. Save the show file to keep it."},
        {[&] { return s.mixer->saveMixerSettings(); }, "Could not save mixer settings: Injected write failure.",
         "Mixer settings saved; attempting mixer connection."},
    };
    vtest::MessageLog messages(s);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.failure.toStdString());
        // Cleared for each row, so a message from an earlier save cannot satisfy or spoil the
        // checks of this one.
        messages.messages.clear();
        f.settings->failWrites = true;
        vtest::await(r.save());
        // Gives work left behind by the save time to finish, so a late success message would still
        // be caught.
        vtest::pumpFor(20);
        EXPECT_TRUE(messages.messages.contains(r.failure)) << messages.messages.join(" | ").toStdString();
        EXPECT_FALSE(messages.messages.contains(r.success));
    }
    f.settings->failWrites = false;
    // The failed saves asked for the title "Gala", a new logo and a hidden Sound page. None of
    // these may have taken effect in the running console either.
    EXPECT_EQ(s.displayTitle(), QStringLiteral("VANTOREL"));
    EXPECT_FALSE(s.customLogoPath().has_value());
    EXPECT_TRUE(s.showSoundPage());
}

// Fault: the load awaited the advertisement update half-way, so screens could draw a title from
// the new configuration beside buttons and pages of the old one. It now applies everything in
// one step, and the advertisement is started without being waited for.
TEST(ShowConfiguration, loadAppliesEverythingBeforeItLetsTheEventLoopRun)
{
    Configured f;
    auto& s = f.load({});
    // Written straight to the store after the start, so the console still holds the defaults until
    // the load below.
    f.settings->setString("app_display_title", "NEW SHOW");
    f.settings->setBool("operator_tab_sound", false);
    f.settings->setString("main_cue_categories", R"(["ACT 1"])");
    int changes = 0;
    // Runs on each change signal and checks three unrelated settings together. If the load
    // announced the title before it had set the pages, the page check would fail on that first
    // signal.
    vtest::onEveryChange(s, [&] {
        ++changes;
        EXPECT_EQ(s.displayTitle(), "NEW SHOW");
        EXPECT_FALSE(s.showSoundPage());
        // ACT 1 comes first in the stored list, so it becomes the selected category.
        EXPECT_EQ(s.selectedCategory(), "ACT 1");
    });
    auto load = s.loadCustomisationSettings();
    // The task is ready without the event loop having run, which shows that the load did not
    // suspend on the way.
    EXPECT_TRUE(load.isReady());
    // Without at least one change the checks in the callback would not have run, and the test
    // would pass without testing them.
    EXPECT_GT(changes, 0);
}
