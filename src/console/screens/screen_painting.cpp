/*
 * Small stateless helpers for painting text and boxes and for reading display text out of a cue
 * record.
 */
#include "console/screens/screen_painting.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantorel::console {

TextStyle whiteText(double size, int weight)
{
    TextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = QColor(Qt::white);
    return s;
}

void fillRoundedRect(QPainter& p, const QRectF& r, double radius, const QColor& fill)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, fill);
}

QRect snappedRect(const QRectF& r)
{
    // Edges are rounded rather than the width: spans 0 to 10.5 and 10.5 to 21 become 0 to 11 and
    // 11 to 21, where rounding each width would make them overlap.
    const int left = int(std::lround(r.left()));
    const int top = int(std::lround(r.top()));
    return QRect(left, top, int(std::lround(r.right())) - left, int(std::lround(r.bottom())) - top);
}

QString cueField(const Json& cue, const char* key)
{
    // Checked before the lookup, which needs an object holding the key.
    if (!cue.is_object() || !cue.contains(key))
        return {};
    return configuration::jsonText(cue[key]).trimmed();
}

QString cueTitle(const Json& cue)
{
    const QString number = cueField(cue, "number");
    const QString name = cueField(cue, "name");
    return number.isEmpty() ? name : number + QStringLiteral("  •  ") + name;
}

}  // namespace vantorel::console
