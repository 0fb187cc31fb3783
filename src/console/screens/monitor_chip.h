/*
 * Declares a custom-painted button whose owner pushes in the selected state that decides both of
 * its colours; clicks are reported through the inherited signal and leave that state alone.
 */
#pragma once

#include <QAbstractButton>

namespace vantorel::console {

// A rounded selector chip of the monitor's header.
class MonitorChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit MonitorChip(const QString& label, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QColor fill() const;
    QColor labelColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _selected = false;
};

}  // namespace vantorel::console
