#pragma once

#include <QWidget>

#include <optional>

class QTimer;

namespace vantorel::console {

// A 10-pixel progress bar: a value from 0 to 1, or running indeterminate when it has none.
class CueProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit CueProgressBar(QWidget* parent = nullptr);
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return _value; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();
    std::optional<double> _value = 0.0;
    QTimer* _animation;
    int _phase = 0;
};

}  // namespace vantorel::console
