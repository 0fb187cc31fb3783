#pragma once

#include "console/screens/navigation_tab.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace vantorel::console {

class NavigationTab;

// The navigation band: one tab per enabled page, sharing the width.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);
    // Rebuilds the tabs only when the labels changed.
    void setTabs(const QStringList& labels, int selected);
    void setTabHeight(double height);
    QList<NavigationTab*> tabs() const { return _tabs; }
    std::function<void(int, QString)> onTabPressed;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QStringList _labels;
    QList<NavigationTab*> _tabs;
    double _tabHeight = 42;
};

}  // namespace vantorel::console
