#pragma once

#include "console/widgets/text_style.h"

#include <QWidget>

namespace vantorel::console {

// Text wrapped at word gaps onto at most `maxLines` lines, the last one cut with an ellipsis
// when the rest does not fit. Painted by hand, so an "&" in a label from the show stays an "&"
// and never becomes a keyboard shortcut.
class ElidedTextBlock : public QWidget {
    Q_OBJECT
public:
    ElidedTextBlock(const TextStyle& style, int maxLines, QWidget* parent = nullptr);

    // Each setter repaints only when the value changed.
    void setText(const QString& text);
    void setStyle(const TextStyle& style);
    QString text() const { return _text; }
    const TextStyle& style() const { return _style; }
    int maxLines() const { return _maxLines; }

    // The lines as drawn at `width`.
    QStringList linesFor(double width) const;
    QStringList shownLines() const { return linesFor(width()); }
    // Height of `maxLines` lines, what a layout reserves.
    int reservedHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    TextStyle _style;
    int _maxLines;
};

}  // namespace vantorel::console
