#include "console/screens/screen_geometry.h"
#include "console/widgets/text_style.h"

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

using namespace geometry;

TEST(HomeFrameGeometry, BandHeightsFollowTheWindowWithinTheirClamps)
{
    struct Case {
        double windowHeight, header, bar, tab;
    };
    const Case cases[] = {
        {300, 70, 48, 42},                            // all at their floors
        {800, 116, 76.8, 70.4}, {1080, 125, 83, 76},  // header and bar at their ceilings, tab just under
        {2000, 125, 83, 76},    {700, 101.5, 67.2, 61.6},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(headerHeight(c.windowHeight), c.header, 1e-9) << c.windowHeight;
        EXPECT_NEAR(navigationBarHeight(c.windowHeight), c.bar, 1e-9) << c.windowHeight;
        EXPECT_NEAR(navigationTabHeight(c.windowHeight), c.tab, 1e-9) << c.windowHeight;
    }
}

TEST(HomeFrameGeometry, LogoNeedsMoreThan520InnerPixels)
{
    // Inner width = window width − 2 × (3 border + 22 inset).
    EXPECT_FALSE(showsLogo(570));
    // 571 − 50 leaves 521, the first whole width above the limit; 570 leaves exactly 520, which is
    // not enough.
    EXPECT_TRUE(showsLogo(571));
    EXPECT_FALSE(showsLogo(0));
}

TEST(QLabPageGeometry, BandsShareTheHeight)
{
    // Expected values worked out by hand from the layout rules: insets 2.5 % of W (12..40) and of
    // H (8..18); category bar 8.5 % of H (42..76); grid gap 1.2 % of H (5..10); transport gaps
    // 1 % of H (3..8); of the rest the transport takes an eighth, the monitor whole rows
    // (64 + 56 per row + 6 between rows: 2 rows below 360 inner pixels, 3 below 720, else 4)
    // as long as the grid keeps a third, and the grid all that is left.
    struct Case {
        double w, h;
        bool transport;
        bool compact;
        double horizontalInset, verticalInset, monitor, transportBar, transportGap, categoryBar, gridGap, grid;
        int rows;
    };
    const Case cases[] = {
        {1920, 860, true, false, 40, 18, 306, 90.6125, 8, 73.1, 10, 328.2875, 4},
        {1280, 620, true, false, 32, 15.5, 244, 64.5575, 6.2, 52.7, 7.44, 207.9025, 3},
        {1280, 620, false, false, 32, 15.5, 244, 0, 0, 52.7, 7.44, 284.86, 3},
        {700, 700, true, true, 17.5, 17.5, 244, 72.8875, 7, 59.5, 8.4, 266.2125, 3},
        {1024, 455, true, false, 25.6, 11.375, 182, 46.96125, 4.55, 42, 5.46, 146.72875, 2},
        // Too short for two rows beside a usable grid: one row, and the grid keeps its third.
        {719, 300, false, true, 17.975, 8, 120, 0, 0, 42, 5, 117, 1},
        {720, 300, false, false, 18, 8, 120, 0, 0, 42, 5, 117, 1},
    };
    for (const Case& c : cases) {
        const QLabPageBands b = qlabPageBands(c.w, c.h, c.transport);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.transport ? " transport" : ""));
        EXPECT_EQ(b.compact, c.compact);
        EXPECT_NEAR(b.horizontalInset, c.horizontalInset, 1e-9);
        EXPECT_NEAR(b.verticalInset, c.verticalInset, 1e-9);
        EXPECT_NEAR(b.monitor.top(), c.verticalInset, 1e-9);
        EXPECT_NEAR(b.monitor.height(), c.monitor, 1e-9);
        EXPECT_EQ(b.monitorRows, c.rows);
        ASSERT_EQ(b.transport.has_value(), c.transport);
        double below = b.monitor.bottom();
        if (c.transport) {
            EXPECT_NEAR(b.transport->top() - below, c.transportGap, 1e-9);
            EXPECT_NEAR(b.transport->height(), c.transportBar, 1e-9);
            below = b.transport->bottom() + c.transportGap;
        }
        EXPECT_NEAR(b.categoryBar.top(), below, 1e-9);
        EXPECT_NEAR(b.categoryBar.height(), c.categoryBar, 1e-9);
        EXPECT_NEAR(b.grid.top() - b.categoryBar.bottom(), c.gridGap, 1e-9);
        EXPECT_NEAR(b.grid.height(), c.grid, 1e-9);
        EXPECT_NEAR(b.grid.bottom(), c.h - c.verticalInset, 1e-9);
    }
}

TEST(ButtonGrids, ColumnsRowsAndSpacing)
{
    struct Case {
        int n;
        bool compact;
        int columns, rows;
        double rowGap, columnGap;
    };
    const Case qlab[] = {
        {0, false, 1, 0, 16, 20}, {1, false, 1, 1, 16, 20}, {2, false, 2, 1, 16, 20},
        {3, false, 3, 1, 16, 20}, {4, false, 3, 2, 16, 20}, {7, false, 3, 3, 16, 20},
        {1, true, 1, 1, 10, 10},  {4, true, 2, 2, 10, 10},  {5, true, 2, 3, 10, 10},
    };
    for (const Case& c : qlab) {
        const GridShape s = qlabGridShape(c.n, c.compact);
        EXPECT_EQ(s.columns, c.columns) << c.n << c.compact;
        EXPECT_EQ(s.rows, c.rows) << c.n << c.compact;
        EXPECT_EQ(s.rowSpacing, c.rowGap);
        EXPECT_EQ(s.columnSpacing, c.columnGap);
    }
    struct AnnouncementCase {
        int n;
        double width;
        int columns, rows;
        double gap;
    };
    const AnnouncementCase announcements[] = {
        {7, 1280, 3, 3, 12}, {2, 1280, 3, 1, 12}, {3, 500, 2, 2, 8},
        {3, 400, 2, 2, 8},   {3, 380, 1, 3, 8},   {0, 1280, 3, 0, 12},
    };
    for (const AnnouncementCase& c : announcements) {
        const GridShape s = announcementGridShape(c.n, c.width < 650, c.width);
        EXPECT_EQ(s.columns, c.columns) << c.n << " @" << c.width;
        EXPECT_EQ(s.rows, c.rows) << c.n << " @" << c.width;
        EXPECT_EQ(s.rowSpacing, c.gap);
        EXPECT_EQ(s.columnSpacing, c.gap);
    }
}

TEST(ButtonGrids, CellsFillTheAreaExactly)
{
    const QRectF area(10, 20, 1000, 500);
    const GridShape three = qlabGridShape(3, false);
    // Two gaps of 20 leave 960 of the 1000, so each cell is 320 wide and they start at 10, 350 and
    // 690.
    const auto row = gridCells(three, 3, area);
    ASSERT_EQ(row.size(), 3u);
    for (const QRectF& cell : row)
        EXPECT_DOUBLE_EQ(cell.height(), 500);  // one row as tall as the area
    EXPECT_DOUBLE_EQ(row[0].left(), 10);
    EXPECT_NEAR(row[2].right(), 1010, 1e-9);
    EXPECT_NEAR(row[1].left() - row[0].right(), 20, 1e-9);

    // Seven in three columns: three rows, the last holding one cell at the left.
    const auto seven = gridCells(announcementGridShape(7, false, 1280), 7, area);
    ASSERT_EQ(seven.size(), 7u);
    EXPECT_DOUBLE_EQ(seven[6].left(), 10);
    // Each row is (500 − 2 × 12) / 3 high, about 158.67, so the third ends at the area's bottom,
    // 20 + 500.
    EXPECT_NEAR(seven[6].bottom(), 520, 1e-9);
    EXPECT_NEAR(seven[3].top() - seven[0].bottom(), 12, 1e-9);

    // An area too low for its rows still gives cells one pixel tall, never negative.
    const auto squeezed = gridCells(qlabGridShape(9, false), 9, QRectF(0, 0, 300, 20));
    // Three rows need two gaps of 16, 32 in all, against a height of 20; (20 − 32) / 3 would be
    // −4.
    for (const QRectF& cell : squeezed)
        EXPECT_DOUBLE_EQ(cell.height(), 1);
}

TEST(ButtonColours, ParsedFromTextOrCycledByPosition)
{
    struct Case {
        std::optional<QString> color;
        int position;
        QRgb expected;
    };
    const Case cases[] = {
        {QStringLiteral("0xFF2196F3"), 0, 0xFF2196F3},
        {QStringLiteral("0xFFFFFF00"), 0, 0xFFFFFF00},
        {QStringLiteral("FFE00000"), 0, 0xFFE00000},    // prefix optional
        {QStringLiteral("0x80FF0000"), 0, 0x80FF0000},  // alpha kept
        {QStringLiteral("FF8800"), 0, 0xFFFF8800},      // six digits: opaque, not invisible
        {QStringLiteral("purple"), 0, 0xFF00F000},      // unreadable: green
        {QStringLiteral("0x"), 1, 0xFF00F000},
        {QStringLiteral("0x1FF2196F3"), 0, 0xFF00F000},  // more than 32 bits
        {QStringLiteral("-1"), 0, 0xFF00F000},
        {QString(), 0, 0xFF00F000},  // empty: the cycle
        {QString(), 1, 0xFF00E6E6},
        {QString(), 2, 0xFFFFFF00},
        {std::nullopt, 3, 0xFF00F000},
        {std::nullopt, 5, 0xFFFFFF00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(palette::mainCueButtonColor(c.color, c.position).rgba(), c.expected)
            << (c.color ? c.color->toStdString() : "absent") << " @" << c.position;
}

TEST(ButtonColours, TextIsBlackOnlyOnLightFills)
{
    struct Case {
        QRgb fill;
        QRgb text;
    };
    // Mid grey is the telling row: its channels are 128/255, about 0.50, yet it takes white at a
    // threshold of 0.45. A plain average of the channels would fail it; linearised luminance,
    // about 0.22, passes.
    const Case cases[] = {
        {0xFF2196F3, 0xFFFFFFFF}, {0xFFFFFF00, 0xFF000000}, {0xFF00F000, 0xFF000000}, {0xFF00E6E6, 0xFF000000},
        {0xFFE00000, 0xFFFFFFFF}, {0xFFE58A28, 0xFFFFFFFF}, {0xFFFFD02F, 0xFF000000}, {0xFF808080, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contrastingForeground(QColor::fromRgba(c.fill), 0.45).rgba(), c.text) << std::hex << c.fill;
}

TEST(AnnouncementColours, BuiltInCategoriesAndTheRest)
{
    EXPECT_EQ(palette::announcementCategoryColor(QStringLiteral("SHOW STOPS")).rgba(), 0xFFE00000);
    EXPECT_EQ(palette::announcementCategoryColor(QStringLiteral("SHOW DELAYS")).rgba(), 0xFFFF8C00);
    EXPECT_EQ(palette::announcementCategoryColor(QStringLiteral("EVACUATION")).rgba(), 0xFF2196F3);
    // The match is case-sensitive: in lower case the name gets the same blue as a category without
    // a colour of its own.
    EXPECT_EQ(palette::announcementCategoryColor(QStringLiteral("show stops")).rgba(), 0xFF2196F3);
}

}  // namespace
}  // namespace vantorel::console
