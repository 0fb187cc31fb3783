/*
 * Translates between the flat settings, where many values are JSON held as text, and the nested
 * configuration that a show document stores. configurationFromSettings() builds the document's
 * sections from a settings snapshot, and settingsFromWorkspace() lays a document's sections back
 * over existing settings. Both spell out the same setting keys and section names, so a change in
 * one needs its match in the other. Small helpers fix what an absent, null or wrongly typed value
 * means. The SettingValue conversions link the typed settings store with JSON.
 */
#include "console/workspace/configuration_bridge.h"

#include "channels/limited_json_reader.h"

namespace vantorel::console {

namespace {

Json stringArray(std::initializer_list<const char*> items)
{
    // Starting from an array rather than a default Json keeps an empty list as [] instead of null.
    Json a = Json::array();
    for (const char* i : items)
        a.push_back(i);
    return a;
}

// Gives null both for a missing key and for something that is not an object, so callers need no
// type check. A stored JSON null is still found. The pointer leads into `object` and lasts only
// while that is left unchanged.
const Json* lookup(const Json& object, const std::string& key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Text of a stored value: strings as they are, anything else in its JSON spelling.
std::string asText(const Json& v) { return v.is_string() ? v.get<std::string>() : compactJson(v); }

// A JSON-valued setting: absent → fallback; not text → the value itself; text → its parse, or the
// fallback when it does not parse. A text the cache parsed before is not parsed again.
Json decodedSetting(const Json& settings, const std::string& key, const Json& fallback,
                    WorkspaceConfigurationBridge::DecodedSettings* cache)
{
    // The text "[1,2]" gives an array, the broken text "[1," gives the fallback, and a value
    // already stored as an array is returned untouched.
    const Json* v = lookup(settings, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        return *v;
    const std::string& text = v->get_ref<const std::string&>();
    if (!cache) {
        channels::JsonReadResult read = channels::readJsonLimited(text, channels::kSettingsJsonLimits);
        return read.ok() ? std::move(read.value) : fallback;
    }
    // Creates an empty entry for a key seen for the first time; its missing text then forces the
    // first parse.
    auto& entry = cache->entries[key];
    if (!entry.text || *entry.text != text) {
        channels::JsonReadResult read = channels::readJsonLimited(text, channels::kSettingsJsonLimits);
        entry.text = text;
        // A failed parse is remembered too, as no value, so a broken text is not parsed again on
        // each call. The fallback itself is not cached, because it belongs to the caller and may
        // differ from call to call.
        entry.value = read.ok() ? std::optional<Json>(std::move(read.value)) : std::nullopt;
    }
    return entry.value ? *entry.value : fallback;
}

// The fallback is passed through without conversion, so a null one stays null; selectedCategory
// uses that to say that nothing is selected.
Json textSetting(const Json& settings, const std::string& key, const Json& fallback)
{
    const Json* v = lookup(settings, key);
    return v ? Json(asText(*v)) : fallback;
}

// Keeps the stored type and parses nothing, so a stored false comes back as the boolean false.
Json storedSetting(const Json& settings, const std::string& key, const Json& fallback)
{
    const Json* v = lookup(settings, key);
    return v ? *v : fallback;
}

// A document value, treating null like absent.
const Json* present(const Json& section, const std::string& key)
{
    const Json* v = lookup(section, key);
    return v && !v->is_null() ? v : nullptr;
}

// The counterpart of decodedSetting(): the array [1,2] becomes the text "[1,2]". A plain string is
// written with its quotes, so that it parses back to the same string. Null counts as absent and
// yields the fallback's text.
std::string jsonTextOr(const Json& section, const std::string& key, const Json& fallback)
{
    const Json* v = present(section, key);
    return compactJson(v ? *v : fallback);
}

}  // namespace

Json settingValueToJson(const SettingValue& value)
{
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                return v.toStdString();
            else if constexpr (std::is_same_v<T, QStringList>) {
                // An empty list must come out as [] and not as null, which settingValueFromJson()
                // would refuse.
                Json a = Json::array();
                for (const auto& s : v)
                    a.push_back(s.toStdString());
                return a;
            } else if constexpr (std::is_same_v<T, qint64>)
                return static_cast<std::int64_t>(v);
            else
                return v;
        },
        value);
}

// Returns nothing for what a setting cannot hold: null, objects, arrays with an element that is
// not a string, and integers too large for qint64.
std::optional<SettingValue> settingValueFromJson(const Json& value)
{
    if (value.is_string())
        return SettingValue(QString::fromStdString(value.get<std::string>()));
    if (value.is_boolean())
        return SettingValue(value.get<bool>());
    if (value.is_number_integer()) {
        // Unsigned numbers count as integers here too. 9223372036854775807 still fits, while
        // 9223372036854775808 would turn negative in the cast and is refused.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return SettingValue(static_cast<qint64>(value.get<std::int64_t>()));
    }
    // The JSON spelling decides the type: 2 became an integer above, 2.0 stays a double.
    if (value.is_number_float())
        return SettingValue(value.get<double>());
    if (value.is_array()) {
        QStringList list;
        for (const auto& e : value) {
            // One wrong element rejects the whole array, since dropping it would silently change
            // the list: ["a", 1] gives nothing, not ["a"].
            if (!e.is_string())
                return std::nullopt;
            list << QString::fromStdString(e.get<std::string>());
        }
        return SettingValue(list);
    }
    return std::nullopt;
}

Json settingsSnapshot(const SettingsStore& store)
{
    Json snapshot = Json::object();
    // A key whose value cannot be read is left out of the snapshot, so later lookups treat it as
    // absent and use their fallback.
    for (const auto& key : store.keys())
        if (const auto v = store.value(key))
            snapshot[key.toStdString()] = settingValueToJson(*v);
    return snapshot;
}

// Settings that a document must not supply. The set is only declared here and applied by whoever
// uses it; none of the keys that settingsFromWorkspace() writes is in it. A new setting that
// belongs to the machine rather than to the show has to be added.
const QSet<QString>& WorkspaceConfigurationBridge::protectedKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("admin_pin"),
        QStringLiteral("remote_selected_device_id"),
        QStringLiteral("mixer_host"),
        QStringLiteral("mixer_model"),
        QStringLiteral("mixer_port"),
        QStringLiteral("network_output_enabled"),
        QStringLiteral("network_osc_enabled"),
        QStringLiteral("network_bonjour_enabled"),
        QStringLiteral("network_output_destination"),
        QStringLiteral("network_output_port"),
        QStringLiteral("network_osc_port"),
        QStringLiteral("network_plain_udp_port"),
        QStringLiteral("network_remote_port"),
        QStringLiteral("network_passcode"),
        QStringLiteral("network_interface"),
        QStringLiteral("qlab_host"),
        QStringLiteral("qlab_port"),
        QStringLiteral("qlab_passcode"),
        QStringLiteral("network_output_protocol"),
        QStringLiteral("custom_logo_path"),
        QStringLiteral("vtl_saved_show_layouts_v1"),
        QStringLiteral("vtl_last_opened_layout_v1"),
        // Never stored in settings by this console, but a document must not plant it either.
        QStringLiteral("remote_pin"),
    };
    return keys;
}

Json WorkspaceConfigurationBridge::configurationFromSettings(const Json& settings)
{
    // Without a cache each JSON text is parsed anew, which suits a single conversion; callers that
    // convert repeatedly pass their own cache.
    return configurationFromSettings(settings, nullptr);
}

Json WorkspaceConfigurationBridge::configurationFromSettings(const Json& settings, DecodedSettings* cache)
{
    // Hides the free function of the same name so that the calls below cannot forget the cache.
    // The full qualification inside is needed, because the bare name would mean this lambda.
    const auto decodedSetting = [cache](const Json& s, const std::string& key, const Json& fallback) {
        return vantorel::console::decodedSetting(s, key, fallback, cache);
    };
    Json appearance = Json::object();
    appearance["displayTitle"] = textSetting(settings, "app_display_title", "VANTOREL");

    Json qlab = Json::object();
    qlab["buttons"] = decodedSetting(settings, "main_cue_buttons", Json::array());
    qlab["categories"] = decodedSetting(settings, "main_cue_categories", stringArray({"GENERAL"}));
    // Null marks that no category was selected; settingsFromWorkspace() then leaves the existing
    // selection alone.
    qlab["selectedCategory"] = textSetting(settings, "main_cue_selected_category", nullptr);
    qlab["transportControls"] = decodedSetting(settings, "category_transport_controls", Json::object());
    qlab["cueMappings"] = decodedSetting(settings, "cue_mappings", Json::object());
    qlab["workspaceID"] = textSetting(settings, "qlab_selected_workspace_id", "");

    Json sound = Json::object();
    sound["faders"] = decodedSetting(settings, "mixer_faders", Json::array());

    Json announcements = Json::object();
    announcements["categories"]
        = decodedSetting(settings, "announcement_categories", stringArray({"SHOW STOPS", "SHOW DELAYS"}));
    // When the settings hold no map of buttons by category, one is put together from the two
    // separate lists, so the document has a map either way.
    Json byCategoryFallback = Json::object();
    byCategoryFallback["SHOW STOPS"] = decodedSetting(settings, "show_stop_buttons", Json::array());
    byCategoryFallback["SHOW DELAYS"] = decodedSetting(settings, "show_delay_buttons", Json::array());
    announcements["buttonsByCategory"] = decodedSetting(settings, "announcement_category_buttons", byCategoryFallback);
    // The two lists are stored beside the map as well. On the way back the map's entries win over
    // them, so an edit to the lists alone has no effect while the map has those categories.
    announcements["stopButtons"] = decodedSetting(settings, "show_stop_buttons", Json::array());
    announcements["delayButtons"] = decodedSetting(settings, "show_delay_buttons", Json::array());

    // A tab with no stored setting counts as shown.
    Json operatorInterface = Json::object();
    operatorInterface["qlab"] = storedSetting(settings, "operator_tab_qlab", true);
    operatorInterface["sound"] = storedSetting(settings, "operator_tab_sound", true);
    operatorInterface["announcements"] = storedSetting(settings, "operator_tab_announcements", true);

    Json configuration = Json::object();
    configuration["appearance"] = std::move(appearance);
    configuration["qlab"] = std::move(qlab);
    configuration["sound"] = std::move(sound);
    configuration["announcements"] = std::move(announcements);
    configuration["operatorInterface"] = std::move(operatorInterface);
    return configuration;
}

VtlWorkspace WorkspaceConfigurationBridge::workspaceFromSettings(const Json& settings, const QString& name)
{
    VtlWorkspace w = VtlWorkspace::create(name);
    w.configuration = configurationFromSettings(settings);
    return w;
}

// Returns an empty object for a section that is missing or of the wrong type, so the reads that
// follow need no checks and end at their defaults.
Json WorkspaceConfigurationBridge::_section(const Json& configuration, const std::string& name)
{
    const Json* s = lookup(configuration, name);
    return s && s->is_object() ? *s : Json::object();
}

Json WorkspaceConfigurationBridge::settingsFromWorkspace(const VtlWorkspace& workspace, const Json& settings)
{
    // Starts from the existing settings, so keys that the document does not cover keep their
    // values.
    Json out = settings.is_object() ? settings : Json::object();
    const Json appearance = _section(workspace.configuration, "appearance");
    const Json qlab = _section(workspace.configuration, "qlab");
    const Json sound = _section(workspace.configuration, "sound");
    const Json announcements = _section(workspace.configuration, "announcements");
    const Json operatorInterface = _section(workspace.configuration, "operatorInterface");

    // Without a title of its own the document shows its workspace name, not the default title used
    // in the other direction.
    const Json* title = present(appearance, "displayTitle");
    out["app_display_title"] = title ? asText(*title) : workspace.name.toStdString();
    out["main_cue_buttons"] = jsonTextOr(qlab, "buttons", Json::array());
    out["main_cue_categories"] = jsonTextOr(qlab, "categories", stringArray({"GENERAL"}));
    // An absent or null selection writes nothing, and the setting from before stays.
    if (const Json* selected = present(qlab, "selectedCategory"))
        out["main_cue_selected_category"] = asText(*selected);
    out["category_transport_controls"] = jsonTextOr(qlab, "transportControls", Json::object());
    out["cue_mappings"] = jsonTextOr(qlab, "cueMappings", Json::object());
    // Uses lookup() and not present() because null and absent differ here: null clears the stored
    // id, absent keeps it.
    if (const Json* id = lookup(qlab, "workspaceID"))
        out["qlab_selected_workspace_id"] = id->is_null() ? std::string() : asText(*id);
    out["mixer_faders"] = jsonTextOr(sound, "faders", Json::array());
    out["announcement_categories"]
        = jsonTextOr(announcements, "categories", stringArray({"SHOW STOPS", "SHOW DELAYS"}));

    Json byCategory;
    // A map that is an object wins even when it is empty; the separate lists are consulted only if
    // there is none.
    if (const Json* stored = lookup(announcements, "buttonsByCategory"); stored && stored->is_object()) {
        byCategory = *stored;
    } else {
        byCategory = Json::object();
        const Json* stops = present(announcements, "stopButtons");
        const Json* delays = present(announcements, "delayButtons");
        byCategory["SHOW STOPS"] = stops ? *stops : Json::array();
        byCategory["SHOW DELAYS"] = delays ? *delays : Json::array();
    }
    out["announcement_category_buttons"] = compactJson(byCategory);
    // Keeps the separate lists in step with the map. With a map of {"SHOW STOPS": [A]},
    // stopButtons [B] and delayButtons [C], the stop setting becomes [A], and the delay setting
    // becomes [C] because the map has no entry for it.
    const auto builtIn = [&](const char* category, const char* listKey) {
        if (const Json* entry = lookup(byCategory, category))
            return compactJson(*entry);
        return jsonTextOr(announcements, listKey, Json::array());
    };
    out["show_stop_buttons"] = builtIn("SHOW STOPS", "stopButtons");
    out["show_delay_buttons"] = builtIn("SHOW DELAYS", "delayButtons");

    // These stay JSON values instead of text, since storedSetting() reads them back without
    // parsing. Null counts as absent and turns the tab on.
    for (const auto& [key, path] : {std::pair{"operator_tab_qlab", "qlab"}, std::pair{"operator_tab_sound", "sound"},
                                    std::pair{"operator_tab_announcements", "announcements"}}) {
        const Json* v = present(operatorInterface, path);
        out[key] = v ? *v : Json(true);
    }
    return out;
}

}  // namespace vantorel::console
