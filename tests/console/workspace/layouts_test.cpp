/*
 * Checks how show layouts are captured from the settings, loaded back into them, and kept in a
 * saved list that can be exported, imported and deleted. A test boots a fresh fixture, drives the
 * layout library directly, and then compares the settings store, the saved list and the
 * controller's active layout name. Within a test the steps build on one another, so moving one
 * changes what the later checks see. Tasks meant to succeed are awaited; those meant to fail go
 * through errorOf, because waiting on a task that throws would not return.
 */
#include "lifecycle_fixture.h"

#include "console/workspace/show_layout.h"

#include <gtest/gtest.h>

using namespace vantorel::console;
using vtest::LifecycleFixture;

namespace {
// Reduces a list of layouts to their names in list order, so one comparison covers count, order
// and content. An entry without a name shows up as "?" instead of being skipped.
std::vector<std::string> names(const Json& list)
{
    std::vector<std::string> out;
    for (const auto& l : list)
        out.push_back(l.value("name", std::string("?")));
    return out;
}
}  // namespace

TEST(ShowLayouts, CaptureLeavesOutThisMacsKeysAndSecretsButKeepsTheNetwork)
{
    LifecycleFixture f;
    auto& home = f.boot();
    // Written out by hand as well as checked through excludedKeys() below, so a key that drops out
    // of that list still fails here.
    const char* const thisMac[]
        = {"mixer_host", "mixer_model",      "qlab_selected_workspace_id", "admin_pin", "network_passcode",
           "remote_pin", "custom_logo_path", "vtl_last_opened_layout_v1",  "qlab_host", "qlab_passcode"};
    for (const char* key : thisMac)
        f.settings->setString(QString::fromLatin1(key), QStringLiteral("x"));
    // An int, a list and a double, none of them excluded: they must arrive in the layout as a JSON
    // number, array and fraction, not as text.
    f.settings->setInt(QStringLiteral("network_remote_port"), 54013);
    f.settings->setStringList(QStringLiteral("some_list"), {QStringLiteral("a")});
    f.settings->setDouble(QStringLiteral("some_double"), 0.5);
    // The layout carries the logo as base64 bytes, not as a path, so the capture needs a real file
    // to read.
    const QString logo = f.filePath(QStringLiteral("logo.png"));
    vtest::writeFile(logo, "PNGDATA");
    home.setCustomLogoPath(logo);

    const Json layout = f.layouts()._captureCurrentLayout(QStringLiteral("A"));
    std::vector<std::string> keys;
    // Collected in iteration order, so the comparison pins the order of the top-level keys as well
    // as which ones exist.
    for (auto it = layout.begin(); it != layout.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"format", "version", "name", "createdAt", "preferences", "customLogoBase64"}));
    EXPECT_EQ(layout["customLogoBase64"], QByteArray("PNGDATA").toBase64().toStdString());
    const Json& p = layout["preferences"];
    for (const auto& excluded : ShowLayout::excludedKeys())
        EXPECT_FALSE(p.contains(excluded.toStdString())) << excluded.toStdString();
    for (const char* key : thisMac)
        EXPECT_FALSE(p.contains(key)) << key;
    EXPECT_EQ(p["network_remote_port"], 54013);
    EXPECT_EQ(p["some_list"].dump(), R"(["a"])");
    EXPECT_EQ(p["some_double"], 0.5);
    // With false as the second argument the logo field is absent, not present and empty.
    EXPECT_FALSE(f.layouts()._captureCurrentLayout(QStringLiteral("A"), false).contains("customLogoBase64"));
}

// Loads a layout over settings that hold both show keys and this Mac's own keys. A show key the
// layout lacks is removed, an excluded key keeps its local value even when the layout brings
// another, and the remaining preferences are stored by their JSON type.
TEST(ShowLayouts, LoadingReplacesTheShowKeysAndKeepsTheExcludedOnes)
{
    LifecycleFixture f;
    auto& home = f.boot();
    f.settings->setString(QStringLiteral("mixer_host"), QStringLiteral("10.0.0.9"));
    f.settings->setString(QStringLiteral("qlab_selected_workspace_id"), QStringLiteral("WS"));
    f.settings->setInt(QStringLiteral("network_remote_port"), 54013);
    f.settings->setString(QStringLiteral("network_passcode"), QStringLiteral("MINE"));
    f.settings->setString(QStringLiteral("custom_logo_path"), QStringLiteral("/somewhere.png"));
    const Json layout = Json::parse(R"({"format":"vantorel-layout","version":1,"name":"EVENING","preferences":{
        "app_display_title":"EVENING","numbers":[1,2.5,"x"],"flag":false,"count":3,"nested":{"a":1},
        "mixer_host":"1.2.3.4","network_passcode":"THEIRS"}})");
    vtest::await(f.layouts().loadShowLayout(layout));

    EXPECT_EQ(home.activeLayoutName(), QStringLiteral("EVENING"));
    EXPECT_TRUE(home.hasActiveLayout());
    EXPECT_EQ(home.displayTitle(), QStringLiteral("EVENING"));
    EXPECT_FALSE(f.settings->contains(QStringLiteral("network_remote_port")));  // missing from the layout: gone
    EXPECT_EQ(f.settings->getString(QStringLiteral("mixer_host")), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(f.settings->getString(QStringLiteral("qlab_selected_workspace_id")), QStringLiteral("WS"));
    // This Mac's passcode stays, in the settings or moved to the secure store by the advertisement.
    EXPECT_EQ(f.settings->getString(QStringLiteral("network_passcode"))
                  .value_or(f.secure->entries[QStringLiteral("network_passcode")]),
              QStringLiteral("MINE"));
    // List elements are stored as strings whatever their JSON type: 1 and 2.5 become "1" and
    // "2.5".
    EXPECT_EQ(f.settings->getStringList(QStringLiteral("numbers")), (QStringList{"1", "2.5", "x"}));
    EXPECT_EQ(f.settings->getBool(QStringLiteral("flag")), false);
    EXPECT_EQ(f.settings->getInt(QStringLiteral("count")), 3);
    // A nested object is skipped, and the load still completes.
    EXPECT_FALSE(f.settings->contains(QStringLiteral("nested")));
    EXPECT_FALSE(f.settings->contains(QStringLiteral("custom_logo_path")));  // no logo in the layout: default logo
    EXPECT_FALSE(home.customLogoPath());

    Json withLogo = layout;
    withLogo["customLogoBase64"] = QByteArray("LOGO").toBase64().toStdString();
    vtest::await(f.layouts().loadShowLayout(withLogo));
    // The embedded bytes are decoded into a file in the support folder, and the controller then
    // points at that copy.
    EXPECT_EQ(vtest::readFile(f.supportPath(QStringLiteral("layout_custom_logo.png"))), QByteArray("LOGO"));
    EXPECT_EQ(home.customLogoPath(), f.supportPath(QStringLiteral("layout_custom_logo.png")));

    Json broken = layout;
    broken["name"] = "BROKEN";
    // An array where an object of preferences is expected makes the load throw; the exact message
    // is left open.
    broken["preferences"] = Json::array();
    EXPECT_NE(vtest::errorOf(f.layouts().loadShowLayout(broken)), "(no error)");
    EXPECT_EQ(home.activeLayoutName(), QStringLiteral("BROKEN"));  // the name is taken before the check
    EXPECT_EQ(f.settings->getInt(QStringLiteral("count")), 3);     // nothing else changed
}

TEST(ShowLayouts, SaveDeleteImportAndExport)
{
    LifecycleFixture f;
    auto& home = f.boot();
    auto& layouts = f.layouts();
    EXPECT_EQ(vtest::errorOf(layouts.saveNamedShowLayout(QStringLiteral("  "))), "Enter a layout name.");
    f.settings->setString(QStringLiteral("app_display_title"), QStringLiteral("ONE"));
    // Surrounding blanks are trimmed, so this is stored as "A". That is why the later save of "A"
    // replaces this entry and does not add a third one.
    vtest::await(layouts.saveNamedShowLayout(QStringLiteral(" A ")));
    vtest::await(layouts.saveNamedShowLayout(QStringLiteral("B")));
    f.settings->setString(QStringLiteral("app_display_title"), QStringLiteral("TWO"));
    vtest::await(layouts.saveNamedShowLayout(QStringLiteral("A")));  // replaced in place
    EXPECT_EQ(names(layouts._readSavedLayouts()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(layouts._readSavedLayouts()[0]["preferences"]["app_display_title"], "TWO");
    // B was saved in between, so this shows that saving a layout makes it the active one. The
    // deletion steps at the end depend on A being active.
    EXPECT_EQ(home.activeLayoutName(), QStringLiteral("A"));

    // Export: not found, cancelled, written (without secrets an older saved layout still holds).
    EXPECT_EQ(vtest::errorOf(layouts.exportShowLayout(QStringLiteral("Z"))), "Saved layout not found.");
    // The secret is planted straight into the stored list, because a normal save leaves excluded
    // keys out and could not produce such an entry.
    Json list = layouts._readSavedLayouts();
    list[1]["preferences"]["network_passcode"] = "OLD-SECRET";
    layouts._writeSavedLayouts(list);
    // An empty answer stands for a cancelled file dialog, which ends the task with false and not
    // with an error.
    f.picker->answers = {std::nullopt};
    EXPECT_FALSE(vtest::await(layouts.exportShowLayout(QStringLiteral("B"))));
    const QString exported = f.filePath(QStringLiteral("b.vtl"));
    f.picker->answers = {exported};
    EXPECT_TRUE(vtest::await(layouts.exportShowLayout(QStringLiteral("B"))));
    EXPECT_EQ(f.picker->suggestedNames.last(), QStringLiteral("B.vtl"));
    const QByteArray exportedText = vtest::readFile(exported);
    EXPECT_EQ(exportedText.indexOf("OLD-SECRET"), -1);
    // The prefix shows that "format" comes first and that the file is indented by two spaces.
    EXPECT_TRUE(exportedText.startsWith("{\n  \"format\": \"vantorel-layout\""));

    // Import: cancelled, unsupported, no name (the file's name), secrets dropped.
    f.picker->answers = {std::nullopt};
    EXPECT_FALSE(vtest::await(layouts.importShowLayout()));
    EXPECT_EQ(f.picker->extensions.last(), (QStringList{"vtl", "json"}));
    const QString v2 = f.filePath(QStringLiteral("v2.json"));
    vtest::writeFile(v2, R"({"format":"vantorel-layout","version":2,"preferences":{}})");
    f.picker->answers = {v2};
    EXPECT_EQ(vtest::errorOf(layouts.importShowLayout()), "This is not a supported Vantorel layout file.");
    const QString unnamed = f.filePath(QStringLiteral("tour.json"));
    // Version 1.0 is a fraction in JSON and must still count as version 1. The unknown key "extra"
    // must survive the import, while the excluded remote_pin must not.
    vtest::writeFile(
        unnamed,
        R"({"format":"vantorel-layout","version":1.0,"preferences":{"x":"1","remote_pin":"9999"},"extra":true})");
    f.picker->answers = {unnamed};
    EXPECT_TRUE(vtest::await(layouts.importShowLayout()));
    // An import is appended, so the new entry is the last one. Its name is the whole file name,
    // extension included.
    const Json imported = layouts._readSavedLayouts().back();
    EXPECT_EQ(imported["name"], "tour.json");
    EXPECT_EQ(imported["extra"], true);
    EXPECT_FALSE(imported["preferences"].contains("remote_pin"));
    EXPECT_EQ(home.activeLayoutName(), QStringLiteral("A"));  // imported, not loaded

    // Deleting the active layout loads the first remaining one; deleting the last clears the name.
    vtest::await(layouts.deleteNamedShowLayout(QStringLiteral("A")));
    EXPECT_EQ(home.activeLayoutName(), QStringLiteral("B"));
    // This one is not active, so B stays active until it is deleted as the last entry.
    vtest::await(layouts.deleteNamedShowLayout(QStringLiteral("tour.json")));
    vtest::await(layouts.deleteNamedShowLayout(QStringLiteral("B")));
    EXPECT_FALSE(home.activeLayoutName());
    // The remembered layout name goes too, not just the name held in memory.
    EXPECT_FALSE(f.settings->contains(QStringLiteral("vtl_last_opened_layout_v1")));
}

TEST(ShowLayouts, TheActiveLayoutSnapshotFollowsTheOpenDocument)
{
    LifecycleFixture f;
    auto& home = f.boot();
    // Without an active layout the snapshot has no name to save under and must not create the
    // list.
    vtest::await(f.layouts()._saveActiveLayoutSnapshot());  // nothing active yet
    EXPECT_FALSE(f.settings->contains(QStringLiteral("vtl_saved_show_layouts_v1")));
    f.settings->setString(QStringLiteral("vtl_saved_show_layouts_v1"),
                          QStringLiteral("not json"));  // corrupt: read as empty
    const QString path = f.filePath(QStringLiteral("doc.vtl"));
    vtest::writeFile(path, R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"Matinee"}})");
    vtest::await(f.docs()._openVtlDocument(path));
    home.didChangeAppLifecycleState(AppLifecycleState::Inactive);
    // Lets the event loop run until no recovery snapshot is in progress, so the list is not read
    // halfway through that work.
    EXPECT_TRUE(vtest::pumpUntil([&] { return !f.recovery().recoverySnapshotInProgress; }));
    // A single entry named after the workspace: the corrupt text neither stopped the save nor left
    // an entry behind.
    EXPECT_EQ(names(f.layouts()._readSavedLayouts()), (std::vector<std::string>{"Matinee"}));
}
