/*
 * Lays a card over the whole window of its anchor and reports one answer through a signal. The
 * constructor builds the title, the optional text, an empty body and a button row, and the dialog
 * stays hidden until it is opened. Buttons, Escape and presses on the barrier end in the same
 * closing method, which answers once; the destructor answers -1 if nothing else did. The awaiter
 * at the end turns that signal into a value for a coroutine.
 */
#include "console/admin/admin_dialog.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_style.h"
#include "console/admin/admin_text_block.h"
#include "console/admin/editor_controls.h"
#include "console/widgets/outlined_text.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace vantorel::console {

namespace {
// An entry lasts from constructor to destructor, so a dialog not yet opened, or answered and
// waiting for deletion, is listed too.
QList<AdminDialog*>& registry()
{
    static QList<AdminDialog*> dialogs;
    return dialogs;
}
}  // namespace

AdminDialog::AdminDialog(QWidget* anchor, const QString& title, const QString& text)
    : QWidget(anchor ? anchor->window() : nullptr)
    , _card(admin::panel(QColor::fromRgba(0xFF666666), 2, 12, this))
    , _titleText(title)
{
    setObjectName(QStringLiteral("adminDialog"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Tab reaches it (Escape needs a focus to come to), a click on the barrier never does: a
    // press beside a form must leave the focus in the field being typed into.
    setFocusPolicy(Qt::TabFocus);
    registry() << this;
    auto* v = new QVBoxLayout(_card);
    v->setContentsMargins(24, 20, 24, 18);
    v->setSpacing(14);
    auto* heading = new OutlinedText(title, admin::text(20, 700), Qt::AlignLeft | Qt::AlignVCenter,
                                     OutlinedText::Fit::ScaleDown, _card);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setMinimumHeight(int(20 * admin::kTextScale * 1.3));
    v->addWidget(heading);
    if (!text.isEmpty()) {
        auto* note = admin::paragraph(text, 14, _card);
        note->setObjectName(QStringLiteral("dialogText"));
        v->addWidget(note);
    }
    _body = new QVBoxLayout;
    _body->setSpacing(12);
    v->addLayout(_body);
    _buttons = new QHBoxLayout;
    _buttons->addStretch(1);
    v->addLayout(_buttons);
    // A child without a layout does not follow its parent's size, so the window's resize events
    // are watched to keep the barrier covering it.
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    // An explicit hide keeps the dialog from appearing together with its window before open() is
    // called.
    hide();
}

// A dialog destroyed unanswered, for example along with its window, still sends -1. This has to
// happen here: when QObject::destroyed fires, the AdminDialog part is already gone.
AdminDialog::~AdminDialog()
{
    registry().removeAll(this);
    if (!_answered) {
        _answered = true;
        emit finished(-1);
    }
}

QList<AdminDialog*> AdminDialog::openDialogs() { return registry(); }

AdminButton* AdminDialog::addButton(const QString& caption, int result, bool primary)
{
    AdminButton* button = admin::compactButton(caption, 44, _card);
    if (primary)
        button->setFill(admin::kSelectedTabFill);
    button->setObjectName(QStringLiteral("dialogButton"));
    // INT_MIN marks a button that does not close the dialog; the caller connects its own handler
    // to the returned button.
    if (result != INT_MIN)
        connect(button, &QAbstractButton::clicked, this, [this, result] { done(result); });
    _buttons->addWidget(button);
    return button;
}

void AdminDialog::open()
{
    place();
    show();
    raise();
    setFocus();
}

// The flag is set before the signal goes out, so a nested or second call does nothing and the
// destructor stays silent. Deletion is deferred because the call may come from the click of a
// button inside this very dialog.
void AdminDialog::done(int result)
{
    if (_answered)
        return;
    _answered = true;
    hide();
    emit finished(result);
    deleteLater();
}

void AdminDialog::place()
{
    if (QWidget* p = parentWidget())
        setGeometry(p->rect());
    const int w = std::min(width() - 40, int(620 * admin::kTextScale * 0.8));
    _card->setFixedWidth(std::max(200, w));
    _card->adjustSize();
    // Wrapped text makes the height depend on the width, so the width is fixed first. A layout
    // without such a dependency returns -1, and the size hint is used. In a window 600 high, a
    // card of 300 sits at 150; one of 590 would sit at 5 and is moved to 10.
    const int h = _card->heightForWidth(_card->width()) > 0 ? _card->heightForWidth(_card->width())
                                                            : _card->sizeHint().height();
    _card->setGeometry((width() - _card->width()) / 2, std::max(10, (height() - h) / 2), _card->width(), h);
}

bool AdminDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

// The mask also matches StrongFocus and WheelFocus, which contain the ClickFocus bit; plain labels
// and widgets reached by Tab alone do not count.
bool AdminDialog::isForm() const
{
    // Anything but a button that takes the keyboard is a field being filled in.
    for (QWidget* w : _card->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::ClickFocus) && !qobject_cast<QAbstractButton*>(w))
            return true;
    return false;
}

void AdminDialog::mousePressEvent(QMouseEvent* event)
{
    // A question closes on a press beside it, like CANCEL; a form keeps what has been typed.
    event->accept();
    if (!_card->geometry().contains(event->position().toPoint()) && !isForm())
        done(-1);
}

void AdminDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        done(-1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void AdminDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

// Both signals normally arrive, first finished and then destroyed, and resuming a handle twice is
// undefined, so the shared flag lets only the first through. The resume is queued so that the
// coroutine does not run inside the dialog's own signal or destructor.
void AdminDialogAnswer::await_suspend(std::coroutine_handle<> handle)
{
    auto resumed = std::make_shared<bool>(false);
    auto resume = [handle, resumed] {
        if (*resumed)
            return;
        *resumed = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    };
    QObject::connect(dialog.data(), &AdminDialog::finished, QCoreApplication::instance(),
                     [r = result, resume](int code) {
                         *r = code;
                         resume();
                     });
    // Needed when the answer was given before this wait began: finished does not come again, and
    // the deletion resumes the coroutine with the preset -1.
    QObject::connect(dialog.data(), &QObject::destroyed, QCoreApplication::instance(), resume);
}

}  // namespace vantorel::console
