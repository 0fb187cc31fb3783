/*
 * Works the announcements editor by mouse and keyboard and compares its widgets with the lists in
 * the controller's state. Edits reach the state as they are made, while pressing save tidies the
 * lists, writes them to the settings and redraws the tab. Widgets are found by object name and by
 * their order among the visible ones, and are mostly looked up afresh after an action because a
 * redraw can replace them. The tests cover category rows, renaming, button cards and the cue a
 * card shows when the show's mapping supplies it.
 */
#include "admin_test_support.h"
#include "console/admin/announcements_editor.h"
#include "console/main/settings_keys.h"
#include "console/widgets/outlined_text.h"
#include "support/controller_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QToolButton>

namespace vantorel::console {
namespace {

using vtest::click;
using vtest::shown;
using vtest::shownOne;
using vtest::typeInto;

// Holds a started controller and a visible editor on its state. The editor keeps working on that
// state, so it is declared last and therefore destroyed before the fixture that owns the
// controller.
struct AnnouncementsFixture {
    AnnouncementsFixture()
    {
        state = &fixture.start(false);
        editor = std::make_unique<AnnouncementsEditor>(*state);
        editor->resize(1200, 900);
        editor->show();
        vtest::settle();
    }
    void addCategory() { click(shownOne<QAbstractButton>(editor.get(), QStringLiteral("addAnnouncementCategory"))); }
    // Rows count from the top of the visible list: 0 and 1 are the built-in categories, so the
    // first added one is row 2. A row past the end gives null.
    LabelledField* field(int row)
    {
        return shownOne<LabelledField>(editor.get(), QStringLiteral("announcementCategoryField"), row);
    }
    QToolButton* rowButton(const char* name, int row)
    {
        return shownOne<QToolButton>(editor.get(), QString::fromLatin1(name), row);
    }
    // Sections share one object name, so the category property tells them apart. It must match the
    // stored name exactly, and null means no visible section carries it.
    QWidget* section(const QString& category)
    {
        for (QWidget* s : shown(editor.get(), QStringLiteral("announcementSection")))
            if (s->property("category") == category)
                return s;
        return nullptr;
    }

    vtest::ControllerFixture fixture;
    VantorelHomeState* state = nullptr;
    std::unique_ptr<AnnouncementsEditor> editor;
};

TEST(AnnouncementsEditor, BuiltInRowsAreFixedAndUserRowsMoveOnlyBelowThem)
{
    AnnouncementsFixture f;
    f.addCategory();
    f.addCategory();
    f.addCategory();
    EXPECT_EQ(f.state->announcementCategories(),
              (QStringList{"SHOW STOPS", "SHOW DELAYS", "NEW CATEGORY", "NEW CATEGORY 2", "NEW CATEGORY 3"}));
    struct Row {
        bool readOnly, up, down, remove;
        const char* tooltip;
    };
    // Moving stops at the built-in pair: row 2 can't go up although two rows stand above it, and
    // row 4 can't go down because it is last.
    const Row rows[] = {
        {true, false, false, false, "Built-in categories cannot be removed"},
        {true, false, false, false, "Built-in categories cannot be removed"},
        {false, false, true, true, "Remove category"},  // directly below the built-in pair
        {false, true, true, true, "Remove category"},
        {false, true, false, true, "Remove category"},
    };
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(f.field(p)->lineEdit()->isReadOnly(), rows[p].readOnly) << p;
        EXPECT_EQ(f.field(p)->hint(), rows[p].readOnly ? QStringLiteral("Built-in category") : QString()) << p;
        EXPECT_EQ(f.rowButton("moveCategoryUp", p)->isEnabled(), rows[p].up) << p;
        EXPECT_EQ(f.rowButton("moveCategoryDown", p)->isEnabled(), rows[p].down) << p;
        EXPECT_EQ(f.rowButton("deleteCategory", p)->isEnabled(), rows[p].remove) << p;
        EXPECT_EQ(f.rowButton("deleteCategory", p)->toolTip(), QString::fromLatin1(rows[p].tooltip)) << p;
    }
    // The keys are sent to a read-only field, so the name has to survive them.
    typeInto(f.field(0), QStringLiteral("x"));
    EXPECT_EQ(f.field(0)->lineEdit()->text(), QStringLiteral("SHOW STOPS"));

    // Row 3 is NEW CATEGORY 2, which changes places with NEW CATEGORY. The comparison uses mid(2)
    // to skip the built-in pair.
    click(f.rowButton("moveCategoryUp", 3));
    EXPECT_EQ(f.state->announcementCategories().mid(2),
              (QStringList{"NEW CATEGORY 2", "NEW CATEGORY", "NEW CATEGORY 3"}));
    click(f.rowButton("deleteCategory", 4));
    EXPECT_EQ(f.state->announcementCategories().mid(2), (QStringList{"NEW CATEGORY 2", "NEW CATEGORY"}));
    // Deleting a category must also drop its entry in the button map, not just its name in the
    // list.
    EXPECT_FALSE(f.state->announcementButtonsByCategory().contains(QStringLiteral("NEW CATEGORY 3")));
}

TEST(AnnouncementsEditor, RenamesOntoExistingNamesAreRefusedAndButtonsFollowAnAcceptedOne)
{
    struct Case {
        const char* typed;
        const char* stored;  // the category's name afterwards
    };
    // Names are compared after trimming and upper-casing: "show stops" meets a built-in name, "new
    // category 2" meets the other added one and two spaces come out blank, so all three are
    // refused. " foyer " is free and is stored as FOYER.
    const Case cases[] = {
        {"show stops", "NEW CATEGORY"},
        {"new category 2", "NEW CATEGORY"},
        {"  ", "NEW CATEGORY"},
        {" foyer ", "FOYER"},
    };
    for (const Case& c : cases) {
        AnnouncementsFixture f;
        f.addCategory();
        f.addCategory();
        click(shownOne<QAbstractButton>(f.section(QStringLiteral("NEW CATEGORY")),
                                        QStringLiteral("addAnnouncementButton")));
        // Keeps the shared pointer held before the rename. Comparing addresses later shows that
        // the very same list moved to the new key, which equal contents alone would not prove.
        const SharedAnnouncementButtons list
            = *f.state->announcementButtonsByCategory().get(QStringLiteral("NEW CATEGORY"));
        // Pasting makes the change in one edit. Typed key by key, a prefix such as "SHOW STOP"
        // could be accepted as a name on the way to the refused one.
        vtest::pasteInto(f.field(2), QString::fromLatin1(c.typed));
        EXPECT_EQ(f.state->announcementCategories().value(2), QString::fromLatin1(c.stored)) << c.typed;
        // The field keeps the upper-cased text even when the rename is refused, so here it can
        // differ from the stored name; " FOYER " also keeps its spaces.
        EXPECT_EQ(f.field(2)->lineEdit()->text(), QString::fromLatin1(c.typed).toUpper()) << c.typed;
        const SharedAnnouncementButtons* now
            = f.state->announcementButtonsByCategory().get(QString::fromLatin1(c.stored));
        ASSERT_TRUE(now) << c.typed;
        EXPECT_EQ(now->get(), list.get()) << c.typed;
        // Two built-in and two added categories make four entries. A fifth would mean the old name
        // was left behind by the rename.
        EXPECT_EQ(f.state->announcementButtonsByCategory().size(), 4u) << c.typed;
        ASSERT_TRUE(f.section(QString::fromLatin1(c.stored))) << c.typed;
        EXPECT_EQ(
            shownOne<QAbstractButton>(f.section(QString::fromLatin1(c.stored)), QStringLiteral("addAnnouncementButton"))
                ->text(),
            QStringLiteral("ADD ") + QString::fromLatin1(c.stored) + QStringLiteral(" BUTTON"));
    }
}

TEST(AnnouncementsEditor, ButtonCardsDeleteOnlyAboveOneAndSavingKeepsMappingKeys)
{
    AnnouncementsFixture f;
    vtest::MessageLog log(*f.state);
    f.addCategory();
    QWidget* mine = f.section(QStringLiteral("NEW CATEGORY"));
    EXPECT_TRUE(shown(mine, QStringLiteral("cardTitle")).isEmpty());
    click(shownOne<QAbstractButton>(mine, QStringLiteral("addAnnouncementButton")));
    // Adding a card redraws the tab, so the section pointer taken before the click must not be
    // used again.
    mine = f.section(QStringLiteral("NEW CATEGORY"));
    EXPECT_EQ(shownOne<OutlinedText>(mine, QStringLiteral("cardTitle"))->text(),
              QStringLiteral("NEW CATEGORY BUTTON 1"));
    // A category's single card can't be deleted; with a second card, both can.
    EXPECT_FALSE(shownOne<QToolButton>(mine, QStringLiteral("deleteAnnouncementButton"))->isEnabled());
    click(shownOne<QAbstractButton>(mine, QStringLiteral("addAnnouncementButton")));
    mine = f.section(QStringLiteral("NEW CATEGORY"));
    for (QToolButton* b : shown<QToolButton>(mine, QStringLiteral("deleteAnnouncementButton")))
        EXPECT_TRUE(b->isEnabled());

    QWidget* stops = f.section(QStringLiteral("SHOW STOPS"));
    EXPECT_EQ(shownOne<OutlinedText>(stops, QStringLiteral("cardTitle"), 2)->text(), QStringLiteral("STOP BUTTON 3"));
    EXPECT_EQ(
        shownOne<QAbstractButton>(f.section(QStringLiteral("SHOW DELAYS")), QStringLiteral("addAnnouncementButton"))
            ->text(),
        QStringLiteral("ADD DELAY BUTTON"));
    // Labels are stored as typed here (no upper-casing), cues likewise; the mapping key stays.
    typeInto(shownOne<LabelledField>(stops, QStringLiteral("announcementLabelField"), 0),
             QStringLiteral(" Rain delay "));
    typeInto(shownOne<LabelledField>(stops, QStringLiteral("announcementCueField"), 0), QStringLiteral("A1"));
    // An empty text makes typeInto press Backspace on the selection. The blank label stays in the
    // list until saving drops it.
    typeInto(shownOne<LabelledField>(stops, QStringLiteral("announcementLabelField"), 1), QString());
    // Before saving, the state still holds the spaces around the label.
    EXPECT_EQ(f.state->showStopButtons().front(), (AnnouncementButton{" Rain delay ", "A1", "SHOW STOP - WEATHER"}));

    click(shownOne<QAbstractButton>(f.editor.get(), QStringLiteral("saveAnnouncements")));
    vtest::pumpUntil([&] { return !log.messages.isEmpty(); });
    EXPECT_EQ(log.messages.value(0), QStringLiteral("Announcement categories and buttons saved."));
    ASSERT_EQ(f.state->showStopButtons().size(), 2u);
    EXPECT_EQ(f.state->showStopButtons().at(0), (AnnouncementButton{"Rain delay", "A1", "SHOW STOP - WEATHER"}));
    // Three buttons went in and the blank second one was dropped, so the third now sits at index
    // 1. It keeps its own mapping key rather than taking one from its new position.
    EXPECT_EQ(f.state->showStopButtons().at(1).mappingKey, QStringLiteral("SHOW STOP - TECHNICAL"));
    const QString stored = f.fixture.settings->getString(settings_keys::kShowStopButtons).value_or(QString());
    EXPECT_TRUE(stored.contains(QStringLiteral("SHOW STOP - WEATHER"))) << stored.toStdString();
    EXPECT_EQ(shown(f.section(QStringLiteral("SHOW STOPS")), QStringLiteral("announcementLabelField")).size(), 2);
}

// A card shows the cue its button fires: the show's mapped cue where the button has none of its
// own; editing it edits what fires, and SAVE ANNOUNCEMENTS keeps it.
TEST(AnnouncementsEditor, CueFieldsShowAndEditTheMappedCueTheButtonFires)
{
    vtest::ControllerFixture fixture;
    VantorelHomeState& state = fixture.start(false);
    // Clears the cues the show starts with, so that the two set below are the ones the cards can
    // find.
    for (const QString& key : state.cueMappingKeys())
        state.setCueMapping(key, QString());
    state.setCueMapping(QStringLiteral("SHOW STOP - WEATHER"), QStringLiteral("Q7"));
    state.setCueMapping(QStringLiteral("SHOW STOP - TECHNICAL"), QStringLiteral("Q8"));
    // One button for each way a cue is found: WEATHER has none of its own and uses Q7 from the
    // mapping, TECHNICAL's own T2 wins over the mapped Q8, and OWN has no mapping key, so its 5 is
    // all there is.
    state.editAnnouncementLists([&](AnnouncementLists l) {
        *l.buttonsFor(configuration::kShowStops)
            = {{"WEATHER", "", "SHOW STOP - WEATHER"}, {"TECHNICAL", "T2", "SHOW STOP - TECHNICAL"}, {"OWN", "5", ""}};
    });
    AnnouncementsEditor editor(state);
    editor.resize(1200, 900);
    editor.show();
    vtest::settle();
    // Looks the section and field up on every call, since an edit or a save may have redrawn them.
    const auto cueField = [&](int i) {
        QWidget* stops = nullptr;
        for (QWidget* s : shown(&editor, QStringLiteral("announcementSection")))
            if (s->property("category") == QStringLiteral("SHOW STOPS"))
                stops = s;
        return shownOne<LabelledField>(stops, QStringLiteral("announcementCueField"), i);
    };
    struct Row {
        const char* shown;
        const char* hint;
        const char* typed;
        AnnouncementButton after;
        const char* mapping;  // the mapping key's cue afterwards; null: no mapping
    };
    const Row rows[] = {
        {"Q7", "Fires the show's cue for SHOW STOP - WEATHER", "Q9", {"WEATHER", "", "SHOW STOP - WEATHER"}, "Q9"},
        // Its own cue fires, so it is shown; an edit moves the cue into the mapping.
        {"T2",
         "Fires the show's cue for SHOW STOP - TECHNICAL",
         "T3",
         {"TECHNICAL", "", "SHOW STOP - TECHNICAL"},
         "T3"},
        {"5", "", "6", {"OWN", "6", ""}, nullptr},
    };
    for (int i = 0; i < 3; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(cueField(i)->lineEdit()->text(), QString::fromUtf8(row.shown));
        EXPECT_EQ(cueField(i)->hint(), QString::fromUtf8(row.hint));
        typeInto(cueField(i), QString::fromUtf8(row.typed));
        // For the two mapped buttons the button's own cue ends up empty and the mapping takes the
        // typed text; OWN stores its 6 in the button itself.
        EXPECT_EQ(state.showStopButtons().at(size_t(i)), row.after);
        if (row.mapping) {
            EXPECT_EQ(*state.cueMappings().get(row.after.mappingKey), QString::fromUtf8(row.mapping));
        }
    }
    click(shownOne<QAbstractButton>(&editor, QStringLiteral("saveAnnouncements")));
    // The settings are written some time after the press, so this waits until the new cue appears
    // in the stored text.
    ASSERT_TRUE(vtest::pumpUntil(
        [&] { return fixture.settings->getString(settings_keys::kCueMappings).value_or(QString()).contains("Q9"); }));
    const QString stored = fixture.settings->getString(settings_keys::kCueMappings).value_or(QString());
    EXPECT_TRUE(stored.contains(QStringLiteral("\"SHOW STOP - TECHNICAL\":\"T3\""))) << stored.toStdString();
    EXPECT_EQ(cueField(0)->lineEdit()->text(), QStringLiteral("Q9"));
}

}  // namespace
}  // namespace vantorel::console
