#pragma once

#include "console/main/show_configuration.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The edits the CONTROL BUTTONS and ANNOUNCEMENTS tabs make to the controller's live lists and
// maps, as plain functions over those objects: the tabs call them and redraw, the tests call
// them on small fixtures. Every edit leaves the lists refilled in place, never replaced.
namespace vantorel::console::show_editing {

// --- QLab control buttons ---------------------------------------------------------------------

using console::MainCueLists;

// The action and colour choices of a button card, in the order the drop-downs show them.
const QStringList& buttonActionChoices();
struct ColourChoice {
    QString stored;  // "0xFF00F000"
    QString name;    // "Green"
    QColor colour() const;
};
const QList<ColourChoice>& buttonColourChoices();
// The drop-down row a stored action / colour shows. An unknown colour shows Green, Cyan or
// Yellow by the button's position in its category (0-based), without changing what is stored.
int actionChoiceIndex(const std::optional<QString>& action);
int colourChoiceIndex(const std::optional<QString>& colour, int positionInCategory);

// The typed text trimmed and upper-cased becomes the category's name; its transport set and
// buttons follow it. Answers whether anything changed.
bool renameCategory(MainCueLists lists, int index, const QString& typed);
// Swaps with the neighbour `delta` (−1 or +1) rows away; does nothing at the ends.
void moveCategory(MainCueLists lists, int index, int delta);
// Removes the category (never the last one); its buttons go to the first remaining category.
void deleteCategory(MainCueLists lists, int index);
// "NEW CATEGORY k" with k from the number of categories + 1 up to the first free name.
QString newCategoryName(const QStringList& categories);
void addCategory(MainCueLists lists);
// The category's transport set, created as the full set of five when it has none.
QStringList& transportFor(CategoryTransportControls& transport, const QString& category);
void setTransportAction(CategoryTransportControls& transport, const QString& category, const QString& id, bool on);

// Flat-list positions of the buttons of one category, in order.
QList<int> buttonPositions(const MainCueButtonList& buttons, const QString& category);
void addCueButton(MainCueButtonList& buttons, const QString& category);
// Moves the button at flat position `d` before the previous / after the next button of its own
// category; buttons of other categories keep their order among themselves.
void moveButtonUp(MainCueButtonList& buttons, int d);
void moveButtonDown(MainCueButtonList& buttons, int d);

// --- announcements ----------------------------------------------------------------------------

using console::AnnouncementLists;

bool isBuiltInAnnouncementCategory(const QString& name);
// "STOP", "DELAY", or the category's own name.
QString announcementButtonWord(const QString& category);
// The category's list, created empty when it has none.
SharedAnnouncementButtons announcementButtons(AnnouncementLists lists, const QString& category);
// Refused (false) when the cleaned name is empty, unchanged or already a category's name.
bool renameAnnouncementCategory(AnnouncementLists lists, int index, const QString& typed);
// The built-in pair holds positions 0 and 1: nothing moves onto or off them.
bool canMoveAnnouncementCategoryUp(const QStringList& categories, int index);
bool canMoveAnnouncementCategoryDown(const QStringList& categories, int index);
void moveAnnouncementCategory(AnnouncementLists lists, int index, int delta);
void deleteAnnouncementCategory(AnnouncementLists lists, int index);
// "NEW CATEGORY", else "NEW CATEGORY n" for the smallest free n from 2.
QString newAnnouncementCategoryName(const QStringList& categories);
void addAnnouncementCategory(AnnouncementLists lists);

}  // namespace vantorel::console::show_editing
