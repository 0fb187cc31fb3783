#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace vantorel::console {

// Sizes of the console's bands and grids, derived from the window and page sizes so the same
// layout reads on a laptop and a large touch screen. Pure functions, so every clamp is tested
// without widgets.
namespace geometry {

double clampedShare(double extent, double fraction, double low, double high);

// Home frame, from the window height.
double headerHeight(double windowHeight);
double navigationBarHeight(double windowHeight);
double navigationTabHeight(double windowHeight);
constexpr double kHeaderBorder = 3;
constexpr double kHeaderInset = 22;
constexpr double kLogoThreshold = 520;
// The header's inner width: inside its border and horizontal inset.
double headerInnerWidth(double windowWidth);
bool showsLogo(double windowWidth);

// The cue monitor panel: a header line of chips and status, then rows of a fixed height. Its
// band on the QLab page is sized to whole rows, so no cue is ever shown cut in half.
constexpr double kMonitorPadding = 12;
constexpr double kMonitorHeaderHeight = 32;
constexpr double kMonitorHeaderGap = 8;
constexpr double kCueRowHeight = 56;
constexpr double kCueRowSpacing = 6;
double monitorHeightForRows(int rows);
// Rows the monitor should show whole, from the page's height inside its insets: two on a small
// screen, three on a laptop, four on a large one.
int monitorRowsWanted(double innerHeight);

// The QLab page's bands, top to bottom, in page coordinates.
struct QLabPageBands {
    bool compact = false;
    double horizontalInset = 0;
    double verticalInset = 0;
    QRectF monitor;
    int monitorRows = 0;
    std::optional<QRectF> transport;
    QRectF categoryBar;
    QRectF grid;
};
QLabPageBands qlabPageBands(double width, double height, bool withTransport);

// Rows and columns of a button grid and the cells that fill its area exactly, row by row,
// each row filled from the left.
struct GridShape {
    int columns = 1;
    int rows = 0;
    double rowSpacing = 0;
    double columnSpacing = 0;
};
GridShape qlabGridShape(int count, bool compact);
GridShape announcementGridShape(int count, bool compact, double pageWidth);
std::vector<QRectF> gridCells(const GridShape& shape, int count, const QRectF& area);

// The Announcements page's bands.
struct AnnouncementBands {
    bool compact = false;
    QRectF title;
    QRectF categoryBar;
    QRectF buttons;
};
AnnouncementBands announcementBands(double width, double height);

}  // namespace geometry

// Colours of the QLab page's buttons and the Announcements page's categories.
namespace palette {
inline const QColor kGreen = QColor::fromRgba(0xFF00F000);
inline const QColor kCyan = QColor::fromRgba(0xFF00E6E6);
inline const QColor kYellow = QColor::fromRgba(0xFFFFFF00);
inline const QColor kBackground = QColor::fromRgba(0xFF929292);
// A source's status: its data is old (amber) or the source is lost (red).
inline const QColor kStale = QColor::fromRgba(0xFFFFA000);
inline const QColor kLost = QColor::fromRgba(0xFFF44336);

// A button's `color` text: "0x" prefix optional, then hexadecimal ARGB. Empty or absent cycles
// green, cyan, yellow by the button's position in its category; unreadable text is green.
QColor mainCueButtonColor(const std::optional<QString>& color, int positionInCategory);
QColor announcementCategoryColor(const QString& category);
}  // namespace palette

}  // namespace vantorel::console
