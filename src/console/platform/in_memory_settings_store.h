#pragma once

#include "console/platform/settings_store.h"

#include <vector>

namespace vantorel::console {

// Settings that live only as long as the object: for tests.
class InMemorySettingsStore : public SettingsStore {
public:
    std::optional<SettingValue> value(const QString& key) const override;
    QStringList keys() const override;
    bool setValue(const QString& key, const SettingValue& value) override;
    bool remove(const QString& key) override;
    void beginTransaction() override;
    bool commitTransaction() override;
    void rollbackTransaction() override;
    bool inTransaction() const { return _depth > 0; }

    // Tests inject write failures to check that a failed save is reported, not hidden: every
    // write, or those after the first `writesBeforeFailure`.
    bool failWrites = false;
    int writesBeforeFailure = -1;
    // Writes made: one per change outside a transaction, one per committed transaction.
    int writeCount = 0;

protected:
    // Makes what memory holds durable; false (with _lastWriteError) when it could not.
    virtual bool writeOut();
    virtual void keepForRollback() { }
    virtual void putBack() { }

    std::vector<std::pair<QString, SettingValue>> _entries;

private:
    int _depth = 0;
    bool _innerRolledBack = false;
    std::vector<std::pair<QString, SettingValue>> _before;
};

}  // namespace vantorel::console
