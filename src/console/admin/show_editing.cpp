/*
 * Applies the edits of the button and announcement tabs directly to the lists and maps passed in,
 * keeping category names, button order and transport sets in step. A category is identified by its
 * name alone, so renaming or deleting one also touches the map keyed by that name and, for cue
 * buttons, the categoryId of its buttons. Cue buttons share one flat list, where a category's
 * order is the relative order of its own entries. Nothing here signals a change, so redrawing is
 * left to the caller.
 */
#include "console/admin/show_editing.h"

#include <QColor>

#include <algorithm>
#include <utility>

namespace vantorel::console::show_editing {

namespace cfg = configuration;

const QStringList& buttonActionChoices()
{
    // Row numbers are positions in this list, and actionChoiceIndex falls back on row 0, so GO has
    // to stay first.
    static const QStringList choices{QStringLiteral("GO"),     QStringLiteral("GO TO"), QStringLiteral("PAUSE"),
                                     QStringLiteral("RESUME"), QStringLiteral("STOP"),  QStringLiteral("HARD STOP")};
    return choices;
}

// Drops the leading 0x and reads the rest as hex AARRGGBB: 0xFF00F000 gives alpha 255, red 0,
// green 240, blue 0. Text that does not parse yields 0, which is fully transparent black.
QColor ColourChoice::colour() const { return QColor::fromRgba(stored.mid(2).toUInt(nullptr, 16)); }

const QList<ColourChoice>& buttonColourChoices()
{
    // The first three rows double as the fallback of colourChoiceIndex, so reordering them changes
    // what a button with an unknown colour shows.
    static const QList<ColourChoice> choices{
        {QStringLiteral("0xFF00F000"), QStringLiteral("Green")},
        {QStringLiteral("0xFF00E6E6"), QStringLiteral("Cyan")},
        {QStringLiteral("0xFFFFFF00"), QStringLiteral("Yellow")},
        {QStringLiteral("0xFFFF9800"), QStringLiteral("Orange")},
        {QStringLiteral("0xFFF44336"), QStringLiteral("Red")},
        {QStringLiteral("0xFF2196F3"), QStringLiteral("Blue")},
        {QStringLiteral("0xFF9C27B0"), QStringLiteral("Purple")},
        {QStringLiteral("0xFFFFFFFF"), QStringLiteral("White")},
        {QStringLiteral("0xFF424242"), QStringLiteral("Dark Grey")},
    };
    return choices;
}

int actionChoiceIndex(const std::optional<QString>& action)
{
    const int i = action ? int(buttonActionChoices().indexOf(*action)) : -1;
    return i < 0 ? 0 : i;
}

int colourChoiceIndex(const std::optional<QString>& colour, int positionInCategory)
{
    const auto& choices = buttonColourChoices();
    // The stored text must match exactly: 0xff00f000 in lower case would not be found as Green.
    if (colour)
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].stored == *colour)
                return i;
    // Positions 0, 1, 2, 3 give rows 0, 1, 2, 0.
    return positionInCategory % 3;
}

// --- QLab control buttons ---------------------------------------------------------------------

bool renameCategory(MainCueLists lists, int index, const QString& typed)
{
    if (index < 0 || index >= lists.categories.size())
        return false;
    const QString name = typed.trimmed().toUpper();
    const QString old = lists.categories[index];
    if (name.isEmpty() || name == old)
        return false;
    lists.categories[index] = name;
    // The set is copied before the remove below, because oldSet points into the entry that remove
    // deletes. A category without an entry gets the full set.
    const QStringList* oldSet = lists.transport.get(old);
    QStringList set = oldSet ? *oldSet : cfg::fullTransportSet();
    // A second row still named the old way (after an earlier merge) keeps its set.
    if (!lists.categories.contains(old))
        lists.transport.remove(old);
    // Renaming onto a name already in use merges the two: this set replaces the one stored there,
    // and both groups of buttons end up with the same categoryId.
    lists.transport.insertOrAssign(name, std::move(set));
    for (auto& button : lists.buttons)
        if (button.categoryId == old)
            button.categoryId = name;
    return true;
}

void moveCategory(MainCueLists lists, int index, int delta)
{
    const int other = index + delta;
    if (index < 0 || other < 0 || index >= lists.categories.size() || other >= lists.categories.size())
        return;
    // Only the row order changes; sets and buttons are tied to the name, not the row.
    lists.categories.swapItemsAt(index, other);
}

void deleteCategory(MainCueLists lists, int index)
{
    // Requiring two rows guarantees that first() below finds a category to receive the buttons.
    if (lists.categories.size() < 2 || index < 0 || index >= lists.categories.size())
        return;
    const QString name = lists.categories.takeAt(index);
    // Another row of the same name still shows these buttons and this set.
    if (lists.categories.contains(name))
        return;
    lists.transport.remove(name);
    // Read after the removal, so deleting row 0 hands its buttons to the row that was second.
    const QString first = lists.categories.first();
    for (auto& button : lists.buttons)
        if (button.categoryId == name)
            button.categoryId = first;
}

QString newCategoryName(const QStringList& categories)
{
    // With three categories, NEW CATEGORY 4 is tried first, then 5 if 4 is taken. Lower numbers
    // are not tried.
    for (int k = int(categories.size()) + 1;; ++k) {
        const QString name = QStringLiteral("NEW CATEGORY ") + QString::number(k);
        if (!categories.contains(name))
            return name;
    }
}

void addCategory(MainCueLists lists)
{
    const QString name = newCategoryName(lists.categories);
    lists.categories << name;
    lists.transport.insertOrAssign(name, cfg::fullTransportSet());
}

// Asking for a category can add an entry. The returned reference is the stored set itself, so
// edits through it change the map.
QStringList& transportFor(CategoryTransportControls& transport, const QString& category)
{
    if (!transport.contains(category))
        transport.insertOrAssign(category, cfg::fullTransportSet());
    return transport[category];
}

void setTransportAction(CategoryTransportControls& transport, const QString& category, const QString& id, bool on)
{
    QStringList& set = transportFor(transport, category);
    if (!on) {
        set.removeAll(id);
        return;
    }
    if (set.contains(id))
        return;
    // Kept in the bar's own order, whatever order the boxes were ticked in.
    QStringList ordered;
    // If the bar's order is A, B, C and the set holds C, ticking A gives A, C.
    for (const QString& known : cfg::fullTransportSet())
        if (known == id || set.contains(known))
            ordered << known;
    // Ids the full set does not list are kept, after the known ones.
    for (const QString& other : set)
        if (!ordered.contains(other))
            ordered << other;
    set = ordered;
}

QList<int> buttonPositions(const MainCueButtonList& buttons, const QString& category)
{
    QList<int> positions;
    for (int i = 0; i < int(buttons.size()); ++i)
        if (buttons[size_t(i)].categoryId == category)
            positions << i;
    return positions;
}

void addCueButton(MainCueButtonList& buttons, const QString& category)
{
    // Goes to the end of the flat list, which also makes it the last button of its category.
    MainCueButton button;
    button.label = QStringLiteral("NEW BUTTON");
    button.cue = QString();
    button.color = QStringLiteral("0xFF00F000");
    button.categoryId = category;
    button.action = QStringLiteral("GO");
    buttons.push_back(std::move(button));
}

namespace {
// The target counts positions after the removal, when the list is one shorter, so a target equal
// to the new size appends.
void moveTo(MainCueButtonList& buttons, int d, int target)
{
    MainCueButton moving = std::move(buttons[size_t(d)]);
    buttons.erase(buttons.begin() + d);
    target = std::clamp(target, 0, int(buttons.size()));
    buttons.insert(buttons.begin() + target, std::move(moving));
}
}  // namespace

void moveButtonUp(MainCueButtonList& buttons, int d)
{
    if (d < 0 || d >= int(buttons.size()))
        return;
    const QList<int> same = buttonPositions(buttons, buttons[size_t(d)].categoryId);
    const int at = int(same.indexOf(d));
    if (at <= 0)
        return;
    const int c = same[at - 1];
    moveTo(buttons, d, d < c ? c - 1 : c);
}

void moveButtonDown(MainCueButtonList& buttons, int d)
{
    if (d < 0 || d >= int(buttons.size()))
        return;
    const QList<int> same = buttonPositions(buttons, buttons[size_t(d)].categoryId);
    const int at = int(same.indexOf(d));
    if (at < 0 || at + 1 >= same.size())
        return;
    const int c = same[at + 1];
    // Once d is erased, the next button of the category sits at c - 1, so inserting at c lands
    // just behind it. With categories A, B, A and d = 0, c is 2: the erase leaves B, A and the
    // insert appends.
    moveTo(buttons, d, d >= c ? c + 1 : c);
}

// --- announcements ----------------------------------------------------------------------------

bool isBuiltInAnnouncementCategory(const QString& name) { return name == cfg::kShowStops || name == cfg::kShowDelays; }

QString announcementButtonWord(const QString& category)
{
    if (category == cfg::kShowStops)
        return QStringLiteral("STOP");
    if (category == cfg::kShowDelays)
        return QStringLiteral("DELAY");
    return category;
}

SharedAnnouncementButtons announcementButtons(AnnouncementLists lists, const QString& category)
{
    return lists.buttonsFor(category);
}

bool renameAnnouncementCategory(AnnouncementLists lists, int index, const QString& typed)
{
    if (index < 0 || index >= lists.categories.size())
        return false;
    const QString old = lists.categories[index];
    if (isBuiltInAnnouncementCategory(old))
        return false;
    const QString name = typed.trimmed().toUpper();
    // Unlike renameCategory, a name in use is refused, so a rename cannot merge two announcement
    // categories.
    if (name.isEmpty() || name == old || lists.categories.contains(name))
        return false;
    lists.categories[index] = name;
    SharedAnnouncementButtons buttons;
    // Copies the shared pointer, not the list, so other holders still see the same buttons after
    // the rename. It must happen before the remove, which deletes the entry existing points to.
    if (const SharedAnnouncementButtons* existing = lists.buttonsByCategory.get(old))
        buttons = *existing;
    lists.buttonsByCategory.remove(old);
    lists.buttonsByCategory.insertOrAssign(name, buttons ? buttons : std::make_shared<AnnouncementButtonList>());
    return true;
}

// Row 2 is the first movable row and going up would put it on row 1, so up starts at row 3. With
// five categories, rows 3 and 4 can go up and rows 2 and 3 down.
bool canMoveAnnouncementCategoryUp(const QStringList&, int index) { return index >= 3; }

bool canMoveAnnouncementCategoryDown(const QStringList& categories, int index)
{
    return index >= 2 && index < int(categories.size()) - 1;
}

void moveAnnouncementCategory(AnnouncementLists lists, int index, int delta)
{
    // Both tests assume a step of one row. The up test has no upper limit, hence the size check
    // below.
    const bool allowed = delta < 0 ? canMoveAnnouncementCategoryUp(lists.categories, index)
                                   : canMoveAnnouncementCategoryDown(lists.categories, index);
    if (allowed && index < lists.categories.size())
        lists.categories.swapItemsAt(index, index + delta);
}

void deleteAnnouncementCategory(AnnouncementLists lists, int index)
{
    if (index < 0 || index >= lists.categories.size() || isBuiltInAnnouncementCategory(lists.categories[index]))
        return;
    const QString name = lists.categories.takeAt(index);
    // Unlike cue buttons, these are not handed to another category; they leave the map with their
    // entry.
    lists.buttonsByCategory.remove(name);
}

QString newAnnouncementCategoryName(const QStringList& categories)
{
    const QString base = QStringLiteral("NEW CATEGORY");
    if (!categories.contains(base))
        return base;
    // Gaps are filled: with NEW CATEGORY and NEW CATEGORY 3 present, the result is NEW CATEGORY 2.
    for (int n = 2;; ++n) {
        const QString name = base + QLatin1Char(' ') + QString::number(n);
        if (!categories.contains(name))
            return name;
    }
}

void addAnnouncementCategory(AnnouncementLists lists)
{
    const QString name = newAnnouncementCategoryName(lists.categories);
    lists.categories << name;
    lists.buttonsByCategory.insertOrAssign(name, std::make_shared<AnnouncementButtonList>());
}

}  // namespace vantorel::console::show_editing
