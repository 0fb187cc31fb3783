#pragma once

#include <QByteArray>
#include <QString>

namespace vantorel::console::admin_pin {

// The secure-store key of the administrator PIN.
inline const QString kSecureKey = QStringLiteral("admin_pin");

// New hashes use this many PBKDF2 rounds, about a quarter of a second per check on the kiosk
// machines we measured (bench/workspace). The count is stored with each hash, so raising it later
// still verifies older hashes, and the next right PIN rehashes them with this count.
constexpr int kIterations = 800'000;

// Four to eight ASCII digits and nothing else (no other scripts' digits, no spaces).
bool isValidPin(const QString& pin);

// "pbkdf2-sha256$<rounds>$<salt, base64>$<key, base64>" with a fresh random 16-byte salt.
QString hashPin(const QString& pin, int iterations = kIterations);

enum class StoredKind { Hash, Plain, Unreadable };
// A stored value of 4–8 digits is a PIN kept by an earlier version as text.
StoredKind kindOf(const QString& stored);

// Whether a stored value that matched should be stored anew: a plain PIN, or a hash of fewer
// rounds than `iterations`.
bool needsUpgrade(const QString& stored, int iterations);

// Both hashPin and matches take about a quarter of a second: never call them on the UI thread.
// Whether `pin` is the PIN behind `stored` (a hash or an earlier plain PIN), in time that does not
// depend on where the two differ. An unreadable stored value matches nothing.
bool matches(const QString& pin, const QString& stored);

// Equal length and content, compared without an early exit.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

}  // namespace vantorel::console::admin_pin
