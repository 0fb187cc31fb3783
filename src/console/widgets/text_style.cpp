#include "console/widgets/text_style.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace vantorel::console {

namespace {
double screenDpi()
{
    if (auto* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

double linearChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
}  // namespace

QFont pixelFont(const QString& family, double px, int weight)
{
    QFont f(family);
    // Point sizes accept fractions where pixel sizes do not; convert through the screen's DPI,
    // which is what fonts without a paint device are measured and drawn with.
    f.setPointSizeF(std::max(0.1, px) * 72.0 / screenDpi());
    f.setWeight(QFont::Weight(weight));
    // Unhinted advances scale linearly with the size, which the fitting searches rely on.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont TextStyle::font() const
{
    QFont f = pixelFont(family, size, weight);
    if (letterSpacing != 0.0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

double relativeLuminance(const QColor& color)
{
    const QColor c = color.toRgb();
    return 0.2126 * linearChannel(c.redF()) + 0.7152 * linearChannel(c.greenF()) + 0.0722 * linearChannel(c.blueF());
}

QColor contrastingForeground(const QColor& fill, double threshold)
{
    return relativeLuminance(fill) > threshold ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace vantorel::console
