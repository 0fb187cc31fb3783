#include "console/workspace/show_limits.h"

#include "channels/limited_json_reader.h"
#include "console/workspace/configuration_bridge.h"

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

void checkLabel(const Json& text, const QString& where)
{
    if (!text.is_string())
        return;
    // Counted in characters as the operator sees them, not in UTF-8 bytes.
    const qsizetype length = QString::fromStdString(text.get_ref<const std::string&>()).size();
    if (length > kMaxLabelCharacters)
        throw WorkspaceFormatError(QStringLiteral("The label of %1 is longer than %2 characters.")
                                       .arg(where)
                                       .arg(kMaxLabelCharacters)
                                       .toStdString());
}

// Counts the buttons of one list and checks their labels.
qint64 checkButtons(const Json& list, const QString& owner)
{
    if (!list.is_array())
        return 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].is_object() && list[i].contains("label"))
            checkLabel(list[i]["label"], QStringLiteral("%1 button %2").arg(owner).arg(i + 1));
    return static_cast<qint64>(list.size());
}

qint64 checkCategories(const Json& list, const QString& owner)
{
    if (!list.is_array())
        return 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        checkLabel(list[i], QStringLiteral("%1 category %2").arg(owner).arg(i + 1));
    return static_cast<qint64>(list.size());
}

}  // namespace

void checkSettings(const Json& settings)
{
    if (!settings.is_object())
        return;
    if (const auto title = settings.find("app_display_title"); title != settings.end())
        checkLabel(*title, QStringLiteral("the show title"));

    qint64 buttons = checkButtons(decoded(settings, "main_cue_buttons"), QStringLiteral("QLab"));
    buttons += checkButtons(decoded(settings, "show_stop_buttons"), QStringLiteral("SHOW STOPS"));
    buttons += checkButtons(decoded(settings, "show_delay_buttons"), QStringLiteral("SHOW DELAYS"));
    const Json byCategory = decoded(settings, "announcement_category_buttons");
    if (byCategory.is_object()) {
        if (static_cast<qint64>(byCategory.size()) > kMaxCategories)
            tooMany(static_cast<qint64>(byCategory.size()), "announcement categories", kMaxCategories);
        for (auto it = byCategory.begin(); it != byCategory.end(); ++it)
            buttons += checkButtons(it.value(), QString::fromStdString(it.key()).left(40));
    }
    if (buttons > kMaxButtons)
        tooMany(buttons, "buttons", kMaxButtons);

    const qint64 mainCategories = checkCategories(decoded(settings, "main_cue_categories"), QStringLiteral("QLab"));
    if (mainCategories > kMaxCategories)
        tooMany(mainCategories, "QLab categories", kMaxCategories);
    const Json transport = decoded(settings, "category_transport_controls");
    if (transport.is_object() && static_cast<qint64>(transport.size()) > kMaxCategories)
        tooMany(static_cast<qint64>(transport.size()), "QLab categories", kMaxCategories);
    const qint64 announcementCategories = checkCategories(decoded(settings, "announcement_categories"), QStringLiteral("announcement"));
    if (announcementCategories > kMaxCategories)
        tooMany(announcementCategories, "announcement categories", kMaxCategories);

    const Json faders = decoded(settings, "mixer_faders");
    if (faders.is_array()) {
        if (static_cast<qint64>(faders.size()) > kMaxFaders)
            tooMany(static_cast<qint64>(faders.size()), "mixer faders", kMaxFaders);
        for (std::size_t i = 0; i < faders.size(); ++i)
            if (faders[i].is_object() && faders[i].contains("label"))
                checkLabel(faders[i]["label"], QStringLiteral("mixer fader %1").arg(i + 1));
    }
}

void checkWorkspace(const VtlWorkspace& workspace)
{
    checkSettings(WorkspaceConfigurationBridge::settingsFromWorkspace(workspace, Json::object()));
}

QString logoSizeProblem(qint64 bytes)
{
    if (bytes <= kMaxLogoBytes)
        return {};
    return QStringLiteral("The logo is larger than %1 MB.").arg(kMaxLogoBytes / (1024 * 1024));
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
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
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
