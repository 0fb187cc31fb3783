#include "console/admin/admin_access.h"

#include "channels/log.h"
#include "console/admin/admin_pin.h"
#include "console/admin/admin_pin_dialog.h"
#include "console/admin/admin_screen.h"
#include "console/main/vantorel_home_state.h"

#include <QApplication>
#include <QDateTime>
#include <QGraphicsProxyWidget>
#include <QTimer>

#include <exception>

namespace vantorel::console {

namespace {
constexpr auto kFormatError = "PIN must contain 4–8 digits.";

// The console's own window: not a dialog, and not one of the widgets a scaled page draws in a
// scene (those are top-level widgets too, off screen).
bool isConsoleWindow(QWidget* w)
{
    return w && w->isVisible() && !qobject_cast<QDialog*>(w) && !w->graphicsProxyWidget()
        && !w->windowFlags().testFlag(Qt::Popup);
}

QWidget* consoleWindow()
{
    if (QWidget* active = QApplication::activeWindow(); isConsoleWindow(active))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isConsoleWindow(w))
            return w;
    return nullptr;
}

QString describeFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
}  // namespace

// The controller's two administration operations live here with the rest of the way in.
QCoro::Task<> VantorelHomeState::openAdmin() { return admin->openAdmin(); }

QCoro::Task<> VantorelHomeState::changeAdminPin() { return admin->changeAdminPin(); }

AdminAccess::AdminAccess(VantorelHomeState& home)
    : QObject(&home)
    , now([] { return QDateTime::currentMSecsSinceEpoch(); })
    , hashIterations(admin_pin::kIterations)
    , _home(home)
{
}

AdminAccess::~AdminAccess()
{
    // A screen nobody hosted (no view connected) would outlive the controller it points into.
    if (_screen && !_screen->parent())
        delete _screen.data();
}

AdminScreen* AdminAccess::adminScreen() const { return _screen; }

qint64 AdminAccess::lockMsAfter(int failures) const
{
    if (failures < kFreeAttempts)
        return 0;
    qint64 ms = lockBaseMs;
    for (int i = kFreeAttempts; i < failures && ms < lockCapMs; ++i)
        ms *= 2;
    return std::min(ms, lockCapMs);
}

qint64 AdminAccess::remainingLockMs() const
{
    const qint64 until = _home.settings().getInt(kLockedUntilKey).value_or(0);
    // A clock set back cannot stretch a refusal beyond the longest one.
    return std::clamp<qint64>(until - now(), 0, lockCapMs);
}

QString AdminAccess::lockedText(qint64 remainingMs)
{
    const qint64 seconds = (remainingMs + 999) / 1000;
    const QString left = seconds < 60
        ? QStringLiteral("%1 s").arg(seconds)
        : QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Too many incorrect PINs. Try again in %1.").arg(left);
}

void AdminAccess::recordFailure()
{
    SettingsStore& store = _home.settings();
    const int failures = int(store.getInt(kFailedAttemptsKey).value_or(0)) + 1;
    bool kept = store.setInt(kFailedAttemptsKey, failures);
    if (const qint64 lock = lockMsAfter(failures); lock > 0)
        kept = store.setInt(kLockedUntilKey, now() + lock) && kept;
    if (!kept)
        log::debug(QStringLiteral("Could not record an incorrect administrator PIN in the settings store."));
}

void AdminAccess::resetFailures()
{
    SettingsStore& store = _home.settings();
    if (store.contains(kFailedAttemptsKey))
        store.remove(kFailedAttemptsKey);
    if (store.contains(kLockedUntilKey))
        store.remove(kLockedUntilKey);
}

void AdminAccess::showLockCountdown(AdminPinDialog* dialog)
{
    dialog->setError(lockedText(remainingLockMs()));
    auto* timer = dialog->findChild<QTimer*>(QStringLiteral("lockCountdown"));
    if (!timer) {
        timer = new QTimer(dialog);
        timer->setObjectName(QStringLiteral("lockCountdown"));
        timer->setInterval(500);
        QPointer<AdminAccess> self(this);
        connect(timer, &QTimer::timeout, dialog, [self, dialog, timer] {
            if (!self)
                return;
            const qint64 left = self->remainingLockMs();
            if (left <= 0) {
                timer->stop();
                dialog->setError(QString());
            } else if (dialog->error().startsWith(QStringLiteral("Too many"))) {
                dialog->setError(lockedText(left));
            }
        });
    }
    timer->start();
}

QCoro::Task<> AdminAccess::openAdmin()
{
    QPointer<AdminAccess> guard(this);
    if (_screen)
        co_return;
    std::optional<QString> stored = co_await _home.platform.secureStore->read(admin_pin::kSecureKey);
    if (!guard || !_home.mounted())
        co_return;
    if (stored && stored->isEmpty())
        stored.reset();
    const auto mode = stored ? AdminPinDialog::Mode::Entry : AdminPinDialog::Mode::Create;
    auto* dialog = new AdminPinDialog(mode, consoleWindow());
    QPointer<AdminPinDialog> weak(dialog);
    dialog->onSubmit = [guard, weak, stored, mode] {
        if (!guard)
            return;
        if (mode == AdminPinDialog::Mode::Create)
            guard->submitNewPin(weak);
        else
            guard->submitEntry(weak, stored);
    };
    if (mode == AdminPinDialog::Mode::Entry && remainingLockMs() > 0)
        showLockCountdown(dialog);
    const bool accepted = co_await AdminPinDialog::run(dialog);
    if (!guard || !accepted || !_home.mounted())
        co_return;
    auto* screen = new AdminScreen(_home);
    _screen = screen;
    emit _home.pagePushed(screen);
}

QCoro::Task<> AdminAccess::submitEntry(QPointer<AdminPinDialog> dialog, std::optional<QString> stored)
{
    QPointer<AdminAccess> guard(this);
    try {
        if (!dialog || !stored)
            co_return;
        if (remainingLockMs() > 0) {
            showLockCountdown(dialog);
            co_return;
        }
        const QString pin = dialog->pin();
        if (!admin_pin::isValidPin(pin)) {
            dialog->setError(QString::fromUtf8(kFormatError));
            co_return;
        }
        if (!admin_pin::matches(pin, *stored)) {
            recordFailure();
            if (remainingLockMs() > 0)
                showLockCountdown(dialog);
            else
                dialog->setError(QStringLiteral("Incorrect PIN."));
            co_return;
        }
        resetFailures();
        if (admin_pin::kindOf(*stored) == admin_pin::StoredKind::Plain) {
            // An earlier version kept the PIN as text: keep only its hash from now on.
            dialog->setSubmitting(true);
            const QString hashed = admin_pin::hashPin(pin, hashIterations);
            const bool written = co_await _home.platform.secureStore->write(admin_pin::kSecureKey, hashed);
            if (!guard)
                co_return;
            if (!written)
                log::debug(QStringLiteral("Could not replace the stored administrator PIN by its hash."));
        }
        if (dialog)
            dialog->accept();
    } catch (...) {
        const QString reason = describeFailure(std::current_exception());
        log::debug(QStringLiteral("Administrator PIN check failed: ") + reason);
        if (guard && dialog) {
            dialog->setSubmitting(false);
            dialog->setError(QStringLiteral("Could not check the PIN: ") + reason);
        }
    }
}

QCoro::Task<> AdminAccess::submitNewPin(QPointer<AdminPinDialog> dialog)
{
    QPointer<AdminAccess> guard(this);
    try {
        if (!dialog)
            co_return;
        const QString pin = dialog->pin();
        if (!admin_pin::isValidPin(pin)) {
            dialog->setError(QString::fromUtf8(kFormatError));
            co_return;
        }
        if (dialog->confirmation() != pin) {
            dialog->setError(QStringLiteral("PINs do not match."));
            co_return;
        }
        dialog->setSubmitting(true);
        const QString hashed = admin_pin::hashPin(pin, hashIterations);
        const bool written = co_await _home.platform.secureStore->write(admin_pin::kSecureKey, hashed);
        if (!guard || !dialog)
            co_return;
        dialog->setSubmitting(false);
        if (!written) {
            dialog->setError(QStringLiteral("Could not save the PIN: the secure store did not accept it."));
            co_return;
        }
        resetFailures();
        dialog->accept();
    } catch (...) {
        const QString reason = describeFailure(std::current_exception());
        log::debug(QStringLiteral("Could not save the administrator PIN: ") + reason);
        if (guard && dialog) {
            dialog->setSubmitting(false);
            dialog->setError(QStringLiteral("Could not save the PIN: ") + reason);
        }
    }
}

QCoro::Task<> AdminAccess::changeAdminPin()
{
    QPointer<AdminAccess> guard(this);
    QWidget* parent = _screen ? _screen->window() : consoleWindow();
    auto* dialog = new AdminPinDialog(AdminPinDialog::Mode::Change, parent);
    QPointer<AdminPinDialog> weak(dialog);
    dialog->onSubmit = [guard, weak] {
        if (guard)
            guard->submitNewPin(weak);
    };
    const bool accepted = co_await AdminPinDialog::run(dialog);
    if (!guard || !accepted || !_home.mounted())
        co_return;
    _home.showDocumentMessage(QStringLiteral("Administrator PIN updated."));
}

}  // namespace vantorel::console
