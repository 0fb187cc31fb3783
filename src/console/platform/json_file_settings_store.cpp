/*
 * Loads settings from a JSON file once, at construction, and rewrites the whole file each time the
 * base class asks for a write. Values of a known kind go into the inherited entries, and the
 * others into a separate JSON object that is merged back on every save. That object is copied and
 * restored together with the entries, so a rolled back transaction undoes changes to both. A file
 * that fails to parse is renamed, and its new path feeds the startup notice.
 */
#include "console/platform/json_file_settings_store.h"

#include "channels/limited_json_reader.h"
#include "channels/log.h"
#include "console/platform/atomic_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace vantorel::console {

using json = channels::Value;

namespace {
// Returns nullopt for kinds a setting can't hold, such as null, objects and arrays with an element
// that is not a string. An empty array becomes an empty list.
std::optional<SettingValue> fromJson(const json& v)
{
    if (v.is_string())
        return SettingValue(QString::fromStdString(v.get<std::string>()));
    if (v.is_boolean())
        return SettingValue(v.get<bool>());
    // Integers are tested apart from floats so that 3 comes back as an integer and 3.0 as a
    // double.
    if (v.is_number_integer())
        return SettingValue(static_cast<qint64>(v.get<std::int64_t>()));
    if (v.is_number_float())
        return SettingValue(v.get<double>());
    if (v.is_array()) {
        QStringList list;
        for (const auto& e : v) {
            if (!e.is_string())
                return std::nullopt;
            list << QString::fromStdString(e.get<std::string>());
        }
        return SettingValue(list);
    }
    return std::nullopt;
}

json toJson(const SettingValue& v)
{
    // One overload per alternative of SettingValue; a new alternative needs one here and a branch
    // in fromJson, or it would not survive a restart.
    struct Visitor {
        json operator()(const QString& s) const { return s.toStdString(); }
        json operator()(bool b) const { return b; }
        json operator()(qint64 i) const { return static_cast<std::int64_t>(i); }
        json operator()(double d) const { return d; }
        json operator()(const QStringList& l) const
        {
            json a = json::array();
            for (const auto& s : l)
                a.push_back(s.toStdString());
            return a;
        }
    };
    return std::visit(Visitor{}, v);
}
}  // namespace

JsonFileSettingsStore::JsonFileSettingsStore(QString filePath)
    : writeFile(writeFileAtomically)
    , _path(std::move(filePath))
{
    // Runs last because it needs the path, and it fills the inherited entries directly, so loading
    // causes no write.
    load();
}

QString JsonFileSettingsStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.json");
}

void JsonFileSettingsStore::load()
{
    QFile file(_path);
    // No file yet is the normal first start: empty settings and no notice.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        log::debug(QStringLiteral("Could not read settings file %1: %2").arg(_path, file.errorString()));
        return;
    }
    // A file beyond the limit is not even read: it is set aside like any other unreadable file.
    const channels::JsonLimits limits = channels::kSettingsJsonLimits;
    const bool tooLarge = static_cast<std::size_t>(file.size()) > limits.maxBytes;
    const QByteArray bytes = tooLarge ? QByteArray() : file.readAll();
    file.close();

    // Starts out as the "too large" result, which stands unless the file is within the limit and
    // gets parsed below.
    channels::JsonReadResult read = channels::jsonTooLarge(limits);
    if (!tooLarge) {
        read = channels::readJsonLimited(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                         limits);
        // Valid JSON such as a bare list or number can't be read as keys and values, so it is
        // treated like a syntax error and set aside too.
        if (read.ok() && !read.value.is_object()) {
            read.problem = channels::JsonReadResult::Problem::Syntax;
            read.message = "The file does not hold a settings object.";
        }
    }
    if (!read.ok()) {
        const QString reason = QString::fromStdString(read.message);
        // The UTC time down to milliseconds keeps copies from different starts apart, so an
        // earlier copy is not in the way of the rename.
        _corruptCopy = _path + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
        if (QFile::rename(_path, _corruptCopy)) {
            log::debug(QStringLiteral(
                           "Settings file %1 could not be read and was moved to %2; starting with empty settings. %3")
                           .arg(_path, _corruptCopy, reason));
        } else {
            log::debug(
                QStringLiteral(
                    "Settings file %1 could not be read and could not be moved aside; starting with empty settings. %2")
                    .arg(_path, reason));
            // Cleared so that startupNotice doesn't point to a copy that was never made.
            _corruptCopy.clear();
        }
        return;
    }
    const json& doc = read.value;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // Appended without a search for the key, because the keys of a parsed JSON object are
        // already unique.
        if (auto v = fromJson(it.value()))
            _entries.emplace_back(key, *v);
        else {
            // Kept as written so a hand edit is never thrown away by the next save.
            _foreign[it.key()] = it.value();
            log::debug(QStringLiteral("Settings key %1 holds a value of no known kind and is ignored.").arg(key));
        }
    }
}

QString JsonFileSettingsStore::startupNotice() const
{
    if (_corruptCopy.isEmpty())
        return {};
    return QStringLiteral("The settings file could not be read, so the console started with default settings. The old "
                          "file was kept at %1.")
        .arg(_corruptCopy);
}

// Builds the complete document before touching the disk. A refusal for size or a failed write
// leaves its reason in _lastWriteError, and on false the base class restores the old state if a
// transaction was being committed.
bool JsonFileSettingsStore::writeOut()
{
    json doc = json::object();
    for (const auto& [key, v] : _entries)
        doc[key.toStdString()] = toJson(v);
    // A value set under the same key wins over the one kept from the file, so a setting the
    // console has since written replaces the hand-written one.
    for (auto it = _foreign.begin(); it != _foreign.end(); ++it)
        if (!doc.contains(it.key()))
            doc[it.key()] = it.value();
    // Invalid UTF-8 in a string is replaced rather than thrown on, so one bad string can't stop
    // every setting from being saved.
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    // Never write a file the next start would refuse and set aside with every setting in it.
    if (text.size() > channels::kSettingsJsonLimits.maxBytes) {
        log::debug(QStringLiteral("Could not write settings file %1: the settings would be larger than %2 MB.")
                       .arg(_path)
                       .arg(channels::kSettingsJsonLimits.maxBytes / channels::kMiB));
        _lastWriteError = QStringLiteral("The settings would be larger than %1 MB.")
                              .arg(channels::kSettingsJsonLimits.maxBytes / channels::kMiB);
        return false;
    }
    // Clears what interrupted writes left before making a new temporary file. It relies on no
    // other write of this path running at the same time.
    removeLeftoverTemporaryFiles(_path);
    // Counted just before the attempt, so a failing write counts as well, while one refused for
    // its size does not.
    ++writeCount;
    const QString error = writeFile(_path, QByteArray::fromStdString(text));
    if (!error.isEmpty()) {
        log::debug(QStringLiteral("Could not write settings file %1: %2").arg(_path, error));
        _lastWriteError = error;
        return false;
    }
    return true;
}

bool JsonFileSettingsStore::remove(const QString& key)
{
    // Without this the next writeOut would merge the kept value back in and the removed key would
    // return. In a transaction, a rollback brings it back through _foreignBefore.
    _foreign.erase(key.toStdString());
    return InMemorySettingsStore::remove(key);
}

}  // namespace vantorel::console
