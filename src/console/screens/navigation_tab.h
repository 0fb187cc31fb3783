/*
 * Declares a custom-painted tab button that holds a selected flag set by its owner, from which the
 * border width and the label's available space follow.
 */
#pragma once

#include <QAbstractButton>

namespace vantorel::console {

// One tab of the page navigation.
class NavigationTab : public QAbstractButton {
    Q_OBJECT
public:
    explicit NavigationTab(const QString& label, QWidget* parent = nullptr);
    void setSelected(bool selected);
    void setLabel(const QString& label);
    bool isSelected() const { return _selected; }
    int borderWidth() const { return _selected ? 4 : 1; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _selected = false;
};

}  // namespace vantorel::console
