#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>

namespace vantorel::shell {

// Checks a device's passcode against the one in force and keeps each remote address's budget of
// wrong guesses. Discovery queue only.
//
// The passcode is compared in constant time after Unicode normalisation (NFC), so texts that are
// canonically equivalent count as equal and the time taken says nothing about how much matched.
// After `maximumFailures` wrong passcodes within `failureWindowMs`, every datagram from that
// address is refused unchecked for a back-off that starts at `initialBackOffMs` and doubles, up
// to `maximumBackOffMs`, with each further wrong passcode; a right one after the back-off resets
// the address. A passcode that could not be read is never taken for "no passcode": the guard is
// then locked out and accepts nobody until a readable one is in force.
class RemotePasscodeGuard {
public:
    enum class Verdict { accepted, refused, backingOff };

    explicit RemotePasscodeGuard(std::function<std::int64_t()> nowMs);

    int maximumFailures = 5;
    std::int64_t failureWindowMs = 60'000;
    std::int64_t initialBackOffMs = 5'000;
    std::int64_t maximumBackOffMs = 300'000;
    // Addresses remembered at most; the ones seen longest ago are forgotten first.
    int maximumAddresses = 4096;

    // Called with the address and the back-off length once per back-off that starts.
    std::function<void(const QString& address, std::int64_t backOffMs)> onBackOff;

    // While the passcode in force could not be read, no device is accepted: every passcode is
    // refused (no guess is booked against the address, since none could be right).
    void setLockedOut(bool lockedOut) { _lockedOut = lockedOut; }
    bool lockedOut() const { return _lockedOut; }

    // True while the address is backing off; the datagram is then refused without a check.
    bool backingOff(const QString& address);
    // Checks one passcode (an empty passcode in force accepts everyone) and books the outcome.
    Verdict check(const QString& address, const QString& expected, const QString& received);

    static bool passcodesEqual(const QString& expected, const QString& received);

private:
    struct Budget {
        std::int64_t windowStartMs = 0;
        int failures = 0;
        std::int64_t backOffUntilMs = 0;
        std::int64_t nextBackOffMs = 0;  // 0: no back-off yet
        std::int64_t lastSeenMs = 0;
    };
    void forgetOldest();

    std::function<std::int64_t()> _now;
    QHash<QString, Budget> _budgets;
    bool _lockedOut = false;
};

}  // namespace vantorel::shell
