#pragma once

#include "channels/value.h"
#include "console/platform/in_memory_settings_store.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace vantorel::console {

// Settings kept as one JSON object in a file an administrator can read, back up and hand-edit.
// Every change, or every transaction, rewrites the file atomically. A file that does not parse, or breaks the size or
// nesting limit of outside JSON, is moved aside to
// "<file>.corrupt-<timestamp>" and the store starts empty, so nothing is silently lost.
class JsonFileSettingsStore : public InMemorySettingsStore {
public:
    explicit JsonFileSettingsStore(QString filePath);

    // `<AppConfigLocation>/settings.json`.
    static QString defaultFilePath();

    const QString& filePath() const { return _path; }
    // Where a corrupt file was moved at load, if it was.
    const QString& corruptCopyPath() const { return _corruptCopy; }
    QString startupNotice() const override;

    bool remove(const QString& key) override;

    // How the file is replaced; tests make it fail.
    std::function<QString(const QString& path, const QByteArray& bytes)> writeFile;

protected:
    bool writeOut() override;
    void keepForRollback() override { _foreignBefore = _foreign; }
    void putBack() override { _foreign = std::move(_foreignBefore); }

private:
    void load();

    QString _path;
    QString _corruptCopy;
    channels::Value _foreign = channels::Value::object();
    channels::Value _foreignBefore;
};

}  // namespace vantorel::console
