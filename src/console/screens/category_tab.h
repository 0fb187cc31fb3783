/*
 * Declares a checkable-looking tab that leaves its sizes to the caller and derives its colours
 * from the selected flag on request. Selection is set from outside; a click alone does not change
 * it.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace vantorel::console {

// A tab of the category bar.
class CategoryTab : public QAbstractButton {
    Q_OBJECT
public:
    CategoryTab(const QString& name, QWidget* parent = nullptr);
    // Lengths are in widget pixels. The insets lie between border and label, on both sides.
    struct Metrics {
        double labelSize = 14;
        double maxLabelWidth = 120;
        double borderWidth = 1;
        double horizontalInset = 10;
        double verticalInset = 5;
        // Compares every field, so setMetrics() can skip an unchanged set.
        bool operator==(const Metrics&) const = default;
    };
    void setMetrics(const Metrics& metrics);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    const Metrics& metrics() const { return _metrics; }
    QColor fill() const;
    QColor labelColor() const;
    QColor borderColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Metrics _metrics;
    bool _selected = false;
};

}  // namespace vantorel::console
