#pragma once

class QAbstractScrollArea;
class QObject;

namespace vantorel::console {

// Lets a finger drag `area` with kinetic scrolling, as the wheel already does. Taps on the
// tabs inside reach them at once: nothing waits to see whether a drag begins.
void enableTouchScrolling(QAbstractScrollArea* area);
// The same for a widget that scrolls itself through scroll-prepare and scroll events.
void enableTouchScrolling(QObject* target);

}  // namespace vantorel::console
