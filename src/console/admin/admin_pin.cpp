/*
 * Hashes administrator PINs for storage and checks typed ones against the stored text. That text
 * is either the bare digits or a four-part hash; one classifying function tells them apart and
 * steers both the check and the upgrade decision. Hashing and checking share one key derivation,
 * whose cost grows with the round count. Stored hashes pass through a strict parser first, so
 * damaged or oversized values are turned away before a single round is run.
 */
#include "console/admin/admin_pin.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <stdexcept>

namespace vantorel::console::admin_pin {

namespace {
// Written at the front of each new hash and compared on reading, so changing it makes the hashes
// already stored unreadable.
constexpr auto kScheme = "pbkdf2-sha256";
// Has to stay a multiple of 4, because the salt is filled as 32-bit words. Reading accepts other
// non-empty lengths.
constexpr int kSaltBytes = 16;
// A stored key of another length is rejected, so changing this shuts out existing hashes.
constexpr int kKeyBytes = 32;
// Far above any round count we write, far below a count that would freeze the screen.
constexpr int kMaxIterations = 10'000'000;

QByteArray derive(const QString& pin, const QByteArray& salt, int iterations)
{
    const QByteArray secret = pin.toUtf8();
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                                     iterations, EVP_sha256(), kKeyBytes, reinterpret_cast<unsigned char*>(key.data()));
    // Never compared when the library failed: a key of zeros would match a stored key of zeros.
    if (ok != 1)
        throw std::runtime_error("the PIN could not be hashed");
    return key;
}

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

// Base64 has no dollar sign, so a well-formed value splits into exactly four parts. Round counts
// such as 0, 12x or 10000001 give no result.
std::optional<ParsedHash> parse(const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String(kScheme))
        return std::nullopt;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return std::nullopt;
    // With this option a stray character fails the decoding; by default it would be skipped and a
    // damaged value might pass.
    auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != kKeyBytes)
        return std::nullopt;
    return ParsedHash{iterations, salt.decoded, key.decoded};
}
}  // namespace

bool isValidPin(const QString& pin)
{
    static const QRegularExpression valid(QStringLiteral("^[0-9]{4,8}$"));
    return valid.match(pin).hasMatch();
}

// The round count must lie between 1 and kMaxIterations, or parse will refuse the result. The
// PIN's format is not checked here, and a failed derivation throws.
QString hashPin(const QString& pin, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(pin, salt, iterations).toBase64()));
}

StoredKind kindOf(const QString& stored)
{
    if (isValidPin(stored))
        return StoredKind::Plain;
    return parse(stored) ? StoredKind::Hash : StoredKind::Unreadable;
}

bool needsUpgrade(const QString& stored, int iterations)
{
    switch (kindOf(stored)) {
    case StoredKind::Plain:
        return true;
    case StoredKind::Hash:
        // A hash of 600000 rounds is due for renewal when 800000 are asked for; an equal or higher
        // count is left alone. The value exists because kindOf has just parsed the same text.
        return parse(stored)->iterations < iterations;
    case StoredKind::Unreadable:
        return false;
    }
    return false;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all bytes: 0x31 against 0x33 leaves 0x02, which no later byte
    // can clear.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool matches(const QString& pin, const QString& stored)
{
    switch (kindOf(stored)) {
    case StoredKind::Plain: {
        // Digests of equal length, so neither the PINs' lengths nor their first difference show.
        const QByteArray typed = QCryptographicHash::hash(pin.toUtf8(), QCryptographicHash::Sha256);
        const QByteArray kept = QCryptographicHash::hash(stored.toUtf8(), QCryptographicHash::Sha256);
        return constantTimeEquals(typed, kept);
    }
    case StoredKind::Hash: {
        const auto parsed = parse(stored);
        // Uses the salt and rounds stored with the hash, not the current default, so older hashes
        // still verify. A failure in derive throws out of here instead of counting as a wrong PIN.
        return constantTimeEquals(derive(pin, parsed->salt, parsed->iterations), parsed->key);
    }
    case StoredKind::Unreadable:
        return false;
    }
    return false;
}

}  // namespace vantorel::console::admin_pin
