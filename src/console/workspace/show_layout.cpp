/*
 * Turns a settings snapshot into a layout object, checks layouts that come in, and edits the list
 * of saved ones. It works on the values passed in and leaves reading and writing the settings
 * store to its callers. The key sets decide what a captured layout may hold, and parseSavedLayouts
 * yields the kind of array that replaceOrAppend changes in place.
 */
#include "console/workspace/show_layout.h"

#include "channels/limited_json_reader.h"
#include "console/workspace/configuration_bridge.h"

#include <QRegularExpression>

namespace vantorel::console::ShowLayout {

const QSet<QString>& secretKeys()
{
    static const QSet<QString> keys{QStringLiteral("admin_pin"), QStringLiteral("network_passcode"),
                                    QStringLiteral("remote_pin"), QStringLiteral("qlab_passcode")};
    return keys;
}

const QSet<QString>& excludedKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> k{QStringLiteral("mixer_host"),
                        QStringLiteral("mixer_model"),
                        QStringLiteral("mixer_port"),
                        QStringLiteral("qlab_selected_workspace_id"),
                        QStringLiteral("qlab_host"),
                        QStringLiteral("qlab_port"),
                        QStringLiteral("custom_logo_path"),
                        kLastOpenedLayoutKey,
                        kSavedLayoutsKey};
        // Joined in from secretKeys, so a key added there is left out of captures too. The saved
        // list is excluded as well, since a layout holding it would carry copies of the other
        // layouts.
        return k.unite(secretKeys());
    }();
    return keys;
}

bool isExcluded(const QString& key) { return excludedKeys().contains(key); }

bool isVersionOne(const Json* version)
{
    if (!version || !version->is_number())
        return false;
    // Floats are compared as doubles because conversion to an integer would cut 1.5 down to 1 and
    // accept it.
    if (version->is_number_float())
        return version->get<double>() == 1.0;
    if (version->is_number_unsigned())
        return version->get<std::uint64_t>() == 1u;
    return version->get<std::int64_t>() == 1;
}

bool isSupportedLayout(const Json& value)
{
    if (!value.is_object())
        return false;
    const auto format = value.find("format");
    const auto version = value.find("version");
    const auto preferences = value.find("preferences");
    return format != value.end() && format->is_string() && format->get<std::string>() == kFormat
        && version != value.end() && isVersionOne(&*version) && preferences != value.end() && preferences->is_object();
}

Json withoutSecrets(const Json& preferences)
{
    Json copy = preferences;
    // Erasing by key throws on a value that isn't an object, so such a value is returned
    // unchanged.
    if (copy.is_object())
        for (const auto& key : secretKeys())
            copy.erase(key.toStdString());
    return copy;
}

Json capture(const QString& name, const Json& settings, const QByteArray& logo)
{
    Json preferences = Json::object();
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (isExcluded(QString::fromStdString(it.key())))
            continue;
        if (settingValueFromJson(it.value()))
            preferences[it.key()] = it.value();
    }
    Json layout = Json::object();
    layout["format"] = kFormat;
    layout["version"] = 1;
    layout["name"] = name.toStdString();
    layout["createdAt"] = isoTimestampNow().toStdString();
    layout["preferences"] = std::move(preferences);
    if (!logo.isEmpty())
        layout["customLogoBase64"] = logo.toBase64().toStdString();
    return layout;
}

Json parseSavedLayouts(const std::optional<QString>& stored)
{
    Json list = Json::array();
    if (!stored || stored->isEmpty())
        return list;
    const channels::JsonReadResult read
        = channels::readJsonLimited(stored->toStdString(), channels::kSettingsJsonLimits);
    // Entries are filtered one by one: [{"name":"A"}, 7] gives a list with the A layout alone.
    if (read.ok() && read.value.is_array())
        for (const auto& e : read.value)
            if (e.is_object())
                list.push_back(e);
    return list;
}

void replaceOrAppend(Json& list, const Json& layout)
{
    // A layout without a name looks for null, which entries lacking the key don't match, so they
    // are not replaced. With entries A, B, A, saving A changes only the first.
    const Json name = layout.value("name", Json());
    for (auto& existing : list) {
        const auto n = existing.find("name");
        if (n != existing.end() && *n == name) {
            existing = layout;
            return;
        }
    }
    list.push_back(layout);
}

QString suggestedFileName(const QString& name)
{
    // "Act 1: Opening" becomes "Act_1_Opening.vtl", as the colon and the space after it form one
    // run. An empty name gives ".vtl".
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]+"));
    return QString(name).replace(other, QStringLiteral("_")) + QStringLiteral(".vtl");
}

}  // namespace vantorel::console::ShowLayout
