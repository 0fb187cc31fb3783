#pragma once

#include "console/widgets/text_style.h"

#include <QWidget>

class QPainter;

namespace vantorel::console {

// Text with a contrasting outline, so it stays legible on any fill colour. The outline is a
// stroke copy of the glyphs painted beneath them; it is pure decoration, so assistive technology
// sees the text exactly once (as this widget's accessible name).
//
// Lines are separated by "\n" and never wrap. With scale-down fitting the whole block shrinks
// uniformly (never grows) until it fits the widget; otherwise it is clipped at the edges.
class OutlinedText : public QWidget {
    Q_OBJECT
public:
    enum class Fit { None, ScaleDown };
    static constexpr double kDefaultOutlineWidth = 2.3;

    explicit OutlinedText(QWidget* parent = nullptr);
    OutlinedText(const QString& text, const TextStyle& style, Qt::Alignment alignment = Qt::AlignCenter,
                 Fit fit = Fit::None, QWidget* parent = nullptr);

    // Each setter repaints only when the value changed.
    void setText(const QString& text);
    void setStyle(const TextStyle& style);
    void setTextAlignment(Qt::Alignment alignment);
    void setFit(Fit fit);
    void setOutlineWidth(double width);

    QString text() const { return _text; }
    const TextStyle& style() const { return _style; }
    Qt::Alignment textAlignment() const { return _alignment; }
    double outlineWidth() const { return _outlineWidth; }

    // The fill colour: the style's colour, black when it sets none.
    QColor fillColor() const;
    // Black behind light text, white behind dark text.
    QColor outlineColor() const;
    // The text block's size at scale 1.
    QSizeF naturalSize() const;
    // The scale the text is drawn at in the current geometry (1 unless fitting shrinks it).
    double drawScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed(bool geometry);

    QString _text;
    TextStyle _style;
    Qt::Alignment _alignment = Qt::AlignCenter;
    Fit _fit = Fit::None;
    double _outlineWidth = kDefaultOutlineWidth;
};

// One block of lines laid out on single lines: the measurements the outlined text and the
// label fitting share.
struct TextBlockMetrics {
    QList<double> lineWidths;
    double lineHeight = 0;
    double ascent = 0;  // baseline offset within a line
    double width() const;
    double height() const { return lineHeight * lineWidths.size(); }
};
TextBlockMetrics measureTextBlock(const QStringList& lines, const TextStyle& style);

// Paints `text` as an outlined text block inside `area`, the way OutlinedText does; for widgets
// that draw their own outlined label (buttons keep one accessible name that way).
void paintOutlinedText(QPainter& painter, const QRectF& area, const QString& text, const TextStyle& style,
                       Qt::Alignment alignment, OutlinedText::Fit fit,
                       double outlineWidth = OutlinedText::kDefaultOutlineWidth);
// The colours the outlined text uses for a style.
QColor outlinedFillColor(const TextStyle& style);
QColor outlinedOutlineColor(const QColor& fill);
// The scale-down factor that fits a block of `natural` size into `area` (at most 1).
double scaleDownFactor(const QSizeF& natural, const QSizeF& area);

}  // namespace vantorel::console
