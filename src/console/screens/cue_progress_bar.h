#pragma once

#include <QWidget>

#include <optional>

class QTimer;

namespace vantorel::console {

// A 10-pixel progress bar: a value from 0 to 1, or running indeterminate when it has none.
// A paused cue's bar is amber with a pause glyph at its start, so a held cue is told from a
// running one without reading its caption.
class CueProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit CueProgressBar(QWidget* parent = nullptr);
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return _value; }
    void setPaused(bool paused);
    bool isPaused() const { return _paused; }
    // The fill of the bar's value.
    QColor fillColor() const;
    // The solid fill the bar sits on: painted beneath the track by the bar itself, so a moving
    // value repaints the few pixels it moved over and nothing behind them.
    void setBackground(const QColor& fill);

    static inline const QColor kPausedFill = QColor::fromRgba(0xFFFFB300);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();
    std::optional<QColor> _background;
    std::optional<double> _value = 0.0;
    bool _paused = false;
    QTimer* _animation;
    int _phase = 0;
};

}  // namespace vantorel::console
