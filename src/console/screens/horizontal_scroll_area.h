#pragma once

#include <QScrollArea>

namespace vantorel::console {

// A row of tabs that scrolls sideways when it is wider than the page: a thin scrollbar appears
// only then, and a plain mouse wheel scrolls it, since the row has nothing to scroll vertically.
class HorizontalScrollArea : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kScrollBarHeight = 6;
    explicit HorizontalScrollArea(QWidget* parent = nullptr);
    // The row widget the tabs live in.
    QWidget* row() const { return widget(); }
    // Height left for the tabs once a row of `rowWidth` pixels is placed in the current width.
    int rowHeightFor(int rowWidth) const;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace vantorel::console
