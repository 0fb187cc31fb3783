#pragma once

#include <QGraphicsView>

class QGraphicsProxyWidget;

namespace vantorel::console {

// Shows one widget laid out at this view's full width and its own natural height, scaled down
// as a whole (never up) when that is taller than the view. Nothing scrolls; the widget stays
// fully interactive.
class ScaledToFit : public QGraphicsView {
    Q_OBJECT
public:
    explicit ScaledToFit(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return _content; }
    // The factor the content is drawn at (1 when it fits).
    double contentScale() const { return _scale; }
    // Lays the content out again for the current size (also done on every resize and whenever
    // the content's layout changes).
    void fit();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _content;
    QGraphicsProxyWidget* _proxy;
    double _scale = 1.0;
    bool _fitting = false;
    QSize _laidOut;
    int _viewHeight = 0;
};

}  // namespace vantorel::console
