/*
 * Checks the translation between the flat settings store and a document's configuration, in both
 * directions. The store keeps lists and maps as JSON text, while the document nests them as real
 * JSON, so one direction decodes and the other encodes again on top of a snapshot of the current
 * settings. Further tests pin which keys count as protected and that reusing decoded texts between
 * calls changes no result. Where dumped text is compared, the order of the keys counts as well as
 * their values.
 */
#include "console/workspace/configuration_bridge.h"

#include <gtest/gtest.h>

using namespace vantorel::console;
using Bridge = WorkspaceConfigurationBridge;

namespace {
VtlWorkspace documentWith(const char* configuration)
{
    // The configuration is replaced whole, so a case holds just the sections it spells out. The
    // name matters too: with no displayTitle in the document, it comes back as app_display_title.
    VtlWorkspace w = VtlWorkspace::create(QStringLiteral("Doc Name"));
    w.configuration = Json::parse(configuration);
    return w;
}
}  // namespace

TEST(ConfigurationBridge, SettingsToDocumentFallbacksAndFixedOrder)
{
    const Json settings = Json::parse(R"({
        "main_cue_buttons": "[{\"label\":\"A\"}]",
        "main_cue_categories": "not json",
        "category_transport_controls": true,
        "show_stop_buttons": "[{\"label\":\"S\"}]",
        "operator_tab_sound": false,
        "mixer_host": "10.0.0.5"
    })");
    const Json c = Bridge::configurationFromSettings(settings);
    // The unparsable categories fall back to GENERAL, the absent title to a built-in one, and the
    // two tabs without a setting to true, while the stored false for sound is kept. The stop
    // buttons appear twice, by category and as stopButtons. The mixer_host setting leaves no trace
    // in the document.
    EXPECT_EQ(
        c.dump(),
        R"({"appearance":{"displayTitle":"VANTOREL"},)"
        R"("qlab":{"buttons":[{"label":"A"}],"categories":["GENERAL"],"selectedCategory":null,"transportControls":true,)"
        R"("cueMappings":{},"workspaceID":""},"sound":{"faders":[]},)"
        R"("announcements":{"categories":["SHOW STOPS","SHOW DELAYS"],)"
        R"("buttonsByCategory":{"SHOW STOPS":[{"label":"S"}],"SHOW DELAYS":[]},"stopButtons":[{"label":"S"}],"delayButtons":[]},)"
        R"("operatorInterface":{"qlab":true,"sound":false,"announcements":true}})");
    // The same settings in another store order give the same text: snapshots stay comparable.
    Json reordered = Json::object();
    // All six keys are copied, so the order is the only difference between the two stores.
    for (const char* k : {"operator_tab_sound", "mixer_host", "show_stop_buttons", "category_transport_controls",
                          "main_cue_categories", "main_cue_buttons"})
        reordered[k] = settings[k];
    EXPECT_EQ(Bridge::configurationFromSettings(reordered).dump(), c.dump());
}

TEST(ConfigurationBridge, DocumentToSettingsEdgeCases)
{
    // Each case starts from this snapshot. Its first key serves the order check at the end of the
    // loop, and no document below mentions mixer_host or unrelated, so both must come through
    // unchanged.
    const Json mac = Json::parse(
        R"({"qlab_selected_workspace_id": "MAC-WS", "mixer_host": "10.0.0.5", "network_remote_port": 54013,
                                    "vtl_saved_show_layouts_v1": "[]", "unrelated": "kept"})");
    // Absent and null differ: without a usable qlab section the snapshot's MAC-WS stays, but an
    // explicit null workspaceID turns it into an empty text. When buttonsByCategory is present it
    // is taken as it is: with only B under SHOW STOPS, the list holding W is ignored,
    // show_delay_buttons becomes [] and no SHOW DELAYS entry is added.
    const struct {
        const char* what;
        const char* configuration;
        std::vector<std::pair<const char*, Json>> expected;  // key → value; null means absent
    } cases[] = {
        {"missing sections",
         "{}",
         {{"app_display_title", "Doc Name"},
          {"main_cue_buttons", "[]"},
          {"main_cue_categories", R"(["GENERAL"])"},
          {"main_cue_selected_category", nullptr},
          {"qlab_selected_workspace_id", "MAC-WS"},
          {"announcement_category_buttons", R"({"SHOW STOPS":[],"SHOW DELAYS":[]})"},
          {"operator_tab_qlab", true},
          {"operator_tab_sound", true},
          {"operator_tab_announcements", true}}},
        {"sections that are not objects",
         R"({"qlab": [1], "operatorInterface": "x"})",
         {{"main_cue_buttons", "[]"}, {"qlab_selected_workspace_id", "MAC-WS"}, {"operator_tab_qlab", true}}},
        {"null workspace id",
         R"({"qlab": {"workspaceID": null, "selectedCategory": null}})",
         {{"qlab_selected_workspace_id", ""}, {"main_cue_selected_category", nullptr}}},
        {"stop and delay lists without buttons by category",
         R"({"announcements": {"stopButtons": [{"label":"W"}], "delayButtons": [{"label":"D"}]}})",
         {{"announcement_category_buttons", R"({"SHOW STOPS":[{"label":"W"}],"SHOW DELAYS":[{"label":"D"}]})"},
          {"show_stop_buttons", R"([{"label":"W"}])"},
          {"show_delay_buttons", R"([{"label":"D"}])"}}},
        {"buttons by category wins over the lists",
         R"({"announcements": {"buttonsByCategory": {"SHOW STOPS": [{"label":"B"}]}, "stopButtons": [{"label":"W"}]}})",
         {{"announcement_category_buttons", R"({"SHOW STOPS":[{"label":"B"}]})"},
          {"show_stop_buttons", R"([{"label":"B"}])"},
          {"show_delay_buttons", "[]"}}},
        {"values kept as stored",
         R"({"appearance": {"displayTitle": 42}, "operatorInterface": {"sound": false}})",
         {{"app_display_title", "42"}, {"operator_tab_sound", false}}},
    };
    for (const auto& c : cases) {
        const Json out = Bridge::settingsFromWorkspace(documentWith(c.configuration), mac);
        for (const auto& [key, value] : c.expected) {
            // Absence needs contains(), because value() with a null default gives null for a
            // missing key and for a stored null alike.
            if (value.is_null())
                EXPECT_FALSE(out.contains(key)) << c.what << ": " << key;
            else
                EXPECT_EQ(out.value(key, Json()), value) << c.what << ": " << key;
        }
        EXPECT_EQ(out["mixer_host"], "10.0.0.5") << c.what;
        EXPECT_EQ(out["unrelated"], "kept") << c.what;
        // The snapshot's own keys keep their places; the document's follow in the fixed order.
        EXPECT_EQ(out.begin().key(), "qlab_selected_workspace_id") << c.what;
    }
}

TEST(ConfigurationBridge, ProtectedKeysCoverThisMacAndItsSecrets)
{
    // Only membership is tested: dropping one of these keys fails, adding another to the set does
    // not.
    for (const char* key : {"mixer_host", "network_remote_port", "network_passcode", "remote_pin", "admin_pin",
                            "custom_logo_path", "vtl_saved_show_layouts_v1", "vtl_last_opened_layout_v1",
                            "remote_selected_device_id", "qlab_host", "qlab_port", "qlab_passcode"})
        EXPECT_TRUE(Bridge::protectedKeys().contains(QString::fromLatin1(key))) << key;
    // The document carries this one as the qlab section's workspaceID, so opening a show has to be
    // able to change it, unlike the host, port and passcode.
    EXPECT_FALSE(Bridge::protectedKeys().contains(QStringLiteral("qlab_selected_workspace_id")));
}

// Pins that settings texts kept decoded between synchronisations never stand in for a text that
// changed, even to one of the same length, nor for one that does not parse.
TEST(ConfigurationBridge, DecodedSettingsKeptBetweenCallsFollowEveryText)
{
    // Declared outside the loop so that each pass meets what the previous one left behind; inside
    // it, the cache would start empty each time and the test would prove nothing.
    WorkspaceConfigurationBridge::DecodedSettings kept;
    // The order is the test: A to B changes the text but not its length of 15, the second B
    // repeats it, broken text follows a good one, A returns after the failure, and the last parses
    // but is an object where a list belongs.
    const char* const buttons[] = {
        R"([{"label":"A"}])", R"([{"label":"B"}])", R"([{"label":"B"}])",
        "[{broken",           R"([{"label":"A"}])", R"({"x":1})",
    };
    for (const char* text : buttons) {
        Json settings = Json::object();
        settings["main_cue_buttons"] = text;
        // The same text also feeds the faders, which land in another section of the document.
        settings["mixer_faders"] = text;
        // The call without the cache decodes afresh and serves as the reference, so broken text
        // must give the same fallback on both paths.
        EXPECT_EQ(WorkspaceConfigurationBridge::configurationFromSettings(settings, &kept).dump(),
                  WorkspaceConfigurationBridge::configurationFromSettings(settings).dump())
            << text;
    }
}
