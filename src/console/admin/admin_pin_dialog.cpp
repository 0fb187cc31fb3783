/*
 * Builds a PIN form in three variants and runs it as a coroutine, while the checking of the PIN is
 * left to a callback. The mode chosen at construction decides the title, the window type and
 * whether there is a second field. Pressing the submit button only calls the callback; the dialog
 * stays open until something accepts or rejects it. Meanwhile the setters show errors, help,
 * progress and a lock, and two flags together decide whether submitting is possible. Running the
 * form places it, opens it, waits for the result and then schedules its deletion.
 */
#include "console/admin/admin_pin_dialog.h"

#include "console/admin/admin_icons.h"
#include "console/admin/admin_style.h"
#include "console/widgets/dialog_answer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <coroutine>
#include <memory>

namespace vantorel::console {

namespace {
constexpr auto kDialogFill = "#777777";

QString titleOf(AdminPinDialog::Mode mode)
{
    switch (mode) {
    case AdminPinDialog::Mode::Create:
        return QStringLiteral("CREATE ADMIN PIN");
    case AdminPinDialog::Mode::Entry:
        return QStringLiteral("ADMINISTRATOR ACCESS");
    case AdminPinDialog::Mode::Change:
        return QStringLiteral("CHANGE ADMIN PIN");
    }
    return {};
}

// Keeps a dialog centred over its window while the window changes size or place.
class Recentring : public QObject {
public:
    // Being a child of the dialog, the filter is deleted with it, and Qt then drops it from the
    // window. That is why a plain pointer is enough for the dialog, while the window, which may go
    // first, needs a QPointer.
    Recentring(QDialog* dialog, QWidget* window)
        : QObject(dialog)
        , _dialog(dialog)
        , _window(window)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // With a 1920 by 1080 window at the origin, the centre is (959, 539). A dialog of 420 by
        // 300 has its own centre at (209, 149), so it moves to (750, 390).
        if (watched == _window && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            _dialog->move(_window->geometry().center() - _dialog->rect().center());
        // Returning false lets the event go on to the window, which still has to handle its own
        // resize.
        return false;
    }

private:
    QDialog* _dialog;
    QPointer<QWidget> _window;
};
}  // namespace

AdminPinDialog::AdminPinDialog(Mode mode, QWidget* parent)
    : QDialog(parent)
    , _mode(mode)
{
    // Create and Entry share one object name, so a lookup by name does not tell them apart; the
    // title does.
    setObjectName(mode == Mode::Change ? QStringLiteral("changeAdminPinDialog") : QStringLiteral("adminPinDialog"));
    setWindowTitle(titleOf(mode));
    if (mode == Mode::Change) {
        // A popup closes on a click beside it, which QDialog answers as CANCEL.
        setWindowFlags(Qt::Popup);
    } else {
        setModal(true);
        setWindowModality(Qt::ApplicationModal);
    }
    setMinimumWidth(420);
    setAutoFillBackground(true);
    // The submit button's colours are tied to its object name, so renaming it further down would
    // drop them. Character 8226 is the bullet shown for each typed digit.
    setStyleSheet(
        QStringLiteral("QDialog { background: %1; border: 1px solid #333333; }"
                       "QLabel { color: white; }"
                       "QLineEdit { background: #454545; color: white; border: none; border-bottom: 2px solid white;"
                       " padding: 6px 8px; lineedit-password-character: 8226; }"
                       "QPushButton { background: transparent; color: white; border: 1px solid rgba(255,255,255,150);"
                       " border-radius: 4px; padding: 8px 18px; font-weight: bold; }"
                       "QPushButton:disabled { color: rgba(255,255,255,100); }"
                       "QPushButton#submitButton { background: #2196F3; color: black; border: none; }"
                       "QPushButton#submitButton:disabled { background: #5A5A5A; color: rgba(255,255,255,110); }")
            .arg(QLatin1String(kDialogFill)));
    setFont(admin::text(14).font());

    _column = new QVBoxLayout(this);
    _column->setContentsMargins(24, 20, 24, 16);
    _column->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    if (mode != Mode::Change) {
        auto* lock = new QLabel(this);
        lock->setObjectName(QStringLiteral("pinLockIcon"));
        lock->setPixmap(adminPixmap(AdminIcon::Lock, QColor::fromRgba(0xFFFFFF00), 45));
        titleRow->addWidget(lock);
    }
    auto* title = new QLabel(titleOf(mode), this);
    title->setObjectName(QStringLiteral("pinDialogTitle"));
    title->setFont(admin::text(20, 700).font());
    titleRow->addWidget(title, 1);
    _column->addLayout(titleRow);

    _pin = addField(mode == Mode::Change ? QStringLiteral("New PIN") : QStringLiteral("Administrator PIN"),
                    QStringLiteral("pinField"));
    // Entry mode has no second field, and confirmation() then returns an empty string.
    if (mode != Mode::Entry)
        _confirm = addField(QStringLiteral("Confirm PIN"), QStringLiteral("confirmField"));

    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("pinError"));
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;")
                              .arg(mode == Mode::Change ? QStringLiteral("#F44336") : QStringLiteral("#FF5252")));
    // A hidden label takes no room in the layout, so the form stays compact until there is a
    // message.
    _error->hide();
    _column->addWidget(_error);

    _help = new QLabel(this);
    _help->setObjectName(QStringLiteral("pinHelp"));
    _help->setWordWrap(true);
    // Lets the help text be selected with the mouse and copied.
    _help->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _help->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200); font-size: 12px;"));
    _help->hide();
    _column->addWidget(_help);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    _cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise. Without this, moving the
    // focus to CANCEL would make it the button that Enter presses, in place of the submit button.
    _cancel->setAutoDefault(false);
    _submit = new QPushButton(mode == Mode::Change ? QStringLiteral("SAVE PIN") : QStringLiteral("ENTER"), this);
    _submit->setObjectName(QStringLiteral("submitButton"));
    _submit->setDefault(true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_submit);
    _column->addLayout(buttons);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_submit, &QPushButton::clicked, this, [this] {
        // Without a callback a press does nothing and the form stays open.
        if (onSubmit && _submit->isEnabled())
            onSubmit();
    });
}

// Appends the caption and the field to the end of the column, so the order of the calls is the
// order on screen, and _column must already exist. The caption's object name is the field's with
// Label added.
QLineEdit* AdminPinDialog::addField(const QString& label, const QString& objectName)
{
    auto* caption = new QLabel(label, this);
    caption->setObjectName(objectName + QStringLiteral("Label"));
    _column->addWidget(caption);
    auto* field = new QLineEdit(this);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setEchoMode(QLineEdit::Password);
    field->setMaxLength(kMaxLength);
    // Asks for the numeric keyboard; what is typed is still checked, so letters get the format message.
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    _column->addWidget(field);
    return field;
}

QString AdminPinDialog::pin() const { return _pin->text(); }

QString AdminPinDialog::confirmation() const { return _confirm ? _confirm->text() : QString(); }

QString AdminPinDialog::error() const
{
    return _error->isVisible() || !_error->text().isEmpty() ? _error->text() : QString();
}

// An empty text clears and hides the message. The dialog is resized either way, since showing or
// hiding a line changes the height it needs.
void AdminPinDialog::setError(const QString& text)
{
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
    adjustSize();
}

void AdminPinDialog::setSubmitting(bool submitting)
{
    _submitting = submitting;
    // Both flags are consulted here and in setLocked, so the order of the two calls does not
    // matter: a check that ends while the form is locked leaves the button disabled.
    _submit->setEnabled(!submitting && !_locked);
    const QString idle = _mode == Mode::Change ? QStringLiteral("SAVE PIN") : QStringLiteral("ENTER");
    const QString busy = _mode == Mode::Entry ? QStringLiteral("CHECKING\u2026") : QStringLiteral("SAVING\u2026");
    _submit->setText(submitting ? busy : idle);
}

// A disabled field cannot keep the keyboard, so locking hands the focus to CANCEL. Unlocking
// enables the field again but does not move the focus back.
void AdminPinDialog::setLocked(bool locked)
{
    _locked = locked;
    _pin->setEnabled(!locked);
    _submit->setEnabled(!locked && !_submitting);
    if (locked)
        _cancel->setFocus();
}

void AdminPinDialog::setHelp(const QString& text)
{
    _help->setText(text);
    _help->setVisible(!text.isEmpty());
    adjustSize();
}

QString AdminPinDialog::help() const { return _help->text(); }

// The pointer must not be null, and the caller should not rely on the dialog afterwards, as it is
// scheduled for deletion here. The result is true for Accepted alone; any other code counts as
// cancelled.
QCoro::Task<bool> AdminPinDialog::run(AdminPinDialog* raw)
{
    QPointer<AdminPinDialog> dialog(raw);
    // Has to come before the centring below, which works from the dialog's final size.
    dialog->adjustSize();
    // Centred over the console; with no window manager (a kiosk X server) nobody else places it.
    QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (over) {
        dialog->move(over->geometry().center() - dialog->rect().center());
        // The window may still be on its way to full screen when the logo is tapped.
        over->installEventFilter(new Recentring(dialog, over));
    }
    // Unlike exec(), this returns at once and starts no nested event loop; the wait happens at
    // co_await.
    dialog->open();
    // The lock may have been set before the form was run; its PIN field is then disabled and could
    // not take the focus.
    if (dialog->_locked)
        dialog->_cancel->setFocus();
    else
        dialog->_pin->setFocus();
    DialogAnswer answer{dialog.data()};
    const int code = co_await answer;
    // The dialog may have been destroyed during the wait, for instance with its parent, so the
    // guarded pointer is tested again before use.
    if (dialog)
        dialog->deleteLater();
    co_return code == QDialog::Accepted;
}

}  // namespace vantorel::console
