/*
 * Checks the questions a user answers about a workspace, the launch screen and the name a show
 * goes by, all against real Qt widgets. A question is a coroutine, so a test starts it with a
 * callback that fills an optional, pumps the event loop until a dialog is visible, inspects it,
 * answers it and pumps again until the optional holds a value. The launch screen is built by a
 * booted fixture whose file picker is scripted. The naming test needs no window and works on a
 * plain manager.
 */
#include "console/workspace/workspace_dialogs.h"

#include "console/widgets/outlined_text.h"
#include "lifecycle_fixture.h"

#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace vantorel::console;

namespace {
// Takes the first visible dialog among the application's top-level widgets, and null while there
// is none, which is what the pumping loops wait on. It cannot tell two visible dialogs apart, so a
// question has to be gone before the next one is looked up.
QDialog* shownDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The texts come in the order findChildren returns the buttons, the same order the tests use when
// they pick a button by index.
QStringList buttonTexts(QDialog* d)
{
    QStringList texts;
    for (auto* b : d->findChildren<QPushButton*>())
        texts << b->text();
    return texts;
}
}  // namespace

TEST(WorkspaceDialogs, TheQuestionsShowTheirTextsAndAnswerTheButtonPressed)
{
    // Stays empty until the question's task finishes, so has_value() tells an answer from a dialog
    // that is still open.
    std::optional<RecoveryChoice> recovery;
    // The callback runs from the event loop once the task ends; qApp is its context object because
    // the test has no QObject of its own.
    QCoro::connect(askRecoveryQuestion(QStringLiteral("Gala")), qApp, [&](RecoveryChoice c) { recovery = c; });
    ASSERT_TRUE(vtest::pumpUntil([] { return shownDialog() != nullptr; }));
    QDialog* d = shownDialog();
    EXPECT_TRUE(d->isModal());
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("questionTitle"))->text(),
              QStringLiteral("Recover Previous Workspace?"));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("questionText"))->text(),
              QStringLiteral("A recovery copy of \"Gala\" was found. Would you like to restore your unsaved changes?"));
    EXPECT_EQ(buttonTexts(d), (QStringList{"LATER", "DISCARD", "RECOVER"}));
    // Index 2 is the third caption checked just above, RECOVER.
    d->findChildren<QPushButton*>().at(2)->click();
    ASSERT_TRUE(vtest::pumpUntil([&] { return recovery.has_value(); }));
    EXPECT_EQ(*recovery, RecoveryChoice::Recover);

    std::optional<UnsavedChangesChoice> unsaved;
    // Without a name the text speaks of "this workspace" instead of quoting one.
    QCoro::connect(askUnsavedChangesQuestion(QString()), qApp, [&](UnsavedChangesChoice c) { unsaved = c; });
    ASSERT_TRUE(vtest::pumpUntil([] { return shownDialog() != nullptr; }));
    d = shownDialog();
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("questionText"))->text(),
              QStringLiteral("Would you like to save changes to this workspace before continuing?"));
    EXPECT_EQ(buttonTexts(d), (QStringList{"CANCEL", "DISCARD", "SAVE"}));
    d->reject();  // Escape: the harmless answer
    ASSERT_TRUE(vtest::pumpUntil([&] { return unsaved.has_value(); }));
    EXPECT_EQ(*unsaved, UnsavedChangesChoice::Cancel);
}

// Builds the launch screen from a booted fixture, checks its texts and fixed sizes, then clicks
// both buttons to see that they reach the file picker and the home state.
TEST(LaunchScreen, ShowsTheOutlinedTitleAndBothButtonsAtTheirSizes)
{
    vtest::LifecycleFixture f;
    auto& home = f.boot();
    // Built without a parent, so no other widget deletes it and the unique_ptr has to.
    std::unique_ptr<QWidget> screen(f.docs()._buildShowControlLaunchScreen(nullptr));
    // Much wider than the 560 pixel column, so the width checks below show that the column and its
    // button do not stretch with the window.
    screen->resize(1400, 900);
    screen->show();
    const auto* title = screen->findChild<OutlinedText*>(QStringLiteral("launchTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("SHOW CONTROL"));
    // The title's base size of 34 is scaled by 1.35, which gives 45.9.
    EXPECT_DOUBLE_EQ(title->style().size, 34 * 1.35);
    EXPECT_EQ(title->style().weight, 700);
    EXPECT_EQ(title->fillColor(), QColor(Qt::black));
    EXPECT_EQ(screen->findChild<OutlinedText*>(QStringLiteral("launchSubtitle"))->text(), QStringLiteral("Vantorel"));
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("launchColumn"))->width(), 560);
    auto* create = screen->findChild<QPushButton*>(QStringLiteral("createNewShowControl"));
    auto* open = screen->findChild<QPushButton*>(QStringLiteral("openExistingShowControl"));
    ASSERT_TRUE(create && open);
    EXPECT_EQ(create->height(), 62);
    EXPECT_EQ(create->width(), 560);
    EXPECT_EQ(screen->findChild<OutlinedText*>(QStringLiteral("openExistingShowControlText"))->text(),
              QStringLiteral("OPEN EXISTING SHOW CONTROL FILE"));
    EXPECT_TRUE(create->isEnabled() && open->isEnabled());

    // The scripted picker returns no file, so this click opens nothing and the launch screen is
    // still there for the create button.
    f.picker->answers = {std::nullopt};
    open->click();
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.picker->titles.size() == 1; }));
    EXPECT_EQ(f.picker->titles.first(), QStringLiteral("Open Show Control file"));
    create->click();
    EXPECT_TRUE(vtest::pumpUntil([&] { return !home.showLaunchScreen(); }));
}

// Answered by a finger mid-show: every button is touch-sized and shows its whole label, the
// question sits over the middle of the console, and DISCARD stands apart from its neighbours.
TEST(WorkspaceDialogs, QuestionsAreTouchSizedCentredAndKeepDiscardApart)
{
    QWidget console;
    console.setGeometry(100, 50, 1280, 800);
    console.show();
    // The dialogs are compared with the console's position on screen, so the window has to be
    // exposed before any of them opens.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    struct Case {
        std::function<void()> ask;
        QStringList captions;
    };
    // The callbacks write to these by reference, so both must outlive every question asked in the
    // loop.
    std::optional<RecoveryChoice> recovery;
    std::optional<UnsavedChangesChoice> unsaved;
    const Case cases[] = {
        {[&] {
             QCoro::connect(askRecoveryQuestion(QStringLiteral("Gala")), qApp, [&](RecoveryChoice c) { recovery = c; });
         },
         {"LATER", "DISCARD", "RECOVER"}},
        {[&] {
             QCoro::connect(askUnsavedChangesQuestion(QStringLiteral("Gala")), qApp,
                            [&](UnsavedChangesChoice c) { unsaved = c; });
         },
         {"CANCEL", "DISCARD", "SAVE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captions.join(' ').toStdString());
        c.ask();
        ASSERT_TRUE(vtest::pumpUntil([] { return shownDialog() != nullptr; }));
        QDialog* d = shownDialog();
        // Lets pending layout and move events run, so the sizes and positions measured below are
        // the final ones.
        QApplication::processEvents();
        const QList<QPushButton*> buttons = d->findChildren<QPushButton*>();
        ASSERT_EQ(buttonTexts(d), c.captions);
        for (QPushButton* b : buttons) {
            EXPECT_GE(b->height(), 48) << b->text().toStdString();
            // The label needs 20 pixels free on either side: a text 100 pixels wide asks for a
            // button of at least 140.
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 2 * 20) << b->text().toStdString();
            EXPECT_GE(b->font().pixelSize(), 16);
        }
        // The horizontal and vertical offsets are added together: 3 across and 1 down passes, 3
        // across and 2 down does not.
        EXPECT_LE((d->geometry().center() - console.geometry().center()).manhattanLength(), 4);
        // Button 1 is DISCARD in both questions, so these two distances are the gaps on its left
        // and on its right.
        const int before = buttons[1]->geometry().left() - buttons[0]->geometry().right();
        const int after = buttons[2]->geometry().left() - buttons[1]->geometry().right();
        EXPECT_GE(before, kDestructiveGap);
        EXPECT_GE(after, kDestructiveGap);
        d->reject();
        // The old dialog must be hidden before the next round, or shownDialog() could return it in
        // place of the new question.
        ASSERT_TRUE(vtest::pumpUntil([] { return shownDialog() == nullptr; }));
    }
    // Rejecting a dialog must still finish its task, so both optionals end up filled; waiting here
    // also keeps them alive until the callbacks have run.
    EXPECT_TRUE(vtest::pumpUntil([&] { return recovery && unsaved; }));
}

// The questions and messages named a new show "show control" whatever the operator had called it.
TEST(WorkspaceDialogs, AShowIsCalledByItsFileElseItsTitleElseItsName)
{
    // A null path stands for a show that was not saved yet. Blank, default and non-text titles all
    // fall through to the workspace's name, while a path wins even over a usable title.
    const struct {
        const char* what;
        const char* configuration;
        const char* path;
        QString expected;
    } cases[] = {
        {"its title", R"({"appearance":{"displayTitle":"  SPRING GALA "}})", nullptr, QStringLiteral("SPRING GALA")},
        {"no title", R"({})", nullptr, QStringLiteral("show control")},
        {"a blank title", R"({"appearance":{"displayTitle":"  "}})", nullptr, QStringLiteral("show control")},
        {"the product's default title", R"({"appearance":{"displayTitle":"VANTOREL"}})", nullptr,
         QStringLiteral("show control")},
        {"a title that is not text", R"({"appearance":{"displayTitle":7}})", nullptr, QStringLiteral("show control")},
        {"a file", R"({"appearance":{"displayTitle":"SPRING GALA"}})", "/shows/Friday matinee.vtl",
         QStringLiteral("Friday matinee")},
    };
    for (const auto& c : cases) {
        WorkspaceManager manager;
        manager.newWorkspace(QStringLiteral("show control"));
        manager.workspace().configuration = Json::parse(c.configuration);
        // No such file exists on disk; the name is taken from the path text alone, without folder
        // and extension.
        if (c.path)
            manager.currentPath = QString::fromUtf8(c.path);
        EXPECT_EQ(showName(manager), c.expected) << c.what;
    }
}
