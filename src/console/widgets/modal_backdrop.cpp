#include "console/widgets/modal_backdrop.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace vantorel::console {

// One application-wide filter: a dialog gets its backdrop however and wherever it is built,
// so no dialog can forget it.
class ModalDialogWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !(dialog->isModal() || dialog->windowType() == Qt::Popup))
            return false;
        QWidget* parent = dialog->parentWidget();
        QWidget* window = parent ? parent->window() : nullptr;
        if (!window || window == dialog || ModalBackdrop::over(window))
            return false;
        auto* backdrop = new ModalBackdrop(window, dialog);
        backdrop->show();
        backdrop->raise();
        return false;
    }
};

void ModalBackdrop::coverBehindModalDialogs()
{
    static QPointer<ModalDialogWatcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new ModalDialogWatcher(qApp);
    qApp->installEventFilter(watcher);
}

ModalBackdrop* ModalBackdrop::over(const QWidget* window)
{
    if (!window)
        return nullptr;
    for (auto* b : window->findChildren<ModalBackdrop*>(Qt::FindDirectChildrenOnly))
        if (b->_dialog && b->_dialog->isVisible())
            return b;
    return nullptr;
}

ModalBackdrop::ModalBackdrop(QWidget* window, QWidget* dialog)
    : QWidget(window)
    , _dialog(dialog)
{
    setObjectName(QStringLiteral("modalBackdrop"));
    // Never a focus target: a press on the sheet leaves the dialog's field focused.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);
    dialog->installEventFilter(this);
}

bool ModalBackdrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _dialog) {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Destroy) {
            hide();
            deleteLater();
        }
    } else if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            setGeometry(parentWidget()->rect());
        } else if (event->type() == QEvent::ChildAdded) {
            // A page pushed over the console while the dialog is up stays beneath the sheet.
            QTimer::singleShot(0, this, [this] {
                if (isVisible())
                    raise();
            });
        } else if (event->type() == QEvent::WindowActivate && _dialog && _dialog->isVisible() && _dialog->isWindow()
                   && _dialog->windowType() != Qt::Popup) {
            // A click on the console gave it the keyboard: what is typed next belongs to the
            // dialog's field, so the dialog takes it back (and keeps its own focused field).
            QPointer<QWidget> dialog = _dialog;
            QTimer::singleShot(0, this, [dialog] {
                if (dialog && dialog->isVisible()) {
                    dialog->raise();
                    dialog->activateWindow();
                }
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ModalBackdrop::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kDim);
}

void ModalBackdrop::mousePressEvent(QMouseEvent* event)
{
    // Taken here, so nothing beneath is pressed.
    event->accept();
}

}  // namespace vantorel::console
