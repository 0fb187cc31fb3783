#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

namespace vantorel::console {

// Per-user store for secrets (PINs, the network passcode). Values are never logged.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

class InMemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    std::map<QString, QString> entries;
};

// A JSON file that only its user can read (file 0600, folder 0700), for machines where no
// keyring answers, such as a headless kiosk.
class FileSecureStore : public SecureStore {
public:
    explicit FileSecureStore(QString filePath);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    const QString& filePath() const { return _path; }

private:
    std::map<QString, QString> loadAll() const;
    bool saveAll(const std::map<QString, QString>& entries) const;
    QString _path;
};

// The desktop keyring through QtKeychain; on first use it checks that a keyring answers within
// `probeTimeoutMs` and otherwise falls back to the user-only file, saying so in the log.
class SystemSecureStore : public SecureStore {
public:
    SystemSecureStore(QString service, QString fallbackFilePath, int probeTimeoutMs = 3000);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    static QString defaultFallbackPath();

private:
    QCoro::Task<bool> useKeychain();

    QString _service;
    FileSecureStore _file;
    int _probeTimeoutMs;
    std::optional<bool> _keychainWorks;
};

}  // namespace vantorel::console
