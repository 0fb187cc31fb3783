/*
 * Drives a real LayoutManagementPanel by widget name and checks three things after each action:
 * the status text, the layout cards on screen and the layouts actually stored. Most tests go
 * through PanelFixture, which starts a controller and builds the panel on first use, so stored
 * layouts must be seeded before the first call that touches the panel. Actions run asynchronously,
 * so a click is followed by a wait until the panel is no longer busy. One test replaces the
 * controller with hand-made LayoutOperations, which lets it hold a save open and look at the panel
 * meanwhile.
 */
#include "admin_test_support.h"
#include "console/admin/admin_dialog.h"
#include "console/admin/layout_management_panel.h"
#include "console/widgets/outlined_text.h"
#include "console/workspace/document_lifecycle.h"
#include "console/workspace/layout_library.h"
#include "console/workspace/show_layout.h"
#include "support/controller_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <chrono>

namespace vantorel::console {
namespace {

using vtest::click;
using vtest::shown;
using vtest::shownOne;

struct PanelFixture {
    PanelFixture() { state = &fixture.start(false); }
    LayoutManagementPanel& panel()
    {
        // Built on first use rather than in the constructor, so a test can write layouts into the
        // settings first and have the panel come up with them.
        if (!_panel) {
            _panel = std::make_unique<LayoutManagementPanel>(LayoutOperations::boundTo(*state));
            _panel->resize(1280, 800);
            _panel->show();
            vtest::settle();
        }
        return *_panel;
    }
    QAbstractButton* button(const char* name, int index = 0)
    {
        return shownOne<QAbstractButton>(&panel(), QString::fromLatin1(name), index);
    }
    QStringList cardNames()
    {
        QStringList names;
        for (auto* t : shown<OutlinedText>(&panel(), QStringLiteral("layoutCardName")))
            names << t->text();
        return names;
    }
    // Waits for busy() to clear and only then settles the widgets, because cards and status are
    // read straight afterwards. Use it after an action that runs a task; a click that merely opens
    // a question needs no such wait.
    void settleAction()
    {
        vtest::pumpUntil([&] { return !panel().busy(); });
        vtest::settle();
    }
    void typeName(const QString& text)
    {
        vtest::typeInto(shownOne<LabelledField>(&panel(), QStringLiteral("layoutNameField")), text);
    }
    QString savedNames() const
    {
        QStringList names;
        // Reads through the layout library instead of the cards, so storage is checked
        // independently of the display. An entry without a name becomes "-", and no entries at all
        // give an empty string, which the tests compare with QString().
        for (const auto& l : state->layouts->_readSavedLayouts())
            names << QString::fromStdString(l.value("name", std::string("-")));
        return names.join(',');
    }

    // Members are destroyed in reverse order, so the panel goes before the fixture that owns the
    // state it is bound to. Keep _panel last.
    vtest::ControllerFixture fixture;
    VantorelHomeState* state = nullptr;
    std::unique_ptr<LayoutManagementPanel> _panel;
};

TEST(LayoutManagementPanel, SaveCurrentSettingsNeedsANameAndStoresItUpperCased)
{
    PanelFixture f;
    EXPECT_EQ(f.panel().statusText(), LayoutManagementPanel::kInitialStatus);
    EXPECT_EQ(shown(&f.panel(), QStringLiteral("noSavedLayouts")).size(), 1);
    // An empty name and one of spaces only must both be refused, with nothing stored. The refusal
    // is checked directly after the click, without settleAction().
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        f.typeName(blank);
        click(f.button("saveCurrentSettings"));
        EXPECT_EQ(f.panel().statusText(), QStringLiteral("Enter a name for this layout first."));
        EXPECT_EQ(f.savedNames(), QString());
    }
    f.typeName(QStringLiteral("gala night"));
    click(f.button("saveCurrentSettings"));
    f.settleAction();
    EXPECT_EQ(f.savedNames(), QStringLiteral("GALA NIGHT"));
    EXPECT_EQ(f.panel().statusText(), QStringLiteral("Layout \"GALA NIGHT\" saved with the current configuration."));
    EXPECT_EQ(shownOne<LabelledField>(&f.panel(), QStringLiteral("layoutNameField"))->lineEdit()->text(), QString());
    EXPECT_EQ(f.cardNames(), QStringList{"GALA NIGHT"});
    // Only the first two digits of the year are compared, so the result does not depend on the day
    // the test runs.
    EXPECT_TRUE(shownOne<OutlinedText>(&f.panel(), QStringLiteral("layoutCardSaved"))
                    ->text()
                    .startsWith(QStringLiteral("Saved: 20")));
}

TEST(LayoutManagementPanel, UnnamedLayoutsAndCancelledFileDialogs)
{
    PanelFixture f;
    // Seeded before anything calls panel(). The first entry has no name at all and the second has
    // an empty createdAt, so one list covers both gaps.
    f.fixture.settings->setString(
        ShowLayout::kSavedLayoutsKey,
        QStringLiteral(R"([{"format":"vantorel-layout","version":1,"preferences":{}},)"
                       R"({"format":"vantorel-layout","version":1,"name":"TOUR","createdAt":"","preferences":{}}])"));
    EXPECT_EQ(f.cardNames(), (QStringList{"Unnamed layout", "TOUR"}));
    EXPECT_TRUE(shown(&f.panel(), QStringLiteral("layoutCardSaved")).isEmpty());  // no createdAt, no line

    struct Case {
        const char* button;
        int card;
        std::optional<QString> answer;  // of the file dialog; none = cancelled
        QString status;                 // afterwards; empty = unchanged
    };
    const QString exported = f.fixture.dir.path() + QStringLiteral("/tour.vtl");
    // The cases share one panel and run in order. Card 0 is the unnamed layout, whose export fails
    // with "not found" even though its card is shown; card 1 is TOUR. The fourth case leaves a
    // file on disk that the import after the loop reads back.
    const Case cases[] = {
        {"exportLayout", 0, std::nullopt, QStringLiteral("Could not complete action: Saved layout not found.")},
        {"exportLayout", 1, std::nullopt, QString()},
        {"importLayout", 0, std::nullopt, QString()},
        {"exportLayout", 1, exported, QStringLiteral("Exported \"TOUR\".")},
        {"importLayout", 0, f.fixture.dir.path() + QStringLiteral("/missing.json"),
         QStringLiteral("Could not complete action: ")},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, since the status left by one case is the starting point of the
        // next: a cancelled dialog must leave even an older error message standing.
        const QString before = f.panel().statusText();
        f.fixture.picker->answers = {c.answer};
        click(f.button(c.button, c.card));
        f.settleAction();
        // Otherwise only the beginning is compared, because the last case expects a reason after
        // the prefix that the table does not spell out.
        if (c.status.isEmpty())
            EXPECT_EQ(f.panel().statusText(), before) << c.button << " " << c.card;
        else
            EXPECT_TRUE(f.panel().statusText().startsWith(c.status))
                << c.button << ": " << f.panel().statusText().toStdString();
        EXPECT_EQ(f.cardNames(), (QStringList{"Unnamed layout", "TOUR"})) << c.button;
    }
    EXPECT_TRUE(QFile::exists(exported));
    // Feeds the file written by the export case back in. TOUR is already stored, so a correct
    // import still leaves two cards in the same order, not three.
    f.fixture.picker->answers = {exported};
    click(f.button("importLayout"));
    f.settleAction();
    EXPECT_EQ(f.panel().statusText(), QStringLiteral("Layout imported. Select it below to load."));
    EXPECT_EQ(f.cardNames(), (QStringList{"Unnamed layout", "TOUR"}));  // the same name replaces in place
}

class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// The wait ends on the signal or after 20 seconds, whichever comes first, and the outcome is
// ignored, so a signal that never comes cannot hang the test run. The gate is passed as a pointer
// and must outlive the task.
QCoro::Task<> waitFor(Gate* gate) { co_await qCoro(gate, &Gate::opened, std::chrono::seconds(20)); }

TEST(LayoutManagementPanel, AWaitingActionDisablesEveryButton)
{
    Gate gate;
    // Only the two operations this test reaches are filled in. Both lambdas capture locals by
    // reference, which works because gate, ops and saved are declared before the panel and so
    // outlive it.
    LayoutOperations ops;
    Json saved = Json::array({Json{{"name", "ONE"}, {"preferences", Json::object()}}});
    ops.readSavedLayouts = [&] { return saved; };
    ops.saveNamedShowLayout = [&](QString) { return waitFor(&gate); };
    LayoutManagementPanel panel(ops);
    panel.show();
    vtest::settle();
    vtest::typeInto(shownOne<LabelledField>(&panel, QStringLiteral("layoutNameField")), QStringLiteral("two"));
    click(shownOne<QAbstractButton>(&panel, QStringLiteral("saveCurrentSettings")));
    EXPECT_TRUE(panel.busy());
    EXPECT_EQ(panel.statusText(), QStringLiteral("Please wait\u2026"));
    const QList<QAbstractButton*> buttons = shown<QAbstractButton>(&panel, QString());
    EXPECT_EQ(buttons.size(), 6);  // save, import, refresh, and the card's load, export, delete
    for (QAbstractButton* b : buttons)
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // Resumes the waiting save, which ends the action; until here the panel had to stay busy.
    emit gate.opened();
    vtest::pumpUntil([&] { return !panel.busy(); });
    vtest::settle();
    // The buttons are looked up again instead of reusing the earlier list, so no pointer from
    // before the action is followed.
    for (QAbstractButton* b : shown<QAbstractButton>(&panel, QString()))
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    // The typed "two" comes back as "TWO" although the stub stores nothing, so the upper-casing is
    // the panel's own work and not the library's.
    EXPECT_EQ(panel.statusText(), QStringLiteral("Layout \"TWO\" saved with the current configuration."));
}

TEST(LayoutManagementPanel, LoadAndDeleteAskFirstAndLoadingReplacesTheConfigurationAtOnce)
{
    PanelFixture f;
    f.state->editMainCueLists([&](MainCueLists l) {
        l.buttons = {
            {QStringLiteral("OVERTURE"), QStringLiteral("1"), std::nullopt, QStringLiteral("MAIN SHOW"), std::nullopt}};
    });
    f.state->editMainCueLists([&](MainCueLists l) { l.categories = {QStringLiteral("MAIN SHOW")}; });
    vtest::await(f.state->saveMainCueButtons());
    f.typeName(QStringLiteral("opera"));
    click(f.button("saveCurrentSettings"));
    f.settleAction();
    // Replaces OVERTURE with ENCORE after OPERA was saved. The front button's label now tells
    // whether a load took place: ENCORE means untouched, OVERTURE means loaded.
    f.state->editMainCueLists([&](MainCueLists l) {
        l.buttons = {
            {QStringLiteral("ENCORE"), QStringLiteral("9"), std::nullopt, QStringLiteral("MAIN SHOW"), std::nullopt}};
    });
    vtest::await(f.state->saveMainCueButtons());

    // Clicking beside the question, or CANCEL, closes it and runs nothing.
    for (int way = 0; way < 2; ++way) {
        click(f.button("loadLayout"));
        ASSERT_EQ(AdminDialog::openDialogs().size(), 1);
        AdminDialog* question = AdminDialog::openDialogs().front();
        EXPECT_EQ(question->title(), QStringLiteral("Load \"OPERA\"?"));
        // The first pass clicks near the dialog widget's corner, outside the question; the second
        // presses its first button, CANCEL.
        if (way == 0)
            QTest::mouseClick(question, Qt::LeftButton, {}, QPoint(5, 5));
        else
            click(shown<QAbstractButton>(question, QStringLiteral("dialogButton")).value(0));
        vtest::settle();
        EXPECT_TRUE(AdminDialog::openDialogs().isEmpty());
        EXPECT_EQ(f.state->mainCueButtons().front().label, QStringLiteral("ENCORE"));
    }
    click(f.button("loadLayout"));
    // Button order matters here: index 0 cancels and index 1 confirms. The LOAD text is checked
    // before the click so that a swapped order shows up.
    QList<QAbstractButton*> answers
        = shown<QAbstractButton>(AdminDialog::openDialogs().front(), QStringLiteral("dialogButton"));
    EXPECT_EQ(answers.value(1)->text(), QStringLiteral("LOAD"));
    click(answers.value(1));
    f.settleAction();
    EXPECT_EQ(f.panel().statusText(), QStringLiteral("Loaded \"OPERA\"."));
    EXPECT_EQ(f.state->mainCueButtons().front().label, QStringLiteral("OVERTURE"));

    click(f.button("deleteLayout"));
    EXPECT_EQ(AdminDialog::openDialogs().front()->title(), QStringLiteral("Delete \"OPERA\"?"));
    click(shown<QAbstractButton>(AdminDialog::openDialogs().front(), QStringLiteral("dialogButton")).value(1));
    f.settleAction();
    EXPECT_EQ(f.panel().statusText(), QStringLiteral("Deleted \"OPERA\"."));
    // Checked in storage as well as on screen, because the status text alone would not prove that
    // the layout is gone.
    EXPECT_EQ(f.savedNames(), QString());
    EXPECT_EQ(shown(&f.panel(), QStringLiteral("noSavedLayouts")).size(), 1);
}

}  // namespace
}  // namespace vantorel::console

#include "layout_management_panel_test.moc"
