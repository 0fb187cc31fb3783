/*
 * Decides whether a passcode from an address is accepted and slows down repeated guessing. check()
 * tests the back-off first, then the lock-out, then the passcode itself, and records a wrong one
 * in the address's budget. A matching passcode deletes the budget, so the next mistake counts from
 * zero.
 */
#include "shell/remote/remote_passcode_guard.h"

#include <algorithm>

namespace vantorel::shell {

RemotePasscodeGuard::RemotePasscodeGuard(std::function<std::int64_t()> nowMs)
    : _now(std::move(nowMs))
{
}

bool RemotePasscodeGuard::passcodesEqual(const QString& expected, const QString& received)
{
    const QByteArray a = expected.normalized(QString::NormalizationForm_C).toUtf8();
    const QByteArray b = received.normalized(QString::NormalizationForm_C).toUtf8();
    // Every byte of the longer text is looked at whatever the contents.
    const qsizetype length = std::max(a.size(), b.size());
    // Seeded by the lengths because missing bytes are read as 0 below; otherwise a text with
    // trailing NUL characters would equal one without them.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

bool RemotePasscodeGuard::backingOff(const QString& address)
{
    auto it = _budgets.find(address);
    return it != _budgets.end() && _now() < it->backOffUntilMs;
}

RemotePasscodeGuard::Verdict RemotePasscodeGuard::check(const QString& address, const QString& expected,
                                                        const QString& received)
{
    // Comes before the comparison, so even the right passcode is refused until the back-off ends.
    if (backingOff(address))
        return Verdict::backingOff;
    // Must precede the empty test, which would otherwise accept everyone when the expected
    // passcode is empty during a lock-out.
    if (_lockedOut)
        return Verdict::refused;
    if (expected.isEmpty())
        return Verdict::accepted;
    const std::int64_t now = _now();
    if (passcodesEqual(expected, received)) {
        _budgets.remove(address);
        return Verdict::accepted;
    }
    // Room is made before the reference below is taken, as erasing could invalidate it.
    if (!_budgets.contains(address) && _budgets.size() >= maximumAddresses)
        forgetOldest();
    Budget& budget = _budgets[address];
    budget.lastSeenMs = now;
    // The window starts at its first failure and does not slide; a failure exactly failureWindowMs
    // later still counts.
    if (budget.failures == 0 || now - budget.windowStartMs > failureWindowMs) {
        budget.windowStartMs = now;
        budget.failures = 0;
    }
    ++budget.failures;
    // Once an address has backed off, its next wrong guess starts the next, longer back-off.
    const bool startsBackOff = budget.nextBackOffMs > 0 || budget.failures >= maximumFailures;
    if (startsBackOff) {
        // With the defaults the fifth failure starts a back-off of 5 s; further wrong passcodes
        // give 10, 20, 40, 80, 160 and then 300 s, as 320 is capped.
        const std::int64_t length = budget.nextBackOffMs > 0 ? budget.nextBackOffMs : initialBackOffMs;
        budget.backOffUntilMs = now + length;
        budget.nextBackOffMs = std::min(length * 2, maximumBackOffMs);
        budget.failures = 0;
        if (onBackOff)
            onBackOff(address, length);
    }
    return Verdict::refused;
}

void RemotePasscodeGuard::forgetOldest()
{
    auto oldest = _budgets.end();
    for (auto it = _budgets.begin(); it != _budgets.end(); ++it)
        if (oldest == _budgets.end() || it->lastSeenMs < oldest->lastSeenMs)
            oldest = it;
    if (oldest != _budgets.end())
        _budgets.erase(oldest);
}

}  // namespace vantorel::shell
