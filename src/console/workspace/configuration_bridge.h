#pragma once

#include "console/platform/settings_store.h"
#include "console/workspace/workspace_model.h"

#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <string>

namespace vantorel::console {

// The settings store's five value kinds as JSON: text, bool, integer, double, array of text.
Json settingValueToJson(const SettingValue& value);
// The inverse, for values read from documents: anything but those five kinds answers nothing.
std::optional<SettingValue> settingValueFromJson(const Json& value);
// Every key of the store with its value, in store order.
Json settingsSnapshot(const SettingsStore& store);

// Converts between the settings store's show keys and a document's configuration sections.
// Works on snapshots (JSON objects of key → value), never on the store itself.
class WorkspaceConfigurationBridge {
public:
    // Settings that describe this Mac rather than the show; a document never overwrites them.
    static const QSet<QString>& protectedKeys();

    // The JSON-valued settings last decoded, kept so that an unchanged text is not parsed again.
    struct DecodedSettings {
        struct Entry {
            std::optional<std::string> text;
            std::optional<Json> value;  // none when the text does not parse
        };
        std::map<std::string, Entry> entries;
    };

    static Json configurationFromSettings(const Json& settings);
    // The same, taking unchanged texts' values from `cache` and keeping the new ones there.
    static Json configurationFromSettings(const Json& settings, DecodedSettings* cache);
    static VtlWorkspace workspaceFromSettings(const Json& settings, const QString& name);
    // A copy of `settings` with the document-derived keys overwritten, in the fixed key order.
    static Json settingsFromWorkspace(const VtlWorkspace& workspace, const Json& settings);
    static Json _section(const Json& configuration, const std::string& name);
};

}  // namespace vantorel::console
