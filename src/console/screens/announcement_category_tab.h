/*
 * Declares a button that works out its colour, border and preferred size from its text and two
 * switches, storing none of the results.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace vantorel::console {

// A category tab of the Announcements page.
class AnnouncementCategoryTab : public QAbstractButton {
    Q_OBJECT
public:
    AnnouncementCategoryTab(const QString& name, QWidget* parent = nullptr);
    void setCurrent(bool current);
    void setCompact(bool compact);
    bool isCurrent() const { return _current; }
    QColor fill() const;
    // Drawn inside the widget, so going from 1 to 3 does not resize the tab.
    int borderWidth() const { return _current ? 3 : 1; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _current = false;
    bool _compact = false;
};

}  // namespace vantorel::console
