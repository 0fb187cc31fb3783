#pragma once

#include <QWidget>

class QTimer;

namespace vantorel::console {

// A small turning arc that says "working"; it turns only while shown.
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* _timer;
    int _angle = 0;
};

}  // namespace vantorel::console
