/*
 * Shows a widget through a graphics scene so that it can be shrunk as a whole. A resize calls
 * fit() directly and a layout request from the content queues it; fit() lays the content out at
 * the view's width and then scales the view if the result is too tall.
 */
#include "console/admin/scaled_to_fit.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLayout>
#include <QTimer>

#include <algorithm>

namespace vantorel::console {

ScaledToFit::ScaledToFit(QWidget* content, QWidget* parent)
    : QGraphicsView(parent)
    , _content(content)
{
    setObjectName(QStringLiteral("scaledToFit"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    // The screen's own fill shows through.
    setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    content->setAttribute(Qt::WA_TranslucentBackground);
    _proxy = scene->addWidget(content);
    content->installEventFilter(this);
}

void ScaledToFit::fit()
{
    // Laying out and resizing below can lead back here, so a nested call returns at once.
    if (_fitting)
        return;
    _fitting = true;
    const int w = std::max(1, viewport()->width());
    const int h = std::max(1, viewport()->height());
    if (QLayout* layout = _content->layout())
        layout->activate();
    const int natural = _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
    const int contentHeight = std::max(natural, _content->minimumSizeHint().height());
    // With content size and view height unchanged there is nothing to redo, which also stops
    // layout requests from repeating the work endlessly.
    if (QSize(w, contentHeight) == _laidOut && h == _viewHeight) {
        _fitting = false;
        return;
    }
    _laidOut = QSize(w, contentHeight);
    _viewHeight = h;
    _proxy->setMinimumSize(0, 0);
    _proxy->setMaximumSize(QSizeF(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    _proxy->resize(w, contentHeight);
    // Content 1000 high in a view 800 high gives 0.8; the width shrinks too, and the view's
    // alignment centres it.
    _scale = contentHeight > h ? double(h) / contentHeight : 1.0;
    resetTransform();
    scale(_scale, _scale);
    scene()->setSceneRect(0, 0, w, contentHeight);
    _fitting = false;
}

void ScaledToFit::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    fit();
}

bool ScaledToFit::eventFilter(QObject* watched, QEvent* event)
{
    // The content's layout asks for a new geometry when strips come or go.
    if (watched == _content && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, &ScaledToFit::fit);
    // The event is only observed, so the content still handles it.
    return QGraphicsView::eventFilter(watched, event);
}

}  // namespace vantorel::console
