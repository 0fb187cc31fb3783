#pragma once

#include <QCheckBox>

namespace vantorel::console {

// A check box drawn for the grey administration panels: a ticked box is green with a black
// tick, an unticked one a white outline; the caption is white.
class AdminCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit AdminCheckBox(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace vantorel::console
