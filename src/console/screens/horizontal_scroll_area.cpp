#include "console/screens/horizontal_scroll_area.h"

#include "console/screens/touch_scrolling.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace vantorel::console {

HorizontalScrollArea::HorizontalScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    setStyleSheet(
        QStringLiteral(
            "QScrollArea { background: transparent; }"
            "QScrollBar:horizontal { background: rgba(0, 0, 0, 60); height: %1px; margin: 0; border-radius: 3px; }"
            "QScrollBar::handle:horizontal { background: rgba(255, 255, 255, 140); min-width: 24px; border-radius: "
            "3px; }"
            "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
            "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
            .arg(kScrollBarHeight));
    viewport()->setAutoFillBackground(false);
    auto* row = new QWidget;
    setWidget(row);
    // The scroll area paints the widget it is given; the tabs sit on the page's own grey.
    row->setAutoFillBackground(false);
    // An operator control: the keyboard never lands here (a stray Space must not press a tab).
    setFocusPolicy(Qt::NoFocus);
    enableTouchScrolling(this);
}

int HorizontalScrollArea::rowHeightFor(int rowWidth) const
{
    return rowWidth > width() ? std::max(0, height() - kScrollBarHeight) : height();
}

void HorizontalScrollArea::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - step * bar->singleStep() / 40);
    event->accept();
}

}  // namespace vantorel::console
