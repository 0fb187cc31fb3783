#include "console/screens/touch_scrolling.h"

#include <QAbstractScrollArea>
#include <QScroller>
#include <QScrollerProperties>

namespace vantorel::console {

void enableTouchScrolling(QObject* target)
{
    QScroller::grabGesture(target, QScroller::TouchGesture);
    QScroller* scroller = QScroller::scroller(target);
    QScrollerProperties properties = scroller->scrollerProperties();
    // An operator's tap is a press, now; holding it back to tell it from a drag loses time.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    // A list shorter than its box does not wobble under the finger.
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    scroller->setScrollerProperties(properties);
}

void enableTouchScrolling(QAbstractScrollArea* area) { enableTouchScrolling(static_cast<QObject*>(area->viewport())); }

}  // namespace vantorel::console
