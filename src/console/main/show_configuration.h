#pragma once

#include "channels/value.h"
#include "console/main/ordered_map.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace vantorel::console {

using Json = channels::Value;

// One QLab control button of the QLab page. The built-in buttons carry no colour or action.
struct MainCueButton {
    QString label;
    QString cue;
    std::optional<QString> color;
    QString categoryId = QStringLiteral("MAIN SHOW");
    std::optional<QString> action;

    // Stored field order: label, cue, color, categoryId, action (absent optionals omitted).
    Json toJson() const;
    bool operator==(const MainCueButton&) const = default;
};

struct AnnouncementButton {
    QString label;
    QString cue;
    QString mappingKey;

    Json toJson() const;
    bool operator==(const AnnouncementButton&) const = default;
};

using MainCueButtonList = std::vector<MainCueButton>;
using AnnouncementButtonList = std::vector<AnnouncementButton>;
// The built-in categories' lists are shared between their field and the by-category map, so
// both see every change; lists are refilled in place, never replaced.
using SharedAnnouncementButtons = std::shared_ptr<AnnouncementButtonList>;

// Category name → ordered set of transport action ids.
using CategoryTransportControls = OrderedMap<QString, QStringList>;
// Mapping key → cue number.
using CueMappings = OrderedMap<QString, QString>;

// The three lists of the QLab buttons an edit changes together: a category's buttons and
// transport set follow it when it is renamed or removed.
struct MainCueLists {
    MainCueButtonList& buttons;
    QStringList& categories;
    CategoryTransportControls& transport;
};

// The announcement categories and their buttons, as an edit changes them together.
struct AnnouncementLists {
    QStringList& categories;
    OrderedMap<QString, SharedAnnouncementButtons>& buttonsByCategory;

    // The list for a category, created empty on first use (the built-in two share their fields).
    SharedAnnouncementButtons buttonsFor(const QString& category) const
    {
        auto& list = buttonsByCategory[category];
        if (!list)
            list = std::make_shared<AnnouncementButtonList>();
        return list;
    }
};

namespace configuration {

inline const QString kShowStops = QStringLiteral("SHOW STOPS");
inline const QString kShowDelays = QStringLiteral("SHOW DELAYS");
inline const QString kDefaultTitle = QStringLiteral("VANTOREL");
// The largest logo a show may carry.
inline constexpr qint64 kMaxLogoBytes = 10 * 1024 * 1024;
// "" or the reason a logo file of `bytes` bytes is refused.
QString logoSizeProblem(qint64 bytes);

// "go", "pause", "resume", "fadeAndStop", "hardStop".
const QStringList& fullTransportSet();
// The nine fixed mapping keys, in order.
const QStringList& cueMappingKeys();

MainCueButtonList builtInMainCueButtons();
QStringList builtInMainCueCategories();
AnnouncementButtonList builtInShowStopButtons();
AnnouncementButtonList builtInShowDelayButtons();

// Decoders of stored JSON texts. None of them fails: what is absent, unparsable or of the wrong
// shape decodes as nothing stored.
std::optional<Json> parseJson(const std::optional<QString>& text);
QString jsonText(const Json& v);  // text of a string, number or bool; "" for anything else
AnnouncementButtonList decodeAnnouncementButtons(const Json& v);
AnnouncementButtonList decodeAnnouncementButtons(const std::optional<QString>& text);
MainCueButtonList decodeMainCueButtons(const std::optional<QString>& text);
QStringList decodeExtraAnnouncementCategories(const std::optional<QString>& text);
OrderedMap<QString, AnnouncementButtonList> decodeAnnouncementButtonsByCategory(const std::optional<QString>& text);
OrderedMap<QString, QStringList> decodeTransportControls(const std::optional<QString>& text);
// The text elements of a JSON array, or nothing when it has none.
std::optional<QStringList> decodeMainCueCategories(const std::optional<QString>& text);

std::string compact(const Json& v);
Json toJson(const MainCueButtonList& buttons);
Json toJson(const AnnouncementButtonList& buttons);

}  // namespace configuration
}  // namespace vantorel::console
