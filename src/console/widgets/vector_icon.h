#pragma once

#include <QColor>
#include <QPixmap>

namespace vantorel::console {

// An icon drawn from an SVG path outline on a 24-unit grid, filled with `color` (its alpha
// included), `size` logical pixels square and sharp on high-density screens.
QPixmap vectorIconPixmap(const char* path, const QColor& color, int size);

}  // namespace vantorel::console
