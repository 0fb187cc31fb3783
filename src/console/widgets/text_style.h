#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace vantorel::console {

// A text style in logical pixels. Screens size their text from the window, often at fractional
// sizes, so sizes are kept as doubles and turned into a QFont only when drawing or measuring.
struct TextStyle {
    QString family = QStringLiteral("Arial");
    double size = 14.0;
    int weight = 400;
    std::optional<QColor> color;
    double letterSpacing = 0.0;
    // Line height as a factor of the size; none keeps the font's natural line height.
    std::optional<double> height;

    QFont font() const;
    bool operator==(const TextStyle&) const = default;
};

// A font whose glyphs are `px` logical pixels tall on the application's screens.
QFont pixelFont(const QString& family, double px, int weight = 400);

// Relative luminance of a colour (sRGB, 0 … 1).
double relativeLuminance(const QColor& color);

// Black on light fills, white on dark ones; `threshold` is where light begins.
QColor contrastingForeground(const QColor& fill, double threshold);

}  // namespace vantorel::console
