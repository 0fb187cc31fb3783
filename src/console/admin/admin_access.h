#pragma once

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vantorel::console {

class AdminPinDialog;
class AdminScreen;
class VantorelHomeState;

// The way into administration: the PIN dialogs, the stored PIN (a salted hash) and the back-off
// against guessing. Owned by the controller; main thread only.
//
// Back-off: after kFreeAttempts incorrect PINs in a row ENTER is refused for the base period,
// doubling with each further incorrect PIN up to the cap. The count and the end of the refusal
// are kept in the settings store (nothing secret), so restarting the program does not reset them;
// a correct PIN does.
class AdminAccess : public QObject {
    Q_OBJECT
public:
    static constexpr int kFreeAttempts = 5;
    static inline const QString kFailedAttemptsKey = QStringLiteral("admin_pin_failed_attempts");
    static inline const QString kLockedUntilKey = QStringLiteral("admin_pin_locked_until");

    explicit AdminAccess(VantorelHomeState& home);
    ~AdminAccess() override;

    QCoro::Task<> openAdmin();
    QCoro::Task<> changeAdminPin();

    // Seams for tests: the clock (ms since the epoch), the periods and the hash's round count.
    std::function<qint64()> now;
    qint64 lockBaseMs = 30'000;
    qint64 lockCapMs = 600'000;
    int hashIterations;

    // How long a refusal lasts after `failures` incorrect PINs in a row (0 below the threshold).
    qint64 lockMsAfter(int failures) const;
    // What is left of the current refusal; 0 when ENTER is accepted.
    qint64 remainingLockMs() const;
    static QString lockedText(qint64 remainingMs);

    // The screen the last successful entry opened, while it is open.
    AdminScreen* adminScreen() const;

signals:
    // A PIN dialog is on screen (for tests and the shell's hook).
    void pinDialogShown(AdminPinDialog* dialog);

private:
    QCoro::Task<> submitEntry(QPointer<AdminPinDialog> dialog, QString stored);
    QCoro::Task<> submitNewPin(QPointer<AdminPinDialog> dialog);
    void recordFailure();
    void resetFailures();
    void showLockCountdown(AdminPinDialog* dialog);

    VantorelHomeState& _controller;
    QPointer<AdminScreen> _screen;
};

}  // namespace vantorel::console
