/*
 * Supplies the show's built-in buttons, categories and keys, and converts between stored JSON
 * texts and the typed lists. Each decoder that takes a text first passes it to `parseJson`, then
 * checks the outer shape, then takes entries one at a time, so a bad entry is dropped or blanked
 * without losing its neighbours. Single values are read through `field` and `jsonText`, which turn
 * whatever has no plain text into an empty string. The `toJson` functions build the JSON for the
 * way back and `compact` turns it into text. Nothing here keeps state apart from two constant
 * lists.
 */
#include "console/main/show_configuration.h"

#include "channels/limited_json_reader.h"

namespace vantorel::console::configuration {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

// A missing key and a value without plain text both give "", so callers that need to tell absent
// from empty must look at the object themselves, as `decodeMainCueButtons` does.
QString field(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() ? QString() : jsonText(*it);
}
}  // namespace

const QStringList& fullTransportSet()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const QStringList set{QStringLiteral("go"), QStringLiteral("pause"), QStringLiteral("resume"),
                                 QStringLiteral("fadeAndStop"), QStringLiteral("hardStop")};
    return set;
}

const QStringList& cueMappingKeys()
{
    // The last six must equal what `builtInAnnouncements` composes from prefix and label; a change
    // to one spelling needs the same change in the other, or the built-in buttons point at keys
    // missing from this list.
    static const QStringList keys{
        QStringLiteral("START DAY"),
        QStringLiteral("START PRESHOW"),
        QStringLiteral("START SHOW"),
        QStringLiteral("SHOW STOP - WEATHER"),
        QStringLiteral("SHOW STOP - UNFORESEEN"),
        QStringLiteral("SHOW STOP - TECHNICAL"),
        QStringLiteral("SHOW DELAY - WEATHER"),
        QStringLiteral("SHOW DELAY - UNFORESEEN"),
        QStringLiteral("SHOW DELAY - TECHNICAL"),
    };
    return keys;
}

MainCueButtonList builtInMainCueButtons()
{
    return {
        {QStringLiteral("START DAY"), QString(), std::nullopt, QStringLiteral("MAIN SHOW"), std::nullopt},
        {QStringLiteral("START PRESHOW"), QString(), std::nullopt, QStringLiteral("PRESHOW"), std::nullopt},
        {QStringLiteral("START SHOW"), QString(), std::nullopt, QStringLiteral("MAIN SHOW"), std::nullopt},
    };
}

QStringList builtInMainCueCategories()
{
    return {QStringLiteral("MAIN SHOW"), QStringLiteral("PRESHOW"), QStringLiteral("GENERAL")};
}

namespace {
// The mapping key is prefix, " - " and label: "SHOW STOP" with "WEATHER" gives "SHOW STOP -
// WEATHER". The cue stays empty.
AnnouncementButtonList builtInAnnouncements(const QString& prefix)
{
    AnnouncementButtonList out;
    for (const char* label : {"WEATHER", "UNFORESEEN", "TECHNICAL"})
        out.push_back(
            {QString::fromLatin1(label), QString(), prefix + QStringLiteral(" - ") + QString::fromLatin1(label)});
    return out;
}
}  // namespace

AnnouncementButtonList builtInShowStopButtons() { return builtInAnnouncements(QStringLiteral("SHOW STOP")); }
AnnouncementButtonList builtInShowDelayButtons() { return builtInAnnouncements(QStringLiteral("SHOW DELAY")); }

std::optional<Json> parseJson(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const std::string utf8 = text->toStdString();
    // Reading stops at the settings limits, so a text beyond them counts as unparsable. The text
    // "null" does parse, and it is the callers' shape checks that turn it away.
    channels::JsonReadResult read = channels::readJsonLimited(utf8, channels::kSettingsJsonLimits);
    if (!read.ok())
        return std::nullopt;
    return std::move(read.value);
}

QString jsonText(const Json& v)
{
    if (v.is_string())
        return q(v.get<std::string>());
    // A cue stored as the number 12 reads as "12", the same as one stored as a string; `true`
    // reads as "true".
    if (v.is_number() || v.is_boolean())
        return q(v.dump());
    return {};
}

AnnouncementButtonList decodeAnnouncementButtons(const Json& v)
{
    AnnouncementButtonList out;
    if (!v.is_array())
        return out;
    for (const auto& e : v) {
        if (!e.is_object())
            continue;
        // Only the label decides whether a button is kept. Blanks around it are ignored for that
        // test but stay in the stored label, and an empty cue or mapping key is accepted.
        AnnouncementButton b{field(e, "label"), field(e, "cue"), field(e, "mappingKey")};
        if (b.label.trimmed().isEmpty())
            continue;
        out.push_back(std::move(b));
    }
    return out;
}

AnnouncementButtonList decodeAnnouncementButtons(const std::optional<QString>& text)
{
    auto v = parseJson(text);
    return v ? decodeAnnouncementButtons(*v) : AnnouncementButtonList{};
}

MainCueButtonList decodeMainCueButtons(const std::optional<QString>& text)
{
    MainCueButtonList out;
    auto v = parseJson(text);
    if (!v || !v->is_array())
        return out;
    for (const auto& e : *v) {
        if (!e.is_object())
            continue;
        MainCueButton b;
        b.label = field(e, "label");
        b.cue = field(e, "cue");
        // The colour is set even when the key is absent, then to an empty string, so a decoded
        // button writes a "color" field again in `toJson`.
        b.color = field(e, "color");
        // The defaults apply only to an absent or null field. {"label":"A","cue":5} becomes cue
        // "5", category "MAIN SHOW", action "GO", while a stored "" stays empty.
        const bool hasCategory = e.contains("categoryId") && !e["categoryId"].is_null();
        const bool hasAction = e.contains("action") && !e["action"].is_null();
        b.categoryId = hasCategory ? field(e, "categoryId") : QStringLiteral("MAIN SHOW");
        b.action = hasAction ? field(e, "action") : QStringLiteral("GO");
        if (b.label.trimmed().isEmpty())
            continue;
        out.push_back(std::move(b));
    }
    return out;
}

QStringList decodeExtraAnnouncementCategories(const std::optional<QString>& text)
{
    QStringList out;
    auto v = parseJson(text);
    if (!v || !v->is_array())
        return out;
    for (const auto& e : *v) {
        if (!e.is_string())
            continue;
        // Names are compared in this trimmed upper-case form, the same one
        // `decodeAnnouncementButtonsByCategory` gives its keys. Duplicates are not removed here.
        const QString name = q(e.get<std::string>()).trimmed().toUpper();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

OrderedMap<QString, AnnouncementButtonList> decodeAnnouncementButtonsByCategory(const std::optional<QString>& text)
{
    OrderedMap<QString, AnnouncementButtonList> out;
    auto v = parseJson(text);
    if (!v || !v->is_object())
        return out;
    for (auto it = v->begin(); it != v->end(); ++it) {
        const QString key = q(it.key()).trimmed().toUpper();
        if (key.isEmpty())
            continue;
        // Two stored keys that differ only in case or outer blanks meet in one entry: the later
        // list wins, at the earlier position. A value that is not an array still creates its
        // category, with no buttons.
        out.insertOrAssign(key, decodeAnnouncementButtons(it.value()));
    }
    return out;
}

OrderedMap<QString, QStringList> decodeTransportControls(const std::optional<QString>& text)
{
    OrderedMap<QString, QStringList> out;
    auto v = parseJson(text);
    if (!v || !v->is_object())
        return out;
    for (auto it = v->begin(); it != v->end(); ++it) {
        if (!it.value().is_array())
            continue;
        QStringList set;
        for (const auto& e : it.value()) {
            // The first occurrence sets the position: ["go","pause","go"] gives go, pause. Ids are
            // not checked against `fullTransportSet`.
            const QString id = jsonText(e);
            if (!set.contains(id))
                set << id;
        }
        // Category names are kept exactly as stored here, without trimming or upper-casing. An
        // empty array is kept as an empty set, which differs from a category with no entry.
        out.insertOrAssign(q(it.key()), set);
    }
    return out;
}

std::optional<QStringList> decodeMainCueCategories(const std::optional<QString>& text)
{
    auto v = parseJson(text);
    if (!v || !v->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto& e : *v)
        if (e.is_string())
            out << q(e.get<std::string>());
    // An array without any text element counts as nothing stored, so the caller never receives an
    // empty category list.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::string compact(const Json& v) { return v.dump(); }

Json toJson(const MainCueButtonList& buttons)
{
    // Starting from an explicit array makes an empty list come out as [] rather than null, which
    // the decoders would not accept as a list.
    Json a = Json::array();
    for (const auto& b : buttons)
        a.push_back(b.toJson());
    return a;
}

Json toJson(const AnnouncementButtonList& buttons)
{
    Json a = Json::array();
    for (const auto& b : buttons)
        a.push_back(b.toJson());
    return a;
}

QString logoSizeProblem(qint64 bytes)
{
    // The limit itself is allowed: 10485760 bytes pass, 10485761 give the message with "10 MB".
    if (bytes <= kMaxLogoBytes)
        return {};
    return QStringLiteral("The logo is larger than %1 MB.").arg(kMaxLogoBytes / (1024 * 1024));
}

}  // namespace vantorel::console::configuration

namespace vantorel::console {

Json MainCueButton::toJson() const
{
    Json o = Json::object();
    o["label"] = label.toStdString();
    o["cue"] = cue.toStdString();
    if (color)
        o["color"] = color->toStdString();
    o["categoryId"] = categoryId.toStdString();
    if (action)
        o["action"] = action->toStdString();
    return o;
}

Json AnnouncementButton::toJson() const
{
    Json o = Json::object();
    o["label"] = label.toStdString();
    o["cue"] = cue.toStdString();
    o["mappingKey"] = mappingKey.toStdString();
    return o;
}

}  // namespace vantorel::console
