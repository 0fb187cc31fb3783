#pragma once

#include <QColor>
#include <QSlider>

namespace vantorel::console {

// How a fader's track and thumb look.
struct FaderLook {
    QColor activeTrack;    // from the bottom up to the thumb
    QColor inactiveTrack;  // above the thumb
    double trackThickness = 6;
    double thumbRadius = 12;
};

// A vertical slider from 0 at the bottom to `steps` at the top, drawn as a track and a round
// thumb. Values set from outside never count as operator changes: `operatorChanged` fires only
// for the operator's own moves, and an outside value never pulls the thumb from under a finger.
class VerticalFader : public QSlider {
    Q_OBJECT
public:
    VerticalFader(int steps, const FaderLook& look, QWidget* parent = nullptr);

    const FaderLook& look() const { return _look; }
    // The position as a level 0..1.
    double level() const;
    // Shows `level` (clamped to 0..1) unless the operator holds the thumb.
    void showLevel(double level);
    // Without a level from the device there is no position to show: only the bare track is drawn.
    void setLevelKnown(bool known);
    bool levelKnown() const { return _known; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void operatorChanged(double level);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The thumb follows the finger in this widget's own geometry, not the style's groove.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int valueAt(double y) const;

    FaderLook _look;
    bool _external = false;
    bool _known = true;
};

}  // namespace vantorel::console
