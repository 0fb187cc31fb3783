/*
 * Keeps a row of equally wide tabs in step with a list of labels and reports presses by index and
 * label. A press only calls onTabPressed; the highlight follows the index given to setTabs.
 */
#include "console/screens/navigation_bar.h"

#include "console/screens/navigation_tab.h"
#include "console/screens/text_line.h"

#include <cmath>

namespace vantorel::console {

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("navigation"));
}

void NavigationBar::setTabs(const QStringList& labels, int selected)
{
    if (labels != _labels) {
        _labels = labels;
        retireWidgets(_tabs);
        for (int i = 0; i < labels.size(); ++i) {
            auto* tab = new NavigationTab(labels[i], this);
            tab->setObjectName(QStringLiteral("navigationTab"));
            connect(tab, &QAbstractButton::clicked, this, [this, i] {
                // The index is fixed when the tab is built, so it is checked against the current
                // list before a label is read.
                if (onTabPressed && i < _labels.size())
                    onTabPressed(i, _labels[i]);
            });
            tab->show();
            _tabs << tab;
        }
        place();
    }
    for (int i = 0; i < _tabs.size(); ++i)
        _tabs[i]->setSelected(i == selected);
}

void NavigationBar::setTabHeight(double height)
{
    if (height == _tabHeight)
        return;
    _tabHeight = height;
    place();
}

void NavigationBar::resizeEvent(QResizeEvent*) { place(); }

void NavigationBar::place()
{
    const int n = int(_tabs.size());
    if (n == 0)
        return;
    constexpr double gap = 3;
    const double tabW = (width() - (n - 1) * gap) / n;
    const int h = int(std::lround(std::min<double>(_tabHeight, height())));
    const int top = (height() - h) / 2;
    for (int i = 0; i < n; ++i) {
        // Both edges are rounded from exact positions so errors do not add up: three tabs in 200
        // pixels get widths 65, 64 and 65, and the last ends at 200.
        const int left = int(std::lround(i * (tabW + gap)));
        const int right = int(std::lround(i * (tabW + gap) + tabW));
        _tabs[i]->setGeometry(left, top, std::max(0, right - left), h);
    }
}

}  // namespace vantorel::console
