#include "console/platform/secure_store.h"

#include "channels/log.h"
#include "console/platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <sys/stat.h>

namespace vantorel::console {

QCoro::Task<std::optional<QString>> InMemorySecureStore::read(QString key)
{
    auto it = entries.find(key);
    co_return it == entries.end() ? std::nullopt : std::optional<QString>(it->second);
}

QCoro::Task<bool> InMemorySecureStore::write(QString key, QString value)
{
    entries[key] = value;
    co_return true;
}

QCoro::Task<bool> InMemorySecureStore::remove(QString key)
{
    entries.erase(key);
    co_return true;
}

FileSecureStore::FileSecureStore(QString filePath)
    : _path(std::move(filePath))
{
}

std::map<QString, QString> FileSecureStore::loadAll() const
{
    std::map<QString, QString> out;
    QFile f(_path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = f.readAll();
    auto doc = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!doc.is_object())
        return out;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.value().is_string())
            out[QString::fromStdString(it.key())] = QString::fromStdString(it.value().get<std::string>());
    return out;
}

bool FileSecureStore::saveAll(const std::map<QString, QString>& entries) const
{
    const QString dir = QFileInfo(_path).absolutePath();
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [k, v] : entries)
        doc[k.toStdString()] = v.toStdString();
    // Create the file user-only before the secret is ever written into it.
    if (!QFile::exists(_path)) {
        QFile f(_path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.close();
    }
    ::chmod(QFile::encodeName(_path).constData(), 0600);
    const QString error = writeFileAtomically(_path, QByteArray::fromStdString(doc.dump()));
    if (!error.isEmpty()) {
        log::debug(QStringLiteral("Could not write the secure store file: %1").arg(error));
        return false;
    }
    return true;
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key)
{
    const auto all = loadAll();
    auto it = all.find(key);
    co_return it == all.end() ? std::nullopt : std::optional<QString>(it->second);
}

QCoro::Task<bool> FileSecureStore::write(QString key, QString value)
{
    auto all = loadAll();
    all[key] = value;
    co_return saveAll(all);
}

QCoro::Task<bool> FileSecureStore::remove(QString key)
{
    auto all = loadAll();
    if (all.erase(key) == 0)
        co_return true;
    co_return saveAll(all);
}

SystemSecureStore::SystemSecureStore(QString service, QString fallbackFilePath, int probeTimeoutMs)
    : _service(std::move(service))
    , _file(std::move(fallbackFilePath))
    , _probeTimeoutMs(probeTimeoutMs)
{
}

QString SystemSecureStore::defaultFallbackPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/secure-store.json");
}

namespace {
// Runs a keychain job; nullopt when it did not finish in time. The job deletes itself.
QCoro::Task<std::optional<std::pair<QKeychain::Error, QString>>> runJob(QKeychain::Job* job, int timeoutMs)
{
    job->setAutoDelete(true);
    QPointer<QKeychain::Job> guard(job);
    job->start();
    auto finished = co_await qCoro(job, &QKeychain::Job::finished, std::chrono::milliseconds(timeoutMs));
    if (!finished || !guard)
        co_return std::nullopt;
    QString text;
    if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(job))
        text = r->textData();
    co_return std::make_pair(job->error(), text);
}
}  // namespace

QCoro::Task<bool> SystemSecureStore::useKeychain()
{
    if (_keychainWorks)
        co_return *_keychainWorks;
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(QStringLiteral("vantorel_keyring_probe"));
    auto answer = co_await runJob(job, _probeTimeoutMs);
    if (_keychainWorks)  // another caller decided while we waited
        co_return *_keychainWorks;
    const bool works = answer && (answer->first == QKeychain::NoError || answer->first == QKeychain::EntryNotFound);
    _keychainWorks = works;
    if (works)
        log::debug(QStringLiteral("Secure store: using the system keyring."));
    else
        log::debug(
            QStringLiteral("Secure store: no keyring answered; using the user-only file %1.").arg(_file.filePath()));
    co_return works;
}

QCoro::Task<std::optional<QString>> SystemSecureStore::read(QString key)
{
    if (!co_await useKeychain())
        co_return co_await _file.read(key);
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    auto answer = co_await runJob(job, _probeTimeoutMs);
    if (!answer || answer->first != QKeychain::NoError)
        co_return std::nullopt;
    co_return answer->second;
}

QCoro::Task<bool> SystemSecureStore::write(QString key, QString value)
{
    if (!co_await useKeychain())
        co_return co_await _file.write(key, value);
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    auto answer = co_await runJob(job, _probeTimeoutMs);
    co_return answer && answer->first == QKeychain::NoError;
}

QCoro::Task<bool> SystemSecureStore::remove(QString key)
{
    if (!co_await useKeychain())
        co_return co_await _file.remove(key);
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    auto answer = co_await runJob(job, _probeTimeoutMs);
    co_return answer && (answer->first == QKeychain::NoError || answer->first == QKeychain::EntryNotFound);
}

}  // namespace vantorel::console
