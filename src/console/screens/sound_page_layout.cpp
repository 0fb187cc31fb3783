/*
 * Turns a page's width and height into margins, text sizes and a strip size, and places equal
 * boxes in centred, wrapping rows; both functions work from their arguments alone.
 */
#include "console/screens/sound_page_layout.h"

#include "console/screens/screen_geometry.h"

#include <algorithm>
#include <cmath>

namespace vantorel::console::geometry {

SoundPageMetrics soundPageMetrics(double width, double height)
{
    SoundPageMetrics m;
    m.horizontalMargin = clampedShare(width, 0.025, 16, 36);
    m.verticalMargin = clampedShare(height, 0.025, 12, 24);
    m.titleSize = clampedShare(height, 0.035, 20, 29);
    m.subtitleSize = clampedShare(height, 0.027, 16, 23);
    m.spacing = clampedShare(width, 0.012, 10, 20);
    // The strip's width is a share of what both side margins leave, so horizontalMargin must be
    // set before this.
    m.strip
        = QSizeF(clampedShare(width - 2 * m.horizontalMargin, 0.22, 165, 235), clampedShare(height, 0.66, 285, 430));
    return m;
}

std::vector<QRectF> centredFlow(int count, const QSizeF& box, double spacing, double areaWidth)
{
    std::vector<QRectF> rects;
    if (count <= 0)
        return rects;
    // A row of n boxes has n - 1 gaps, so one gap is added to the area: 1000 wide, boxes of 200
    // and spacing 15 give 1015 / 215, so 4. The minimum of 1 keeps the loop advancing.
    const int perRow = std::max(1, int(std::floor((areaWidth + spacing) / (box.width() + spacing))));
    for (int first = 0, row = 0; first < count; first += perRow, ++row) {
        const int n = std::min(perRow, count - first);
        const double rowWidth = n * box.width() + (n - 1) * spacing;
        const double x0 = std::max(0.0, (areaWidth - rowWidth) / 2);
        for (int i = 0; i < n; ++i)
            rects.emplace_back(x0 + i * (box.width() + spacing), row * (box.height() + spacing), box.width(),
                               box.height());
    }
    return rects;
}

}  // namespace vantorel::console::geometry
