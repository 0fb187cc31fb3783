#pragma once

#include <QColor>
#include <QFrame>

namespace vantorel::console {

// A rounded panel with a fill and a black border, painted by itself so that no style sheet
// cascades into what it holds.
class AdminPanel : public QFrame {
    Q_OBJECT
public:
    AdminPanel(const QColor& fill, int border, int radius, QWidget* parent = nullptr);
    QColor fill() const { return _fill; }
    int border() const { return _border; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _fill;
    int _border;
    int _radius;
};

}  // namespace vantorel::console
