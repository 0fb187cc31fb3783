/*
 * Asks for, checks and replaces the administrator PIN, and opens the administration screen once a
 * PIN was accepted or created. openAdmin reads the stored value, picks the dialog's mode and waits
 * for the dialog; its submit callback starts submitEntry or submitNewPin, which accept the dialog
 * on success and so let the waiting coroutine go on. Hashing runs on a thread pool. Dialog and
 * controller can vanish while a coroutine is suspended, so they are tested again after an await.
 * The failure count and the end of a refusal live in the settings store, not in members.
 */
#include "console/admin/admin_access.h"

#include "channels/log.h"
#include "console/admin/admin_pin.h"
#include "console/admin/admin_pin_dialog.h"
#include "console/admin/admin_screen.h"
#include "console/main/controller_guard.h"
#include "console/main/vantorel_home_state.h"
#include "console/platform/run_on_pool.h"

#include <QApplication>
#include <QDateTime>
#include <QFutureWatcher>
#include <QGraphicsProxyWidget>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <exception>
#include <memory>

namespace vantorel::console {

namespace {
// The range is only spelled out here; admin_pin::isValidPin does the test, so change both
// together. The dash is not ASCII, hence QString::fromUtf8 at the places of use.
constexpr auto kFormatError = "PIN must contain 4–8 digits.";

// The console's own window: not a dialog, and not one of the widgets a scaled page draws in a
// scene (those are top-level widgets too, off screen).
bool isConsoleWindow(QWidget* w)
{
    // testFlag needs all bits of Qt::Popup, which include the Qt::Window bit, so an ordinary
    // window passes. Tool windows, tooltips and splash screens contain those bits too and are
    // ruled out with the popups.
    return w && w->isVisible() && !qobject_cast<QDialog*>(w) && !w->graphicsProxyWidget()
        && !w->windowFlags().testFlag(Qt::Popup);
}

// The active window may be a dialog or null, so the fallback takes the first top-level widget that
// qualifies. With none, the result is null and the PIN dialog gets no parent.
QWidget* consoleWindow()
{
    if (QWidget* active = QApplication::activeWindow(); isConsoleWindow(active))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isConsoleWindow(w))
            return w;
    return nullptr;
}

// The window keeps painting while a PIN is hashed.
QCoro::Task<QString> hashOffUiThread(QString pin, int iterations)
{
    // The PIN is captured by value: the job runs on a pool thread and must not refer to the
    // coroutine's own variables.
    std::function<QString()> job = [pin, iterations] { return admin_pin::hashPin(pin, iterations); };
    co_return co_await runOnPool<QString>(QThreadPool::globalInstance(), std::move(job));
}

QCoro::Task<bool> matchOffUiThread(QString pin, QString stored)
{
    std::function<bool()> job = [pin, stored] { return admin_pin::matches(pin, stored); };
    co_return co_await runOnPool<bool>(QThreadPool::globalInstance(), std::move(job));
}

QString unreadableText(const QString& reason)
{
    return QStringLiteral("The administrator PIN could not be read (%1). The administration screen stays locked.")
        .arg(reason);
}

// An exception_ptr can't be inspected directly, so it is rethrown here to reach what(). Nothing
// escapes: types not derived from std::exception end in the catch-all.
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

AdminAccess::AdminAccess(VantorelHomeState& home)
    : QObject(&home)
    , now([] { return QDateTime::currentMSecsSinceEpoch(); })
    , hashIterations(admin_pin::kIterations)
    , _controller(home)
{
    home.adminRequested.connect(this, [this] { return openAdmin(); });
    home.adminPinChangeRequested.connect(this, [this] { return changeAdminPin(); });
    connect(&home, &VantorelHomeState::showReloaded, this, [this] {
        if (_screen)
            _screen->reloadFromController();
    });
}

AdminAccess::~AdminAccess()
{
    // A screen nobody hosted (no view connected) would outlive the controller it points into.
    if (_screen && !_screen->parent())
        delete _screen.data();
}

AdminScreen* AdminAccess::adminScreen() const { return _screen; }

// With the default periods, 4 failures give 0, 5 give 30 s, 6 give 60 s, 9 give 480 s, and 10
// would give 960 s but are cut to 600 s.
qint64 AdminAccess::lockMsAfter(int failures) const
{
    if (failures < kFreeAttempts)
        return 0;
    qint64 ms = lockBaseMs;
    // Stopping at the cap also keeps the doubling from overflowing when the stored count has grown
    // large.
    for (int i = kFreeAttempts; i < failures && ms < lockCapMs; ++i)
        ms *= 2;
    return std::min(ms, lockCapMs);
}

qint64 AdminAccess::remainingLockMs() const
{
    // A missing key reads as 0, which lies far in the past and clamps to no refusal.
    const qint64 until = _controller.settings().getInt(kLockedUntilKey).value_or(0);
    // A clock set back cannot stretch a refusal beyond the longest one.
    return std::clamp<qint64>(until - now(), 0, lockCapMs);
}

QString AdminAccess::lockedText(qint64 remainingMs)
{
    // Rounds up, so the text never shows 0 s while a refusal still runs: 1 ms gives "1 s", and
    // 60,001 ms gives 61 seconds, shown as "1 min 01 s".
    const qint64 seconds = (remainingMs + 999) / 1000;
    const QString left = seconds < 60
        ? QStringLiteral("%1 s").arg(seconds)
        : QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Too many incorrect PINs. Try again in %1.").arg(left);
}

// The count is not cleared when a refusal runs out, so the next incorrect PIN after it already
// earns the next longer period.
void AdminAccess::recordFailure()
{
    SettingsStore& store = _controller.settings();
    const int failures = int(store.getInt(kFailedAttemptsKey).value_or(0)) + 1;
    SettingsTransaction transaction(store);
    store.setInt(kFailedAttemptsKey, failures);
    if (const qint64 lock = lockMsAfter(failures); lock > 0)
        store.setInt(kLockedUntilKey, now() + lock);
    if (!transaction.commit())
        log::debug(QStringLiteral("Could not record an incorrect administrator PIN in the settings store."));
}

void AdminAccess::resetFailures()
{
    SettingsStore& store = _controller.settings();
    // Leaves the store untouched in the usual case of no earlier failure.
    if (!store.contains(kFailedAttemptsKey) && !store.contains(kLockedUntilKey))
        return;
    SettingsTransaction transaction(store);
    store.remove(kFailedAttemptsKey);
    store.remove(kLockedUntilKey);
    if (!transaction.commit())
        log::debug(QStringLiteral("Could not clear the count of incorrect administrator PINs."));
}

void AdminAccess::showLockCountdown(AdminPinDialog* dialog)
{
    dialog->setError(lockedText(remainingLockMs()));
    // The timer is found again by its object name, so repeated refusals in one dialog restart a
    // single timer instead of adding more.
    auto* timer = dialog->findChild<QTimer*>(QStringLiteral("lockCountdown"));
    if (!timer) {
        timer = new QTimer(dialog);
        timer->setObjectName(QStringLiteral("lockCountdown"));
        timer->setInterval(500);
        QPointer<AdminAccess> self(this);
        // The dialog is the connection's context and the timer's parent, so both raw pointers are
        // valid whenever this runs. AdminAccess is neither, hence the QPointer.
        connect(timer, &QTimer::timeout, dialog, [self, dialog, timer] {
            if (!self)
                return;
            const qint64 left = self->remainingLockMs();
            if (left <= 0) {
                timer->stop();
                // The text is replaced only while it is still the countdown, so another error
                // stays readable until the refusal ends. The prefix must match the start of
                // lockedText.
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
    auto secure = _controller.platform.secureStore;
    const SecretRead read = co_await secure->read(admin_pin::kSecureKey);
    if (!guard || !_controller.mounted())
        co_return;
    // Only a PIN known to be absent offers to create one: a store that could not be read, or a
    // stored value that is damaged, keeps the screen locked.
    std::optional<QString> stored;
    QString unreadable;
    if (read.isUnreadable())
        unreadable = read.reason;
    else if (read.isFound() && !read.value.isEmpty()) {
        // A found but empty value is not taken over, so it counts as absent and leads to Create.
        stored = read.value;
        if (admin_pin::kindOf(*stored) == admin_pin::StoredKind::Unreadable)
            unreadable = QStringLiteral("the stored value is damaged");
    }
    if (!unreadable.isEmpty())
        log::debug(QStringLiteral("The administrator PIN could not be read: ") + unreadable);
    const bool create = !stored && unreadable.isEmpty();
    const auto mode = create ? AdminPinDialog::Mode::Create : AdminPinDialog::Mode::Entry;
    auto* dialog = new AdminPinDialog(mode, consoleWindow());
    QPointer<AdminPinDialog> weak(dialog);
    if (mode == AdminPinDialog::Mode::Entry)
        dialog->setHelp(
            QStringLiteral("Lost or damaged PIN? Someone with access to this computer\u2019s files can reset it by "
                           "removing %1 (see \u201CResetting the administrator PIN\u201D in the README).")
                .arg(secure->whereKept(admin_pin::kSecureKey)));
    if (!unreadable.isEmpty()) {
        dialog->setError(unreadableText(unreadable));
        dialog->setLocked(true);
    } else {
        // Dereferencing stored is valid in Entry mode: this branch runs only with a readable
        // store, where Create is chosen exactly when stored is empty.
        dialog->onSubmit = [guard, weak, stored, mode] {
            if (!guard)
                return;
            if (mode == AdminPinDialog::Mode::Create)
                guard->submitNewPin(weak);
            else
                guard->submitEntry(weak, *stored);
        };
        if (mode == AdminPinDialog::Mode::Entry && remainingLockMs() > 0)
            showLockCountdown(dialog);
    }
    const bool accepted = co_await AdminPinDialog::run(dialog);
    if (!guard || !accepted || !_controller.mounted())
        co_return;
    auto* screen = new AdminScreen(_controller);
    // Set before the signal, so that slots handling pagePushed already get the screen from
    // adminScreen().
    _screen = screen;
    emit _controller.pagePushed(screen);
}

QCoro::Task<> AdminAccess::submitEntry(QPointer<AdminPinDialog> dialog, QString stored)
{
    const ControllerGuard guard(&_controller, this);
    try {
        if (!dialog)
            co_return;
        // Tested on each submit, because a refusal may have begun after the dialog opened.
        // Returning before the hash means a refused try is not counted as another failure.
        if (remainingLockMs() > 0) {
            showLockCountdown(dialog);
            co_return;
        }
        const QString pin = dialog->pin();
        if (!admin_pin::isValidPin(pin)) {
            dialog->setError(QString::fromUtf8(kFormatError));
            co_return;
        }
        dialog->setSubmitting(true);
        const bool right = co_await guard(matchOffUiThread(pin, stored));
        if (!dialog)
            co_return;
        dialog->setSubmitting(false);
        if (!right) {
            // Recorded before the lock is read, so the message fits this attempt: the fourth
            // failure shows "Incorrect PIN.", the fifth starts the countdown at once.
            recordFailure();
            if (remainingLockMs() > 0)
                showLockCountdown(dialog);
            else
                dialog->setError(QStringLiteral("Incorrect PIN."));
            co_return;
        }
        resetFailures();
        // The clear PIN is at hand only now, after a match, so this is the moment to rehash it. If
        // the store refuses the write, that is only logged and entry goes on, since the PIN was
        // right.
        if (admin_pin::needsUpgrade(stored, hashIterations)) {
            // A plain PIN of an earlier version, or a hash of fewer rounds than are used now.
            dialog->setSubmitting(true);
            const QString hashed = co_await guard(hashOffUiThread(pin, hashIterations));
            auto secure = _controller.platform.secureStore;
            const bool written = co_await guard(secure->write(admin_pin::kSecureKey, hashed));
            if (!written)
                log::debug(QStringLiteral("Could not store the administrator PIN's new hash."));
        }
        if (dialog)
            dialog->accept();
    } catch (const ControllerGone&) {
        // Ahead of the catch-all below, which would log it as a failed check.
    } catch (...) {
        const QString reason = describeFailure(std::current_exception());
        log::debug(QStringLiteral("Administrator PIN check failed: ") + reason);
        if (guard && dialog) {
            dialog->setSubmitting(false);
            dialog->setError(QStringLiteral("Could not check the PIN: ") + reason);
        }
    }
}

// Serves both Create and Change. The dialog is accepted only after the store took the hash; a
// refused write leaves it open for another try.
QCoro::Task<> AdminAccess::submitNewPin(QPointer<AdminPinDialog> dialog)
{
    const ControllerGuard guard(&_controller, this);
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
        const QString hashed = co_await guard(hashOffUiThread(pin, hashIterations));
        // A dialog closed during hashing ends the change here, before anything is written.
        if (!dialog)
            co_return;
        auto secure = _controller.platform.secureStore;
        const bool written = co_await guard(secure->write(admin_pin::kSecureKey, hashed));
        if (!dialog)
            co_return;
        dialog->setSubmitting(false);
        if (!written) {
            dialog->setError(QStringLiteral("Could not save the PIN: the secure store did not accept it."));
            co_return;
        }
        // Earlier failures were counted against the replaced PIN, so they and any running refusal
        // end with it.
        resetFailures();
        dialog->accept();
    } catch (const ControllerGone&) {
        // Ahead of the catch-all below, which would log it as a failed save.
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
    // An open administration screen may sit in a window of its own, so its window is preferred as
    // the dialog's parent.
    QWidget* parent = _screen ? _screen->window() : consoleWindow();
    auto* dialog = new AdminPinDialog(AdminPinDialog::Mode::Change, parent);
    QPointer<AdminPinDialog> weak(dialog);
    dialog->onSubmit = [guard, weak] {
        if (guard)
            guard->submitNewPin(weak);
    };
    const bool accepted = co_await AdminPinDialog::run(dialog);
    if (!guard || !accepted || !_controller.mounted())
        co_return;
    _controller.showDocumentMessage(QStringLiteral("Administrator PIN updated."));
}

}  // namespace vantorel::console
