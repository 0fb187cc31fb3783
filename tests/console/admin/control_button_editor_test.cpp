/*
 * Works the control button editor through its widgets and checks the main cue lists it edits:
 * categories, buttons and the transport set stored for each category name. The lists refer to one
 * another by category name, so renaming, moving or deleting a category has to keep all three in
 * step. Edits reach the state at once, while saving trims, drops blank buttons and writes the
 * settings. The last test also opens the QLab page on the same state, to see that ticking
 * transport boxes changes what an operator gets.
 */
#include "admin_test_support.h"
#include "console/admin/admin_check_box.h"
#include "console/admin/control_button_editor.h"
#include "console/main/settings_keys.h"
#include "console/screens/qlab_page.h"
#include "console/screens/screens_test_support.h"
#include "console/widgets/outlined_text.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QToolButton>

namespace vantorel::console {
namespace {

using vtest::click;
using vtest::shown;
using vtest::shownOne;
using vtest::typeInto;

// The cue is a fixed non-empty "1" and the action is left unset, so tests that pick an action
// start from none.
MainCueButton button(const QString& label, const QString& category, std::optional<QString> colour = std::nullopt)
{
    return {label, QStringLiteral("1"), std::move(colour), category, std::nullopt};
}

// Starts the controller but not the editor, so that a test can replace the lists before any widget
// is built from them. The editor is declared last and goes before the state it refers to.
struct EditorFixture {
    EditorFixture() { state = &fixture.start(false); }
    // The first call builds and shows the editor and later calls return the same one. Lists set up
    // before that call are therefore what it draws first.
    ControlButtonEditor& editor()
    {
        if (!_editor) {
            _editor = std::make_unique<ControlButtonEditor>(*state);
            _editor->resize(1200, 900);
            _editor->show();
            vtest::settle();
        }
        return *_editor;
    }
    // Replaces all three lists in one go. The transport map is emptied before it is refilled,
    // since entries for the categories the controller started with would otherwise remain and
    // spoil checks for absent keys.
    void setCategories(const QStringList& categories, MainCueButtonList buttons)
    {
        state->editMainCueLists([&](MainCueLists l) { l.categories = categories; });
        // The list is moved out of the captured parameter, so this relies on the callback running
        // once.
        state->editMainCueLists([&](MainCueLists l) { l.buttons = std::move(buttons); });
        state->editMainCueLists([&](MainCueLists l) { l.transport.clear(); });
        for (const auto& c : categories)
            state->editMainCueLists(
                [&](MainCueLists l) { l.transport.insertOrAssign(c, configuration::fullTransportSet()); });
    }
    // Flattens the buttons to "label:category" in list order, so that one comparison covers both
    // their order and their category.
    QStringList buttonCategories() const
    {
        QStringList out;
        for (const auto& b : state->mainCueButtons())
            out << b.label + QLatin1Char(':') + b.categoryId;
        return out;
    }
    LabelledField* categoryField(int row)
    {
        return shownOne<LabelledField>(&editor(), QStringLiteral("categoryField"), row);
    }
    QToolButton* rowButton(const char* name, int row)
    {
        return shownOne<QToolButton>(&editor(), QString::fromLatin1(name), row);
    }
    // Transport rows are admin panels with a category property as well. Asking for a section
    // header inside picks out the panel that holds the cue button cards.
    QWidget* section(const QString& category)
    {
        for (QWidget* s : shown(&editor(), QStringLiteral("adminPanel")))
            if (s->property("category") == category && s->findChild<QAbstractButton*>(QStringLiteral("sectionHeader")))
                return s;
        return nullptr;
    }

    vtest::ControllerFixture fixture;
    VantorelHomeState* state = nullptr;
    std::unique_ptr<ControlButtonEditor> _editor;
};

TEST(ControlButtonEditor, RenamingACategoryInPlaceCarriesItsButtonsAndTransportSet)
{
    struct Case {
        const char* name;
        int row;
        QString typed;
        QStringList categories;
        QStringList buttons;    // label:category after the edit
        QString transportKey;   // the set now stored under the new name…
        QStringList transport;  // …is the edited category's old one
        QStringList absentKeys;
    };
    const QStringList goOnly{"go"};
    // Unlike the announcements editor, a name already in use is accepted: renaming GENERAL to
    // "main show" leaves MAIN SHOW in the list twice and moves button C to it. In the "through
    // another name" case the key checked belongs to PRESHOW, the category that was not edited.
    const Case cases[] = {
        {"trimmed and upper-cased",
         1,
         QStringLiteral("pre show "),
         {"MAIN SHOW", "PRE SHOW", "GENERAL"},
         {"A:MAIN SHOW", "B:PRE SHOW", "C:GENERAL"},
         "PRE SHOW",
         goOnly,
         {"PRESHOW"}},
        {"onto another category's name",
         2,
         QStringLiteral("main show"),
         {"MAIN SHOW", "PRESHOW", "MAIN SHOW"},
         {"A:MAIN SHOW", "B:PRESHOW", "C:MAIN SHOW"},
         "MAIN SHOW",
         configuration::fullTransportSet(),
         {"GENERAL"}},
        // Typing through another category's name on the way takes nothing from it.
        {"through another name",
         2,
         QStringLiteral("preshow 2"),
         {"MAIN SHOW", "PRESHOW", "PRESHOW 2"},
         {"A:MAIN SHOW", "B:PRESHOW", "C:PRESHOW 2"},
         "PRESHOW",
         goOnly,
         {"GENERAL"}},
        {"blank changes nothing",
         0,
         QStringLiteral("   "),
         {"MAIN SHOW", "PRESHOW", "GENERAL"},
         {"A:MAIN SHOW", "B:PRESHOW", "C:GENERAL"},
         "MAIN SHOW",
         configuration::fullTransportSet(),
         {}},
    };
    for (const Case& c : cases) {
        EditorFixture f;
        f.setCategories({"MAIN SHOW", "PRESHOW", "GENERAL"},
                        {button("A", "MAIN SHOW"), button("B", "PRESHOW"), button("C", "GENERAL")});
        // PRESHOW gets a set unlike the full ones of the others, so a set that ended up under the
        // wrong name would show.
        f.state->editMainCueLists(
            [&](MainCueLists l) { l.transport.insertOrAssign(QStringLiteral("PRESHOW"), goOnly); });
        // Sends one key at a time, and the state follows each step. On the way to "PRESHOW 2" the
        // third category is for a moment called PRESHOW too, and B and its transport set must
        // still stay where they were.
        typeInto(f.categoryField(c.row), c.typed);
        EXPECT_EQ(f.state->mainCueCategories(), c.categories) << c.name;
        EXPECT_EQ(f.buttonCategories(), c.buttons) << c.name;
        ASSERT_TRUE(f.state->categoryTransportControls().get(c.transportKey)) << c.name;
        EXPECT_EQ(*f.state->categoryTransportControls().get(c.transportKey), c.transport) << c.name;
        for (const QString& key : c.absentKeys)
            EXPECT_FALSE(f.state->categoryTransportControls().contains(key)) << c.name << " " << key.toStdString();
        // The field keeps what was typed; the rest of the tab shows the stored name.
        EXPECT_EQ(f.categoryField(c.row)->lineEdit()->text(), c.typed.toUpper()) << c.name;
        QStringList transportNames;
        for (auto* t : shown<OutlinedText>(&f.editor(), QStringLiteral("transportCategoryName")))
            transportNames << t->text();
        // The transport rows are redrawn from the stored names, so a blank entry leaves the old
        // name showing here.
        EXPECT_EQ(transportNames, c.categories) << c.name;
    }
}

TEST(ControlButtonEditor, CategoryRowsAddMoveAndDelete)
{
    EditorFixture f;
    // Three categories exist and one is already called NEW CATEGORY 4, the name a fourth would
    // take by count. The added one has to go on to 5.
    f.setCategories({"A", "B", "NEW CATEGORY 4"}, {button("A1", "A"), button("B1", "B"), button("A2", "A")});
    click(shownOne<QAbstractButton>(&f.editor(), QStringLiteral("addCategoryButton")));
    EXPECT_EQ(f.state->mainCueCategories(), (QStringList{"A", "B", "NEW CATEGORY 4", "NEW CATEGORY 5"}));
    EXPECT_EQ(*f.state->categoryTransportControls().get(QStringLiteral("NEW CATEGORY 5")),
              configuration::fullTransportSet());
    // The caption follows the row's position, not the number in the name.
    EXPECT_EQ(f.categoryField(3)->caption(), QStringLiteral("Category 4"));

    EXPECT_FALSE(f.rowButton("moveCategoryUp", 0)->isEnabled());
    EXPECT_TRUE(f.rowButton("moveCategoryUp", 1)->isEnabled());
    EXPECT_FALSE(f.rowButton("moveCategoryDown", 3)->isEnabled());
    click(f.rowButton("moveCategoryDown", 1));
    EXPECT_EQ(f.state->mainCueCategories(), (QStringList{"A", "NEW CATEGORY 4", "B", "NEW CATEGORY 5"}));

    // Deleting the first category hands its buttons to the one that was second.
    click(f.rowButton("deleteCategory", 0));
    EXPECT_EQ(f.state->mainCueCategories(), (QStringList{"NEW CATEGORY 4", "B", "NEW CATEGORY 5"}));
    EXPECT_EQ(f.buttonCategories(), (QStringList{"A1:NEW CATEGORY 4", "B1:B", "A2:NEW CATEGORY 4"}));
    EXPECT_FALSE(f.state->categoryTransportControls().contains(QStringLiteral("A")));

    // Buttons pass on twice more: A1 and A2 go from NEW CATEGORY 4 to B, then all three go from B
    // to NEW CATEGORY 5.
    click(f.rowButton("deleteCategory", 0));
    click(f.rowButton("deleteCategory", 0));
    ASSERT_EQ(f.state->mainCueCategories(), QStringList{"NEW CATEGORY 5"});
    // The last category can't be deleted, so the buttons always have one to belong to.
    EXPECT_FALSE(f.rowButton("deleteCategory", 0)->isEnabled());
    EXPECT_FALSE(f.rowButton("moveCategoryUp", 0)->isEnabled());
    EXPECT_FALSE(f.rowButton("moveCategoryDown", 0)->isEnabled());
    EXPECT_EQ(f.buttonCategories(), (QStringList{"A1:NEW CATEGORY 5", "B1:NEW CATEGORY 5", "A2:NEW CATEGORY 5"}));
}

TEST(ControlButtonEditor, CardMovesOnInterleavedButtonsKeepTheOtherCategoryInOrder)
{
    EditorFixture f;
    f.setCategories({"A", "B"},
                    {button("A1", "A"), button("B1", "B"), button("A2", "A"), button("B2", "B"), button("A3", "A")});
    // Cards are looked up among visible widgets, so the section has to be expanded first.
    f.editor().setExpanded(QStringLiteral("A"), true);
    vtest::settle();
    const auto labelsOf = [&](const QString& category) {
        QStringList out;
        for (const auto& b : f.state->mainCueButtons())
            if (b.categoryId == category)
                out << b.label;
        return out;
    };
    struct Move {
        const char* button;  // the object name of the card button
        // Differs from the index in the whole list, where the categories alternate: A2 is card 1
        // of A but entry 2 overall.
        int position;        // card position within A
        QStringList a;       // A's order afterwards
    };
    // The moves build on one another. From A1 A2 A3, moving card 0 down gives A2 A1 A3, and moving
    // card 1 down then gives A2 A3 A1; the two upward moves undo this before card 1, A2, is
    // deleted.
    const Move moves[] = {
        {"moveButtonDown", 0, {"A2", "A1", "A3"}}, {"moveButtonDown", 1, {"A2", "A3", "A1"}},
        {"moveButtonUp", 2, {"A2", "A1", "A3"}},   {"moveButtonUp", 1, {"A1", "A2", "A3"}},
        {"deleteCueButton", 1, {"A1", "A3"}},
    };
    for (const Move& m : moves) {
        // Looked up afresh for every move, because the previous click may have replaced the cards.
        QWidget* section = f.section(QStringLiteral("A"));
        ASSERT_TRUE(section);
        click(shownOne<QToolButton>(section, QString::fromLatin1(m.button), m.position));
        EXPECT_EQ(labelsOf(QStringLiteral("A")), m.a) << m.button << " " << m.position;
        // A move has to pass over B's buttons to A's next one. Swapping plain neighbours in the
        // list would change nothing visible in A.
        EXPECT_EQ(labelsOf(QStringLiteral("B")), (QStringList{"B1", "B2"})) << m.button << " " << m.position;
    }
    QWidget* section = f.section(QStringLiteral("A"));
    EXPECT_FALSE(shownOne<QToolButton>(section, QStringLiteral("moveButtonUp"), 0)->isEnabled());
    // Two cards are left, so position 1 is now the last.
    EXPECT_FALSE(shownOne<QToolButton>(section, QStringLiteral("moveButtonDown"), 1)->isEnabled());
    EXPECT_EQ(shownOne<OutlinedText>(section, QStringLiteral("sectionSubtitle"))->text(),
              QStringLiteral("2 CUE BUTTONS"));
}

TEST(ControlButtonEditor, CardFieldsStoreWhatIsChosenAndShowUnknownColoursByPosition)
{
    EditorFixture f;
    f.setCategories({"A"},
                    {button("ONE", "A", QStringLiteral("0xFF123456")), button("TWO", "A", QStringLiteral("0xFF123456")),
                     button("THREE", "A", QStringLiteral("0xFF123456")),
                     button("FOUR", "A", QStringLiteral("0xFFF44336"))});
    f.editor().setExpanded(QStringLiteral("A"), true);
    vtest::settle();
    const auto fields = [&](const char* name) { return shown<LabelledField>(&f.editor(), QString::fromLatin1(name)); };
    QStringList colours;
    for (LabelledField* c : fields("buttonColourField"))
        colours << c->combo()->currentText();
    // The first three share one unknown colour and get a different choice by position; FOUR's
    // colour is a known one and shows as Red whatever its place.
    EXPECT_EQ(colours, (QStringList{"Green", "Cyan", "Yellow", "Red"}));
    EXPECT_EQ(f.state->mainCueButtons()[1].color, QStringLiteral("0xFF123456"));  // shown, not stored

    vtest::choose(fields("buttonColourField")[1], 5);
    // Choosing a row replaces the unknown value with that row's stored colour code.
    EXPECT_EQ(f.state->mainCueButtons()[1].color, QStringLiteral("0xFF2196F3"));
    vtest::choose(fields("buttonActionField")[2], 1);
    EXPECT_EQ(f.state->mainCueButtons()[2].action, QStringLiteral("GO TO"));
    // Regression: the last letter typed was stored as typed, not upper-cased as shown.
    typeInto(fields("buttonLabelField")[0], QStringLiteral("walk in"));
    EXPECT_EQ(f.state->mainCueButtons()[0].label, QStringLiteral("WALK IN"));
    // Sent without selecting first, so the space is added to the text instead of replacing it.
    QTest::keyClicks(fields("buttonLabelField")[0]->lineEdit(), QStringLiteral(" "));
    EXPECT_EQ(f.state->mainCueButtons()[0].label, QStringLiteral("WALK IN "));  // trimmed only on saving
    typeInto(fields("buttonCueField")[0], QStringLiteral("12a"));
    EXPECT_EQ(f.state->mainCueButtons()[0].cue, QStringLiteral("12a"));

    click(shownOne<QAbstractButton>(f.section(QStringLiteral("A")), QStringLiteral("addCueButton")));
    ASSERT_EQ(f.state->mainCueButtons().size(), 5u);
    // A new button goes to the end of the list with an empty cue, but with its colour and action
    // already set.
    EXPECT_EQ(f.state->mainCueButtons()[4],
              (MainCueButton{"NEW BUTTON", "", QStringLiteral("0xFF00F000"), "A", QStringLiteral("GO")}));
}

TEST(ControlButtonEditor, SavingDropsBlankButtonsAndRefusesToLeaveNone)
{
    EditorFixture f;
    vtest::MessageLog log(*f.state);
    f.setCategories({"A"}, {button("KEEP", "A"), button("GONE", "A")});
    f.editor().setExpanded(QStringLiteral("A"), true);
    vtest::settle();
    typeInto(shownOne<LabelledField>(&f.editor(), QStringLiteral("buttonLabelField"), 1), QString());
    click(shownOne<QAbstractButton>(&f.editor(), QStringLiteral("saveControlButtons")));
    vtest::pumpUntil([&] { return !log.messages.isEmpty(); });
    EXPECT_EQ(log.messages.value(0), QStringLiteral("QLab control buttons saved."));
    EXPECT_EQ(f.state->mainCueButtons().size(), 1u);
    // The row count proves the redraw: the card for the dropped button must not linger on the tab.
    EXPECT_EQ(shown(&f.editor(), QStringLiteral("buttonLabelField")).size(), 1);  // the tab redrew
    const QString stored = f.fixture.settings->getString(settings_keys::kMainCueButtons).value_or(QString());
    EXPECT_TRUE(stored.contains(QStringLiteral("KEEP")) && !stored.contains(QStringLiteral("GONE")))
        << stored.toStdString();

    // Two spaces count as blank, so saving would leave no button at all and is refused.
    typeInto(shownOne<LabelledField>(&f.editor(), QStringLiteral("buttonLabelField"), 0), QStringLiteral("  "));
    click(shownOne<QAbstractButton>(&f.editor(), QStringLiteral("saveControlButtons")));
    vtest::pumpUntil([&] { return log.messages.size() >= 2; });
    EXPECT_EQ(log.messages.value(1), QStringLiteral("At least one QLab control button is required."));
    // The refused save must leave the stored text exactly as the first save wrote it.
    EXPECT_EQ(f.fixture.settings->getString(settings_keys::kMainCueButtons), stored);
}

TEST(ControlButtonEditor, UntickingEveryTransportBoxRemovesTheButtonsFromTheQLabPage)
{
    vtest::ScreenFixture screen;
    VantorelHomeState& state = *screen.state;
    QLabPage& page = *screen.screen(1280, 800).qlabPage();
    ASSERT_TRUE(page.transportBar()->isVisibleTo(&page));
    ControlButtonEditor editor(state);
    editor.show();
    vtest::settle();
    QWidget* row = nullptr;
    // Several panels can carry the selected category; the one with check boxes inside is its
    // transport row.
    for (QWidget* r : shown(&editor, QStringLiteral("adminPanel")))
        if (r->property("category") == state.selectedCategory() && r->findChild<AdminCheckBox*>())
            row = r;
    ASSERT_TRUE(row);
    // The null name matches any object name, so this collects every visible box in the row in
    // order.
    const QList<AdminCheckBox*> boxes = shown<AdminCheckBox>(row, QString());
    ASSERT_EQ(boxes.size(), 5);
    QStringList captions;
    for (AdminCheckBox* box : boxes) {
        captions << box->text();
        EXPECT_TRUE(box->isChecked());
        // The box pointers are used again after the clicks, so the test depends on ticking not
        // rebuilding the row.
        click(box);
    }
    EXPECT_EQ(captions, (QStringList{"GO", "PAUSE", "RESUME", "FADE & STOP", "HARD STOP"}));
    // The category keeps its entry with an empty list. Were the entry removed, get() would have
    // nothing to point to.
    EXPECT_TRUE(state.categoryTransportControls().get(state.selectedCategory())->isEmpty());
    screen.redraw();
    EXPECT_TRUE(page.transportButtons().isEmpty());
    // The band stays while another category has transport, so nothing below it moves.
    bool othersHaveTransport = false;
    // Works out from the state whether another category still has transport actions, so the check
    // doesn't depend on which categories the fixture starts with.
    for (const QString& category : state.mainCueCategories())
        othersHaveTransport |= category != state.selectedCategory()
            && !enabledTransportBarActions(state.categoryTransportControls(), category).isEmpty();
    EXPECT_EQ(page.transportBar()->isVisibleTo(&page), othersHaveTransport);
    click(boxes[3]);
    // Ticking the fourth box again stores just its own action, so the earlier clicks left nothing
    // else behind.
    EXPECT_EQ(*state.categoryTransportControls().get(state.selectedCategory()), QStringList{"fadeAndStop"});
}

}  // namespace
}  // namespace vantorel::console
