#pragma once

#include "console/widgets/text_style.h"

#include <QTextLayout>
#include <QWidget>

#include <optional>

class QPainter;

namespace vantorel::console {

// Takes a widget off the screen at once and deletes it on the next event-loop turn: a redraw
// may run inside the press handler of the very button it removes.
void retireWidget(QWidget* widget);
template <typename List> void retireWidgets(List& widgets)
{
    for (auto* w : widgets)
        retireWidget(w);
    widgets.clear();
}

// One line of plain text that is cut with an ellipsis when it does not fit. Repaints only when
// its text or style changed, and asks its layout for room only when its size changed: a clock
// that ticks from 01:14 to 01:15 is shaped once, painted from that shaping and laid out not at
// all.
class TextLine : public QWidget {
    Q_OBJECT
public:
    explicit TextLine(const TextStyle& style, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                      QWidget* parent = nullptr);
    void setText(const QString& text);
    void setStyle(const TextStyle& style);
    // For a line that sits on a solid fill: it paints the fill beneath its text itself, so a
    // changed text repaints this line alone and not everything behind it.
    void setBackground(const QColor& fill);
    QString text() const { return _text; }
    const TextStyle& style() const { return _style; }
    // The text as drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void measure();
    void drawLayout(QPainter& p) const;
    // The style's font, the resolution it is made for and how far its glyphs may overhang.
    void takeFont();
    // The columns the kept layout's pixels can reach, or none when the paint would not draw it.
    std::optional<QRect> inkSpan() const;
    // Where a line of this advance starts across the widget, by the alignment.
    qreal layoutLeft(qreal advance) const;

    QString _text;
    TextStyle _style;
    Qt::Alignment _alignment;
    std::optional<QColor> _background;
    QFont _font;           // the style's font
    int _fontDpi = 0;      // the resolution it was made for
    qreal _inkMargin = 0;  // its largest overhang past an advance, plus antialiasing
    double _advance;       // the text's width in it
    QSize _hint;
    // The text shaped once per change and laid out as QPainter::drawText would lay it out, so a
    // repaint only draws it; none for a text that drawText would rewrite first.
    std::optional<QTextLayout> _layout;
};

}  // namespace vantorel::console
