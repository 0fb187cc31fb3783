#include "console/workspace/show_limits.h"

#include "channels/limited_json_reader.h"
#include "console/workspace/configuration_bridge.h"

#include <deque>
#include <functional>
#include <stdexcept>

namespace vantorel::console::ShowLimits {

namespace {

// A JSON-valued setting, decoded; null when absent or unreadable (it then holds nothing to count).
Json decoded(const Json& settings, const char* key)
{
    const auto it = settings.find(key);
    if (it == settings.end())
        return nullptr;
    if (!it->is_string())
        return *it;
    const std::string& text = it->get_ref<const std::string&>();
    channels::JsonReadResult read = channels::readJsonLimited(text, channels::kSettingsJsonLimits);
    return read.ok() ? std::move(read.value) : Json();
}

[[noreturn]] void tooMany(qint64 count, const char* what, int limit)
{
    throw WorkspaceFormatError(QStringLiteral("The show holds %1 %2; at most %3 are allowed.")
                                   .arg(count)
                                   .arg(QLatin1String(what))
                                   .arg(limit)
                                   .toStdString());
}

// `where` names the label in the error; it is only built for a label that is refused.
template <class Where> void checkLabel(const Json& text, const Where& where)
{
    if (!text.is_string())
        return;
    // Counted in characters as the operator sees them, not in UTF-8 bytes. A text has at most as
    // many UTF-16 units as UTF-8 bytes, so a short one needs no counting.
    const std::string& bytes = text.get_ref<const std::string&>();
    if (bytes.size() <= static_cast<std::size_t>(kMaxLabelCharacters))
        return;
    const qsizetype length = QString::fromStdString(bytes).size();
    if (length > kMaxLabelCharacters)
        throw WorkspaceFormatError(QStringLiteral("The label of %1 is longer than %2 characters.")
                                       .arg(QString(where()))
                                       .arg(kMaxLabelCharacters)
                                       .toStdString());
}

// Counts the buttons of one list and checks their labels.
qint64 checkButtons(const Json& list, const QString& owner)
{
    if (!list.is_array())
        return 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].is_object())
            if (const auto label = list[i].find("label"); label != list[i].end())
                checkLabel(*label, [&] { return QStringLiteral("%1 button %2").arg(owner).arg(i + 1); });
    return static_cast<qint64>(list.size());
}

qint64 checkCategories(const Json& list, const QString& owner)
{
    if (!list.is_array())
        return 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        checkLabel(list[i], [&] { return QStringLiteral("%1 category %2").arg(owner).arg(i + 1); });
    return static_cast<qint64>(list.size());
}

// The checks, over the JSON-valued settings as `decoded` answers them (it answers null for a
// setting that holds nothing to count); `title` is the show title's setting, or null for none.
void checkDecoded(const Json* title, const std::function<const Json&(const char* key)>& decoded)
{
    if (title)
        checkLabel(*title, [] { return QStringLiteral("the show title"); });

    qint64 buttons = checkButtons(decoded("main_cue_buttons"), QStringLiteral("QLab"));
    buttons += checkButtons(decoded("show_stop_buttons"), QStringLiteral("SHOW STOPS"));
    buttons += checkButtons(decoded("show_delay_buttons"), QStringLiteral("SHOW DELAYS"));
    const Json& byCategory = decoded("announcement_category_buttons");
    if (byCategory.is_object()) {
        if (static_cast<qint64>(byCategory.size()) > kMaxCategories)
            tooMany(static_cast<qint64>(byCategory.size()), "announcement categories", kMaxCategories);
        for (auto it = byCategory.begin(); it != byCategory.end(); ++it)
            buttons += checkButtons(it.value(), QString::fromStdString(it.key()).left(40));
    }
    if (buttons > kMaxButtons)
        tooMany(buttons, "buttons", kMaxButtons);

    const qint64 mainCategories = checkCategories(decoded("main_cue_categories"), QStringLiteral("QLab"));
    if (mainCategories > kMaxCategories)
        tooMany(mainCategories, "QLab categories", kMaxCategories);
    const Json& transport = decoded("category_transport_controls");
    if (transport.is_object() && static_cast<qint64>(transport.size()) > kMaxCategories)
        tooMany(static_cast<qint64>(transport.size()), "QLab categories", kMaxCategories);
    const qint64 announcementCategories
        = checkCategories(decoded("announcement_categories"), QStringLiteral("announcement"));
    if (announcementCategories > kMaxCategories)
        tooMany(announcementCategories, "announcement categories", kMaxCategories);

    const Json& faders = decoded("mixer_faders");
    if (faders.is_array()) {
        if (static_cast<qint64>(faders.size()) > kMaxFaders)
            tooMany(static_cast<qint64>(faders.size()), "mixer faders", kMaxFaders);
        for (std::size_t i = 0; i < faders.size(); ++i)
            if (faders[i].is_object())
                if (const auto label = faders[i].find("label"); label != faders[i].end())
                    checkLabel(*label, [&] { return QStringLiteral("mixer fader %1").arg(i + 1); });
    }
}

const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

void checkSettings(const Json& settings)
{
    if (!settings.is_object())
        return;
    std::deque<Json> kept;  // keeps each answer alive and in place while the checks run
    checkDecoded(member(settings, "app_display_title"), [&](const char* key) -> const Json& {
        kept.push_back(decoded(settings, key));
        return kept.back();
    });
}

void checkWorkspace(const VtlWorkspace& workspace, std::size_t sourceBytes)
{
    // A document's value passes through its settings text unchanged, except that a text beyond
    // the settings size limit reads as nothing. Compact text is at most a few times the source
    // (a number like 1e14 grows to 17 characters), so below this bound no value can reach it
    // and the document's values are checked in place; beyond it they take the settings' road.
    const std::size_t inPlaceBound = channels::kSettingsJsonLimits.maxBytes / 5;
    if (sourceBytes > inPlaceBound) {
        checkSettings(WorkspaceConfigurationBridge::settingsFromWorkspace(workspace, Json::object()));
        return;
    }
    // The same keys, values and fallbacks as the settings the document would write.
    static const Json emptyArray = Json::array();
    static const Json emptyObject = Json::object();
    static const Json mainCategories = Json::array({"GENERAL"});
    static const Json announcementCategories = Json::array({"SHOW STOPS", "SHOW DELAYS"});
    const auto section = [&](const char* name) -> const Json& {
        const Json* s = member(workspace.configuration, name);
        return s && s->is_object() ? *s : emptyObject;
    };
    const auto presentOr = [](const Json& s, const char* key, const Json& fallback) -> const Json& {
        const Json* v = member(s, key);
        return v && !v->is_null() ? *v : fallback;
    };
    const Json& appearance = section("appearance");
    const Json& qlab = section("qlab");
    const Json& sound = section("sound");
    const Json& announcements = section("announcements");

    const Json* titleValue = member(appearance, "displayTitle");
    const Json title = titleValue && !titleValue->is_null()
        ? Json(titleValue->is_string() ? titleValue->get<std::string>() : compactJson(*titleValue))
        : Json(workspace.name.toStdString());

    Json builtByCategory;
    const Json* byCategory = member(announcements, "buttonsByCategory");
    if (!byCategory || !byCategory->is_object()) {
        builtByCategory = Json::object();
        builtByCategory["SHOW STOPS"] = presentOr(announcements, "stopButtons", emptyArray);
        builtByCategory["SHOW DELAYS"] = presentOr(announcements, "delayButtons", emptyArray);
        byCategory = &builtByCategory;
    }
    const auto builtIn = [&](const char* category, const char* listKey) -> const Json& {
        if (const Json* entry = member(*byCategory, category))
            return *entry;
        return presentOr(announcements, listKey, emptyArray);
    };
    checkDecoded(&title, [&](const char* key) -> const Json& {
        const std::string_view k(key);
        if (k == "main_cue_buttons")
            return presentOr(qlab, "buttons", emptyArray);
        if (k == "main_cue_categories")
            return presentOr(qlab, "categories", mainCategories);
        if (k == "category_transport_controls")
            return presentOr(qlab, "transportControls", emptyObject);
        if (k == "mixer_faders")
            return presentOr(sound, "faders", emptyArray);
        if (k == "announcement_categories")
            return presentOr(announcements, "categories", announcementCategories);
        if (k == "announcement_category_buttons")
            return *byCategory;
        if (k == "show_stop_buttons")
            return builtIn("SHOW STOPS", "stopButtons");
        if (k == "show_delay_buttons")
            return builtIn("SHOW DELAYS", "delayButtons");
        throw std::logic_error("unchecked setting " + std::string(k));
    });
}

std::optional<QByteArray> decodeLogo(const std::string& base64, QString* problem)
{
    // Checked on the text first: 4 characters carry 3 bytes, so an oversized logo is refused
    // before anything is decoded.
    const qint64 decodedSize = static_cast<qint64>(base64.size() / 4 * 3);
    if (const QString tooLarge = logoSizeProblem(decodedSize - 2); !tooLarge.isEmpty()) {
        *problem = tooLarge;
        return std::nullopt;
    }
    const QByteArray text = QByteArray::fromRawData(base64.data(), static_cast<qsizetype>(base64.size()));
    auto result
        = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Qt tolerates missing padding; the format asks for it, so a length not a multiple of 4 is
    // as broken as a stray character.
    if (!result || base64.size() % 4 != 0 || base64.empty()) {
        *problem = QStringLiteral("The logo is not valid Base64.");
        return std::nullopt;
    }
    QByteArray bytes = *result;
    bytes.detach();
    return bytes;
}

}  // namespace vantorel::console::ShowLimits
