/*
 * Checks the editing rules for a show's buttons and categories by calling the functions directly
 * on plain lists, with no controller or store. Most tests walk a table of cases and compare the
 * outcome with a written-out expectation. The editing calls change the caller's lists in place, so
 * a test that makes several edits either builds fresh lists or resets what the next step depends
 * on.
 */
#include "console/admin/show_editing.h"

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

namespace edit = show_editing;

MainCueButtonList interleaved()
{
    // A and B buttons alternate in the flat list.
    MainCueButtonList list;
    // The first letter of a label doubles as its category, which lets later code derive the
    // category from the label alone.
    for (const char* label : {"A1", "B1", "A2", "B2", "A3", "B3"})
        list.push_back(
            {QString::fromLatin1(label), QString(), std::nullopt, QString(QLatin1Char(label[0])), std::nullopt});
    return list;
}

// An empty category means no filter, so the result then has the same indexes as the list itself.
QStringList labels(const MainCueButtonList& list, const QString& category = {})
{
    QStringList out;
    for (const auto& b : list)
        if (category.isEmpty() || b.categoryId == category)
            out << b.label;
    return out;
}

TEST(ShowEditing, ButtonMovesFollowTheFlatListRulesAndLeaveOtherCategoriesInOrder)
{
    struct Case {
        const char* label;
        bool up;
        QStringList flat;  // after the move
    };
    // A moved button is taken out and put next to its nearest neighbour of the same category: A2
    // going up lands before A1 at index 0, and A1 going down lands right after A2, at index 2.
    const Case cases[] = {
        {"A2", true, {"A2", "A1", "B1", "B2", "A3", "B3"}},
        {"A1", false, {"B1", "A2", "A1", "B2", "A3", "B3"}},
        {"B3", true, {"A1", "B1", "A2", "B3", "B2", "A3"}},
        {"A3", false, {"A1", "B1", "A2", "B2", "A3", "B3"}},  // last of its category: stays
        {"B1", true, {"A1", "B1", "A2", "B2", "A3", "B3"}},   // first of its category: stays
        {"A3", true, {"A1", "B1", "A3", "A2", "B2", "B3"}},
    };
    for (const Case& c : cases) {
        MainCueButtonList list = interleaved();
        // The index counts across both categories, as the move functions expect: B3 is 5 here, not
        // 2.
        const int d = int(labels(list).indexOf(QString::fromLatin1(c.label)));
        if (c.up)
            edit::moveButtonUp(list, d);
        else
            edit::moveButtonDown(list, d);
        EXPECT_EQ(labels(list), c.flat) << c.label << (c.up ? " up" : " down");
        const QString other = QString(QLatin1Char(c.label[0] == 'A' ? 'B' : 'A'));
        EXPECT_EQ(labels(list, other), labels(interleaved(), other)) << c.label;
    }
}

// After a rename onto another category's name two rows share it; editing one of them must not
// take the other's buttons or transport set away.
TEST(ShowEditing, TwoRowsOfOneNameKeepWhatTheOtherStillShows)
{
    MainCueButtonList buttons{{"A1", "", std::nullopt, "A", std::nullopt}, {"B1", "", std::nullopt, "B", std::nullopt}};
    QStringList categories{"A", "A", "B"};
    CategoryTransportControls transport{{"A", {"go"}}, {"B", {"pause"}}};
    // The struct refers to the three locals, so edits made through it show up in them.
    const edit::MainCueLists lists{buttons, categories, transport};

    edit::deleteCategory(lists, 0);
    EXPECT_EQ(categories, (QStringList{"A", "B"}));
    EXPECT_EQ(buttons[0].categoryId, QStringLiteral("A"));
    ASSERT_TRUE(transport.get("A"));
    EXPECT_EQ(*transport.get("A"), QStringList{"go"});

    // Only the category rows are reset; the button and the transport sets carry over from the
    // deletion above.
    categories = {"A", "A", "B"};
    // The new name is stored in upper case, and the transport set is copied to C while the
    // remaining A row keeps its own.
    edit::renameCategory(lists, 1, QStringLiteral("c"));
    EXPECT_EQ(categories, (QStringList{"A", "C", "B"}));
    ASSERT_TRUE(transport.get("A"));
    EXPECT_EQ(*transport.get("C"), QStringList{"go"});
}

TEST(ShowEditing, NewCategoryNames)
{
    struct Case {
        QStringList existing;
        const char* main;
        const char* announcement;
    };
    // Main names start at the row count plus one and skip taken numbers: three rows give 4, which
    // is taken, so 5. Announcement names start without a number, then try 2, then 3.
    const Case cases[] = {
        {{"A", "B", "NEW CATEGORY 4"}, "NEW CATEGORY 5", "NEW CATEGORY"},
        {{"A"}, "NEW CATEGORY 2", "NEW CATEGORY"},
        {{"NEW CATEGORY", "NEW CATEGORY 2", "NEW CATEGORY 4"}, "NEW CATEGORY 5", "NEW CATEGORY 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edit::newCategoryName(c.existing), QString::fromLatin1(c.main)) << c.existing.join(',').toStdString();
        EXPECT_EQ(edit::newAnnouncementCategoryName(c.existing), QString::fromLatin1(c.announcement));
    }
}

TEST(ShowEditing, ColourAndActionChoicesShownForStoredValues)
{
    struct Case {
        std::optional<QString> colour;
        int position;
        int shown;
    };
    // A stored colour that matches no choice falls back to one picked by position, wrapping after
    // three, so position 3 shows 0. The match is case-sensitive: 0xFF424242 is choice 8, its
    // lower-case form is not.
    const Case cases[] = {
        {QStringLiteral("0xFF123456"), 0, 0},
        {QStringLiteral("0xFF123456"), 1, 1},
        {std::nullopt, 2, 2},
        {QStringLiteral("0xFF123456"), 3, 0},
        {QStringLiteral("0xFF424242"), 1, 8},
        {QStringLiteral("0xff424242"), 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edit::colourChoiceIndex(c.colour, c.position), c.shown) << c.colour.value_or("none").toStdString();
    EXPECT_EQ(edit::actionChoiceIndex(QStringLiteral("HARD STOP")), 5);
    // An unknown action and an absent one both show the first choice.
    EXPECT_EQ(edit::actionChoiceIndex(QStringLiteral("FIRE")), 0);
    EXPECT_EQ(edit::actionChoiceIndex(std::nullopt), 0);
}

TEST(ShowEditing, AnnouncementMoveRulesKeepTheBuiltInPairOnTop)
{
    const QStringList categories{"SHOW STOPS", "SHOW DELAYS", "A", "B", "C"};
    // A sits at index 2 and may not move up, since that would put it inside the built-in pair.
    const bool up[] = {false, false, false, true, true};
    const bool down[] = {false, false, true, true, false};
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(edit::canMoveAnnouncementCategoryUp(categories, p), up[p]) << p;
        EXPECT_EQ(edit::canMoveAnnouncementCategoryDown(categories, p), down[p]) << p;
    }
}

}  // namespace
}  // namespace vantorel::console
