#pragma once

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace vantorel::console::geometry {

// The Sound page's sizes for a page of `width` × `height`; pure, so every clamp is tested
// without widgets.
struct SoundPageMetrics {
    double horizontalMargin = 0;  // p
    double verticalMargin = 0;
    double titleSize = 0;
    double subtitleSize = 0;
    double spacing = 0;  // between strips, in both directions
    QSizeF strip;
};
SoundPageMetrics soundPageMetrics(double width, double height);

// `count` boxes of `box` size in rows that wrap at `areaWidth`, each row centred, rows
// `spacing` apart from the top.
std::vector<QRectF> centredFlow(int count, const QSizeF& box, double spacing, double areaWidth);

}  // namespace vantorel::console::geometry
