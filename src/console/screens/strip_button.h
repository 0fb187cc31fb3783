#pragma once

#include <QAbstractButton>
#include <QColor>

class QPainter;

namespace vantorel::console {

// The coloured buttons of the Sound page's strips (mute, unmute): a rounded fill, an optional
// speaker icon and a bold label. Painted by hand, so the label is never read as a shortcut.
class StripButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Icon { None, Speaker, SpeakerOff, Pencil, Close, Link };

    explicit StripButton(QWidget* parent = nullptr);

    // Each setter repaints only when the value changed.
    void setLook(const QString& label, const QColor& fill, const QColor& textColor, Icon icon = Icon::None);
    QColor fillColor() const { return _fill; }
    QColor textColor() const { return _textColor; }
    Icon icon() const { return _icon; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _fill;
    QColor _textColor;
    Icon _icon = Icon::None;
};

// The strip icons, for widgets that draw one beside their own text.
void paintStripIcon(QPainter& painter, StripButton::Icon icon, const QRectF& box, const QColor& color);

}  // namespace vantorel::console
