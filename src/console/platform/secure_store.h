#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantorel::console {

// What a read of the secure store found. "Could not be read" is never "absent": whatever a secret
// guards stays locked while it cannot be read, and the reason says why in an operator's words
// (a phrase without a final full stop, to go inside a sentence).
struct SecretRead {
    enum class Status { Found, Absent, Unreadable };
    Status status = Status::Absent;
    QString value;   // when found
    QString reason;  // when unreadable

    static SecretRead found(QString value) { return {Status::Found, std::move(value), {}}; }
    static SecretRead absent() { return {}; }
    static SecretRead unreadable(QString reason) { return {Status::Unreadable, {}, std::move(reason)}; }
    bool isFound() const { return status == Status::Found; }
    bool isAbsent() const { return status == Status::Absent; }
    bool isUnreadable() const { return status == Status::Unreadable; }
};

// Several secrets changed together, in order; no value removes the key.
using SecretChanges = std::vector<std::pair<QString, std::optional<QString>>>;

// Per-user store for secrets (PINs, the network passcode). Values are never logged.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<SecretRead> read(QString key) = 0;
    // False when the value was not stored; the store is then as it was.
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
    // Every change or none: false when one failed, after putting back those already made (as far
    // as the store still takes writes). A store that can write them in one step does.
    virtual QCoro::Task<bool> writeAll(SecretChanges changes);
    // Where an administrator with access to this computer's files finds `key`, as a phrase.
    virtual QString whereKept(const QString& key) const = 0;
};

// For tests: reads can be made to fail, and writes to fail after a number of them.
class InMemorySecureStore : public SecureStore {
public:
    QCoro::Task<SecretRead> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;
    QString whereKept(const QString& key) const override;

    std::map<QString, QString> entries;
    // Set: every read answers unreadable with this reason.
    std::optional<QString> readFailure;
    // At least 0: the writes and removals after this many fail.
    int writesBeforeFailure = -1;
    int writeCount = 0;
};

// A JSON file that only its user can read (file 0600, folder 0700), for machines where no
// keyring answers, such as a headless kiosk. A file that cannot be parsed is moved aside to
// "<file>.corrupt-<time>" and reported; while such a copy lies beside the file, a key the file
// does not hold reads as unreadable (it may be in the copy), never as absent. A write never
// replaces a file it could not read.
class FileSecureStore : public SecureStore {
public:
    explicit FileSecureStore(QString filePath);
    QCoro::Task<SecretRead> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;
    QCoro::Task<bool> writeAll(SecretChanges changes) override;
    QString whereKept(const QString& key) const override;

    const QString& filePath() const { return _path; }
    bool exists() const;

private:
    struct Loaded {
        std::map<QString, QString> entries;
        QString error;        // non-empty: the file could not be read at all
        QString damagedCopy;  // a copy of a damaged file set aside beside it, if any
    };
    Loaded load() const;
    QString latestDamagedCopy() const;
    bool saveAll(const std::map<QString, QString>& entries) const;
    QString _path;
};

// The desktop keyring through QtKeychain. Where there is no keyring at all (no session bus, no
// Secret Service), or the user-only file already holds the secrets, the file is used. A keyring
// that is there but answers late, refuses or fails makes that one operation unreadable (or
// unwritten); the next operation asks it again, so the secrets kept in it are never silently
// replaced by the file's.
class SystemSecureStore : public SecureStore {
public:
    SystemSecureStore(QString service, QString fallbackFilePath, int probeTimeoutMs = 3000);
    QCoro::Task<SecretRead> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;
    QCoro::Task<bool> writeAll(SecretChanges changes) override;
    QString whereKept(const QString& key) const override;

    static QString defaultFallbackPath();

    // One keyring operation's answer; nothing when it did not come in time.
    struct KeyringAnswer {
        enum class Status { Ok, NotFound, NoKeyring, Denied, Failed };
        Status status = Status::Ok;
        QString text;   // a read's value
        QString error;  // the keyring's own words for a failure
    };
    enum class KeyringOp { Read, Write, Remove };

protected:
    // Runs one operation on the keyring within the timeout; tests stand in for the keyring here.
    virtual QCoro::Task<std::optional<KeyringAnswer>> keyring(KeyringOp op, QString key, QString value);
    // Whether this session has a keyring at all (a Secret Service or KWallet on the session bus,
    // running or startable). Only where it has none does a failed probe choose the file.
    virtual bool keyringServicePresent() const;

private:
    enum class Backend { Keychain, File, NotAnswering };
    struct Choice {
        Backend backend;
        QString reason;  // why the keyring did not answer
    };
    QCoro::Task<Choice> backend();

    QString _service;
    FileSecureStore _file;
    int _probeTimeoutMs;
    std::optional<Backend> _decided;
};

}  // namespace vantorel::console
