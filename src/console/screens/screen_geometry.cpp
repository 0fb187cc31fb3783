/*
 * Works out the sizes of bands and grids, and the colours of buttons and categories, from plain
 * numbers and text. Most sizes are a share of the window or page held between two limits. For the
 * QLab page the fixed bands and gaps are taken off first, then the remaining height is split
 * between monitor, transport and grid. The grid functions choose a shape from the button count,
 * and gridCells turns that shape into rectangles.
 */
#include "console/screens/screen_geometry.h"

#include "console/main/show_configuration.h"

#include <algorithm>
#include <cmath>

namespace vantorel::console {
namespace geometry {

double clampedShare(double extent, double fraction, double low, double high)
{
    // `low` must not exceed `high`, as std::clamp requires. For the header, a window height of 600
    // gives 87, 400 is raised to 70 and 1000 is cut to 125.
    return std::clamp(extent * fraction, low, high);
}

double headerHeight(double h) { return clampedShare(h, 0.145, 70, 125); }
double navigationBarHeight(double h) { return clampedShare(h, 0.096, 48, 83); }
double navigationTabHeight(double h) { return clampedShare(h, 0.088, 42, 76); }

double headerInnerWidth(double w) { return std::max(0.0, w - 2 * (kHeaderBorder + kHeaderInset)); }

// Border and inset take 50 in all, so the logo needs a window wider than 570.
bool showsLogo(double w) { return headerInnerWidth(w) > kLogoThreshold; }

double monitorHeightForRows(int rows)
{
    rows = std::max(rows, 1);
    // One row needs 64 + 56 = 120, and each further row adds 62, so three rows need 244.
    return 2 * kMonitorPadding + kMonitorHeaderHeight + kMonitorHeaderGap + rows * kCueRowHeight
        + (rows - 1) * kCueRowSpacing;
}

int monitorRowsWanted(double innerHeight) { return std::clamp(int(innerHeight / 180), 2, 4); }

QLabPageBands qlabPageBands(double w, double h, bool withTransport)
{
    QLabPageBands b;
    b.compact = w < 720;
    b.horizontalInset = clampedShare(w, 0.025, 12, 40);
    b.verticalInset = clampedShare(h, 0.025, 8, 18);
    const double innerW = std::max(0.0, w - 2 * b.horizontalInset);
    const double innerH = std::max(0.0, h - 2 * b.verticalInset);
    const double categoryH = clampedShare(h, 0.085, 42, 76);
    const double gridGap = clampedShare(h, 0.012, 5, 10);
    const double transportGap = withTransport ? clampedShare(h, 0.01, 3, 8) : 0.0;
    // The transport bar has a gap above and one below; without the bar both are zero.
    const double fixed = categoryH + gridGap + 2 * transportGap;
    const double flexible = std::max(0.0, innerH - fixed);
    // The transport keeps an eighth of the height; the monitor takes whole rows out of the
    // buttons' share (what runs is what the operator must see), but the buttons keep at least
    // a third of it, so a small window still has buttons big enough to hit.
    const double transportH = withTransport ? flexible / 8 : 0.0;
    const double gridFloor = flexible / 3;
    // The inverse of monitorHeightForRows: 244 gives (244 - 120 + 62) / 62 = 3 rows, and 243 gives
    // 2. Small heights can give zero or less, which the minimum of one row below takes care of.
    const auto rowsFitting = [](double height) {
        const double rowsArea = height - monitorHeightForRows(1) + kCueRowHeight + kCueRowSpacing;
        return int(std::floor(rowsArea / (kCueRowHeight + kCueRowSpacing)));
    };
    const double weightedShare = flexible * (withTransport ? 2.0 / 8 : 5.0 / 20);
    int rows = std::max(monitorRowsWanted(innerH), rowsFitting(weightedShare));
    // For a height of 800 with transport, `flexible` is 670.4. Four rows are wanted and the
    // quarter share fits one, so four it is; the cap of 670.4 - 83.8 - 223.5 = 363.1 also fits
    // four.
    rows = std::max(1, std::min(rows, rowsFitting(flexible - transportH - gridFloor)));
    b.monitorRows = rows;
    // One row is kept even when the cap allows none, so the monitor is also limited to what the
    // transport leaves; the grid then shrinks to zero height.
    const double monitorH = std::min(monitorHeightForRows(rows), std::max(0.0, flexible - transportH));

    double y = b.verticalInset;
    const double x = b.horizontalInset;
    b.monitor = QRectF(x, y, innerW, monitorH);
    y += b.monitor.height();
    if (withTransport) {
        y += transportGap;
        b.transport = QRectF(x, y, innerW, transportH);
        y += b.transport->height() + transportGap;
    }
    b.categoryBar = QRectF(x, y, innerW, categoryH);
    y += categoryH + gridGap;
    b.grid = QRectF(x, y, innerW, std::max(0.0, flexible - monitorH - transportH));
    return b;
}

GridShape qlabGridShape(int n, bool compact)
{
    GridShape s;
    if (n <= 1)
        s.columns = 1;
    else if (compact)
        s.columns = 2;
    else
        s.columns = n < 3 ? n : 3;
    // Rounds up so a partly filled last row counts: seven buttons in three columns give (7 + 2) /
    // 3 = 3 rows.
    s.rows = n <= 0 ? 0 : (n + s.columns - 1) / s.columns;
    s.rowSpacing = compact ? 10 : 16;
    s.columnSpacing = compact ? 10 : 20;
    return s;
}

GridShape announcementGridShape(int n, bool compact, double pageWidth)
{
    GridShape s;
    s.columns = compact ? (pageWidth >= 400 ? 2 : 1) : 3;
    s.rows = n <= 0 ? 0 : (n + s.columns - 1) / s.columns;
    s.rowSpacing = s.columnSpacing = compact ? 8 : 12;
    return s;
}

std::vector<QRectF> gridCells(const GridShape& s, int count, const QRectF& area)
{
    std::vector<QRectF> cells;
    if (count <= 0 || s.rows <= 0 || s.columns <= 0)
        return cells;
    double rowH = (area.height() - (s.rows - 1) * s.rowSpacing) / s.rows;
    // Written as a negated test so that NaN is caught as well as zero and negative heights. Cells
    // of size 1 may then reach past the area.
    if (!(rowH > 0))
        rowH = 1;
    double colW = (area.width() - (s.columns - 1) * s.columnSpacing) / s.columns;
    if (!(colW > 0))
        colW = 1;
    cells.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int row = i / s.columns;
        const int col = i % s.columns;
        // With an area 640 wide, three columns and a spacing of 20, `colW` is 200; cell 4 falls in
        // row 1, column 1 and starts 220 from the left.
        cells.emplace_back(area.left() + col * (colW + s.columnSpacing), area.top() + row * (rowH + s.rowSpacing), colW,
                           rowH);
    }
    return cells;
}

AnnouncementBands announcementBands(double w, double h)
{
    AnnouncementBands b;
    b.compact = w < 650;
    const double inset = b.compact ? 10 : 24;
    const double innerW = std::max(0.0, w - 2 * inset);
    double y = inset;
    b.title = QRectF(inset, y, innerW, b.compact ? 34 : 48);
    y += b.title.height();
    b.categoryBar = QRectF(inset, y, innerW, b.compact ? 44 : 58);
    y += b.categoryBar.height() + (b.compact ? 8 : 14);
    // On a page of 800 by 600 the bands above end at 24 + 48 + 58 + 14 = 144, leaving 600 - 24 -
    // 144 = 432 for the buttons.
    b.buttons = QRectF(inset, y, innerW, std::max(0.0, h - inset - y));
    return b;
}

}  // namespace geometry

namespace palette {

QColor mainCueButtonColor(const std::optional<QString>& color, int position)
{
    const QString text = color.value_or(QString());
    if (text.isEmpty()) {
        static const QColor cycle[] = {kGreen, kCyan, kYellow};
        // The second modulo keeps a negative position inside the array: -1 becomes 2, yellow.
        return cycle[((position % 3) + 3) % 3];
    }
    QString hex = text.startsWith(QLatin1String("0x")) ? text.mid(2) : text;
    bool ok = false;
    // Signs and texts over eight digits are turned away before parsing, which leaves `ok` false
    // and gives green; so does a bare "0x".
    const qulonglong value = hex.size() <= 8 && !hex.startsWith(QLatin1Char('-')) && !hex.startsWith(QLatin1Char('+'))
        ? hex.toULongLong(&ok, 16)
        : 0;
    if (!ok)
        return kGreen;
    // Six digits name an RGB colour; read as ARGB it would have no alpha and the button would
    // vanish, so it is taken as opaque.
    if (hex.size() <= 6)
        return QColor::fromRgba(QRgb(0xFF000000u | value));
    return QColor::fromRgba(QRgb(value));
}

QColor announcementCategoryColor(const QString& category)
{
    if (category == configuration::kShowStops)
        return QColor::fromRgba(0xFFE00000);
    if (category == configuration::kShowDelays)
        return QColor::fromRgba(0xFFFF8C00);
    return QColor::fromRgba(0xFF2196F3);
}

}  // namespace palette
}  // namespace vantorel::console
