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
    const int left = int(std::lround(r.left()));
    const int top = int(std::lround(r.top()));
    return QRect(left, top, int(std::lround(r.right())) - left, int(std::lround(r.bottom())) - top);
}

QString cueField(const Json& cue, const char* key)
{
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

bool sameRecord(const Json& a, const Json& b)
{
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !sameRecord(i.value(), j.value()))
                return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!sameRecord(a[k], b[k]))
                return false;
        return true;
    }
    return a == b;
}

}  // namespace vantorel::console
