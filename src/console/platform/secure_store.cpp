/*
 * Stores secrets in memory, in a file readable only by the user, or in the system keyring with
 * that file as fallback. Reads keep "absent" apart from "unreadable", so a caller can tell a
 * secret that was never stored from one that can't be reached now. The system store settles on
 * keyring or file in backend(), which its read, write, remove and writeAll await first, and keeps
 * that choice for the life of the object. The file store holds no secrets between calls: each
 * operation loads the file afresh, and a change saves it whole.
 */
#include "console/platform/secure_store.h"

#include "channels/limited_json_reader.h"
#include "channels/log.h"
#include "console/platform/atomic_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>
#ifndef Q_OS_MACOS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <sys/stat.h>

namespace vantorel::console {

namespace {
// Far beyond three short secrets; a larger file is damaged, not read.
constexpr channels::JsonLimits kSecureStoreLimits{64 * 1024, 8};
// Shared by load, which names the copies, and latestDamagedCopy, which finds them again.
const QString kDamagedInfix = QStringLiteral(".corrupt-");
}  // namespace

// The general way for stores that change one key at a time. All old values are read before the
// first write, so with the same key listed twice both undo entries hold the original value.
QCoro::Task<bool> SecureStore::writeAll(SecretChanges changes)
{
    // One key after the other, each old value read first so that a failure can be undone.
    SecretChanges undo;
    for (const auto& [key, value] : changes) {
        const SecretRead old = co_await read(key);
        // Stops before anything has changed: an old value that can't be read could not be put back
        // either.
        if (old.isUnreadable())
            co_return false;
        // A nullopt here means the key did not exist, so undoing removes it instead of writing an
        // empty secret.
        undo.emplace_back(key, old.isFound() ? std::optional<QString>(old.value) : std::nullopt);
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto& [key, value] = changes[i];
        const bool done = value ? co_await write(key, *value) : co_await remove(key);
        if (done)
            continue;
        // Walks back over the changes that succeeded, latest first: a failure at i = 2 undoes 1
        // and then 0, and a failure at i = 0 undoes nothing. The failed change itself is not
        // touched.
        for (std::size_t j = i; j-- > 0;) {
            const auto& [oldKey, oldValue] = undo[j];
            const bool undone = oldValue ? co_await write(oldKey, *oldValue) : co_await remove(oldKey);
            // The undo goes on with the remaining keys even when one can't be restored, so that as
            // many as possible get their old value back.
            if (!undone)
                log::debug(QStringLiteral("Could not put back the secret %1 after a failed change.").arg(oldKey));
        }
        co_return false;
    }
    co_return true;
}

// --- in memory ----------------------------------------------------------------------------------

QCoro::Task<SecretRead> InMemorySecureStore::read(QString key)
{
    // An injected failure comes before the lookup, so it hides entries that do exist.
    if (readFailure)
        co_return SecretRead::unreadable(*readFailure);
    auto it = entries.find(key);
    co_return it == entries.end() ? SecretRead::absent() : SecretRead::found(it->second);
}

QCoro::Task<bool> InMemorySecureStore::write(QString key, QString value)
{
    // writeCount moves only while a limit is set. With a limit of 2, counts 0 and 1 pass and the
    // third call fails; write and remove draw on the same count.
    if (writesBeforeFailure >= 0 && writeCount++ >= writesBeforeFailure)
        co_return false;
    entries[key] = value;
    co_return true;
}

QCoro::Task<bool> InMemorySecureStore::remove(QString key)
{
    if (writesBeforeFailure >= 0 && writeCount++ >= writesBeforeFailure)
        co_return false;
    entries.erase(key);
    co_return true;
}

QString InMemorySecureStore::whereKept(const QString& key) const
{
    return QStringLiteral("the entry \u201C%1\u201D of the test store").arg(key);
}

// --- the user-only file -------------------------------------------------------------------------

FileSecureStore::FileSecureStore(QString filePath)
    : _path(std::move(filePath))
{
}

// A damaged copy counts as the store existing, so the system store stays with the file after its
// damaged version was moved away, instead of probing the keyring and reporting the secrets as
// absent.
bool FileSecureStore::exists() const { return QFileInfo::exists(_path) || !latestDamagedCopy().isEmpty(); }

QString FileSecureStore::whereKept(const QString& key) const
{
    // While a damaged copy lies beside the file, that copy is what keeps the key locked.
    if (const QString copy = latestDamagedCopy(); !copy.isEmpty())
        return QStringLiteral("the damaged copy %1").arg(copy);
    return QStringLiteral("the entry \u201C%1\u201D in the file %2").arg(key, _path);
}

// Returns an empty string when there is no copy. The prefix is compared as plain text, so wildcard
// characters in the file name have no effect.
QString FileSecureStore::latestDamagedCopy() const
{
    const QFileInfo info(_path);
    const QString prefix = info.fileName() + kDamagedInfix;
    // The copies are named by their time, so the last in name order is the latest.
    QStringList names = QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.erase(std::remove_if(names.begin(), names.end(), [&](const QString& n) { return !n.startsWith(prefix); }),
                names.end());
    return names.isEmpty() ? QString() : info.absoluteDir().filePath(names.last());
}

// Has three outcomes: entries, possibly none, when the file is intact or not there; an error when
// it can't be opened, read or moved aside; or no entries and a damagedCopy when it was damaged and
// has just been renamed. Callers check the error first, because the entries mean nothing when it
// is set.
FileSecureStore::Loaded FileSecureStore::load() const
{
    Loaded out;
    // Looked up even when the current file is intact, so that a key lost in earlier damage is
    // still reported as unreadable.
    out.damagedCopy = latestDamagedCopy();
    // Only a name that is not there at all is absent; a link that leads nowhere is unreadable.
    struct stat st { };
    if (::lstat(QFile::encodeName(_path).constData(), &st) != 0 && errno == ENOENT)
        return out;
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("the file %1 could not be opened: %2").arg(_path, file.errorString());
        return out;
    }
    const bool tooLarge = static_cast<std::size_t>(file.size()) > kSecureStoreLimits.maxBytes;
    const QByteArray bytes = tooLarge ? QByteArray() : file.readAll();
    // A failed read says nothing about the content, so it is reported as an error and the file
    // stays where it is, unlike the damage below.
    if (file.error() != QFileDevice::NoError) {
        out.error = QStringLiteral("the file %1 could not be read: %2").arg(_path, file.errorString());
        return out;
    }
    file.close();

    // Stays empty as long as the content is good; a text here sends the file down the path that
    // moves it aside.
    QString damage;
    if (tooLarge) {
        damage = QStringLiteral("it is larger than any store of secrets");
    } else {
        const auto read = channels::readJsonLimited(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), kSecureStoreLimits);
        if (!read.ok())
            damage = QString::fromStdString(read.message);
        else if (!read.value.is_object())
            damage = QStringLiteral("it does not hold a store of secrets");
        else
            for (auto it = read.value.begin(); it != read.value.end(); ++it) {
                if (!it.value().is_string()) {
                    damage = QStringLiteral("an entry is not text");
                    break;
                }
                out.entries[QString::fromStdString(it.key())] = QString::fromStdString(it.value().get<std::string>());
            }
    }
    if (damage.isEmpty())
        return out;

    // Entries read before the bad one are dropped too, so a damaged file never counts as a partly
    // filled store.
    out.entries.clear();
    const QString copy
        = _path + kDamagedInfix + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
    if (!QFile::rename(_path, copy)) {
        log::debug(QStringLiteral("Secure store file %1 is damaged and could not be moved aside.").arg(_path));
        // As an error this also makes write and remove refuse, so the damaged file is not
        // overwritten while it is the only copy.
        out.error = QStringLiteral("the file %1 is damaged and could not be moved aside").arg(_path);
        return out;
    }
    log::debug(QStringLiteral("Secure store file %1 is damaged and was moved to %2. %3").arg(_path, copy, damage));
    out.damagedCopy = copy;
    return out;
}

// Replaces the whole file with the given entries, so callers pass everything that load returned
// plus their change; a key left out is gone.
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
        // writeFileAtomically gives the new file the permissions of the one it replaces. That is
        // why an empty file is made first and set to 0600: the temporary file takes that mode
        // before the secrets go into it.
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

QCoro::Task<SecretRead> FileSecureStore::read(QString key)
{
    const Loaded loaded = load();
    if (!loaded.error.isEmpty())
        co_return SecretRead::unreadable(loaded.error);
    // Checked before the damaged copy, so a secret stored again after the damage is readable while
    // the others still count as locked.
    if (auto it = loaded.entries.find(key); it != loaded.entries.end())
        co_return SecretRead::found(it->second);
    // The key may be in the damaged copy, so the answer is "unreadable"; "absent" would claim that
    // it was never stored.
    if (!loaded.damagedCopy.isEmpty())
        co_return SecretRead::unreadable(
            QStringLiteral("the secure store file was damaged and was moved to %1").arg(loaded.damagedCopy));
    co_return SecretRead::absent();
}

QCoro::Task<bool> FileSecureStore::write(QString key, QString value)
{
    Loaded loaded = load();
    if (!loaded.error.isEmpty())
        co_return false;
    // After damage the map starts empty, so the new file holds just this key and the old content
    // stays in the copy.
    loaded.entries[key] = value;
    co_return saveAll(loaded.entries);
}

QCoro::Task<bool> FileSecureStore::remove(QString key)
{
    Loaded loaded = load();
    if (!loaded.error.isEmpty())
        co_return false;
    // Removing a key that is not there succeeds without rewriting the file.
    if (loaded.entries.erase(key) == 0)
        co_return true;
    co_return saveAll(loaded.entries);
}

// Replaces the base version's undo with a single save. Changes are applied in order, so for a key
// listed twice the last one counts.
QCoro::Task<bool> FileSecureStore::writeAll(SecretChanges changes)
{
    // One file written once: every change or none.
    Loaded loaded = load();
    if (!loaded.error.isEmpty())
        co_return false;
    for (const auto& [key, value] : changes)
        if (value)
            loaded.entries[key] = *value;
        else
            loaded.entries.erase(key);
    co_return saveAll(loaded.entries);
}

// --- the keyring --------------------------------------------------------------------------------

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

// Names only the chosen place once backend() has decided. Before that it names both, since either
// may turn out to hold the key.
QString SystemSecureStore::whereKept(const QString& key) const
{
    const QString keyring
        = QStringLiteral("the entry \u201C%1\u201D of \u201C%2\u201D in the system keyring").arg(key, _service);
    if (_decided == Backend::Keychain)
        return keyring;
    if (_decided == Backend::File)
        return _file.whereKept(key);
    return keyring + QStringLiteral(", or ") + _file.whereKept(key);
}

namespace {
using Answer = SystemSecureStore::KeyringAnswer;
using Status = SystemSecureStore::KeyringAnswer::Status;

// Runs a keychain job; nothing when it did not finish in time. The job deletes itself.
QCoro::Task<std::optional<Answer>> runJob(QKeychain::Job* job, int timeoutMs)
{
    // The job frees itself after finishing, so nobody here deletes it, and after a timeout it may
    // still be running.
    job->setAutoDelete(true);
    // Turns null if the job is deleted during the wait, so the error and text below are read only
    // from a job that still exists.
    QPointer<QKeychain::Job> guard(job);
    job->start();
    auto finished = co_await qCoro(job, &QKeychain::Job::finished, std::chrono::milliseconds(timeoutMs));
    if (!finished || !guard)
        co_return std::nullopt;
    Answer answer;
    switch (job->error()) {
    case QKeychain::NoError:
        answer.status = Status::Ok;
        break;
    case QKeychain::EntryNotFound:
        answer.status = Status::NotFound;
        break;
    // There is no keyring on this machine at all, as opposed to one that failed this time.
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        answer.status = Status::NoKeyring;
        break;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        answer.status = Status::Denied;
        break;
    // Other errors count as a failure of this attempt; backend() then looks for a keyring service
    // before it gives up on the keyring.
    default:
        answer.status = Status::Failed;
        break;
    }
    answer.error = job->errorString();
    // Only read jobs carry text. For write and delete jobs the cast gives null and the text stays
    // as it was.
    if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(job))
        answer.text = r->textData();
    co_return answer;
}

// No answer at all means the time ran out. Dividing by 1000.0 keeps fractions, so 2500 ms reads as
// 2.5 s.
QString failureReason(const std::optional<Answer>& answer, int timeoutMs)
{
    if (!answer)
        return QStringLiteral("the system keyring did not answer within %1 s").arg(timeoutMs / 1000.0);
    if (answer->status == Status::Denied)
        return QStringLiteral("the system keyring refused access");
    return QStringLiteral("the system keyring failed: %1").arg(answer->error);
}
}  // namespace

// Builds the job for one operation and passes it to runJob, which takes care of its deletion. The
// value matters only for a write. Each call, not just the probe, is bound by _probeTimeoutMs.
QCoro::Task<std::optional<SystemSecureStore::KeyringAnswer>> SystemSecureStore::keyring(KeyringOp op, QString key,
                                                                                        QString value)
{
    QKeychain::Job* job = nullptr;
    if (op == KeyringOp::Read) {
        job = new QKeychain::ReadPasswordJob(_service);
    } else if (op == KeyringOp::Write) {
        auto* write = new QKeychain::WritePasswordJob(_service);
        write->setTextData(value);
        job = write;
    } else {
        job = new QKeychain::DeletePasswordJob(_service);
    }
    job->setKey(key);
    co_return co_await runJob(job, _probeTimeoutMs);
}

// Tells a machine without a keyring from one whose keyring is slow or failing. It says no only
// when there is no session bus or both lists came back without a known name; doubt counts as yes,
// so that secrets don't move to the file by mistake.
bool SystemSecureStore::keyringServicePresent() const
{
#ifdef Q_OS_MACOS
    return true;
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    static const QStringList kKeyrings{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                       QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    // Bounded: a bus that hangs must not freeze the console.
    constexpr int kBusTimeoutMs = 500;
    // The first list holds the services running now, the second those the bus can start on demand,
    // so a keyring not yet started is found as well. The calls block, for at most 500 ms each and
    // so about 1 s together.
    for (const char* method : {"ListNames", "ListActivatableNames"}) {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
        const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return true;  // a bus that does not answer may well have a keyring behind it
        const QStringList names = reply.arguments().value(0).toStringList();
        for (const QString& keyring : kKeyrings)
            if (names.contains(keyring))
                return true;
    }
    return false;
#endif
}

// Decides at most once between keyring and file. The file is checked first, then the keyring is
// probed with a read. NotAnswering is returned but not stored in _decided, so the next call probes
// again.
QCoro::Task<SystemSecureStore::Choice> SystemSecureStore::backend()
{
    if (_decided)
        co_return Choice{*_decided, {}};
    // The file exists only where an earlier run found no keyring: the secrets live there.
    if (_file.exists()) {
        _decided = Backend::File;
        log::debug(QStringLiteral("Secure store: using the user-only file %1.").arg(_file.filePath()));
        co_return Choice{Backend::File, {}};
    }
    const auto answer = co_await keyring(KeyringOp::Read, QStringLiteral("vantorel_keyring_probe"), QString());
    // The co_await above lets other calls run. A decision made meanwhile stands, so that all
    // callers use the same place.
    if (_decided)  // another caller decided while we waited
        co_return Choice{*_decided, {}};
    // The probe entry need not exist: NotFound proves as well as Ok that the keyring answers.
    if (answer && (answer->status == Status::Ok || answer->status == Status::NotFound)) {
        _decided = Backend::Keychain;
        log::debug(QStringLiteral("Secure store: using the system keyring."));
        co_return Choice{Backend::Keychain, {}};
    }
    // A timeout or a general failure leads to the file only if no keyring service is present.
    // NoKeyring does so without that check, and Denied never does, because a refusal comes from a
    // keyring that exists.
    const bool noKeyring = answer
        ? answer->status == Status::NoKeyring || (answer->status == Status::Failed && !keyringServicePresent())
        : !keyringServicePresent();
    if (noKeyring) {
        // Deciding does not create the file; the first save does. Until then a new run finds no
        // file and probes again.
        _decided = Backend::File;
        log::debug(
            QStringLiteral("Secure store: no keyring answered; using the user-only file %1.").arg(_file.filePath()));
        co_return Choice{Backend::File, {}};
    }
    // A keyring that is there but late or failing is asked again next time, not replaced.
    const QString reason = failureReason(answer, _probeTimeoutMs);
    log::debug(QStringLiteral("Secure store: %1; it will be asked again.").arg(reason));
    co_return Choice{Backend::NotAnswering, reason};
}

// A keyring that is late, refuses or fails gives "unreadable" with the reason; only its own
// NotFound gives "absent".
QCoro::Task<SecretRead> SystemSecureStore::read(QString key)
{
    const Choice choice = co_await backend();
    if (choice.backend == Backend::File)
        co_return co_await _file.read(key);
    if (choice.backend == Backend::NotAnswering)
        co_return SecretRead::unreadable(choice.reason);
    const auto answer = co_await keyring(KeyringOp::Read, key, QString());
    if (answer && answer->status == Status::Ok)
        co_return SecretRead::found(answer->text);
    if (answer && answer->status == Status::NotFound)
        co_return SecretRead::absent();
    co_return SecretRead::unreadable(failureReason(answer, _probeTimeoutMs));
}

QCoro::Task<bool> SystemSecureStore::write(QString key, QString value)
{
    const Choice choice = co_await backend();
    if (choice.backend == Backend::File)
        co_return co_await _file.write(key, value);
    // Nothing goes to the file here: once it existed, later runs would choose it and miss the
    // secrets that are in the keyring.
    if (choice.backend == Backend::NotAnswering)
        co_return false;
    const auto answer = co_await keyring(KeyringOp::Write, key, value);
    co_return answer && answer->status == Status::Ok;
}

QCoro::Task<bool> SystemSecureStore::writeAll(SecretChanges changes)
{
    const Choice choice = co_await backend();
    if (choice.backend == Backend::File)
        co_return co_await _file.writeAll(std::move(changes));
    if (choice.backend == Backend::NotAnswering)
        co_return false;
    // The keyring takes one key at a time, so the base version does the work and its undo. It
    // comes back through this class's read, write and remove, which find the backend already
    // decided.
    co_return co_await SecureStore::writeAll(std::move(changes));
}

QCoro::Task<bool> SystemSecureStore::remove(QString key)
{
    const Choice choice = co_await backend();
    if (choice.backend == Backend::File)
        co_return co_await _file.remove(key);
    if (choice.backend == Backend::NotAnswering)
        co_return false;
    const auto answer = co_await keyring(KeyringOp::Remove, key, QString());
    // A key that is already gone counts as removed, as in the file store, so repeating a removal
    // or undoing a write that left nothing does not fail.
    co_return answer && (answer->status == Status::Ok || answer->status == Status::NotFound);
}

}  // namespace vantorel::console
