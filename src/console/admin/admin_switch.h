#pragma once

#include <QAbstractButton>

namespace vantorel::console {

// An on/off switch: a rounded track with a round thumb, green while on.
class AdminSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit AdminSwitch(const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {60, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vantorel::console
