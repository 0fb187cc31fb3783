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

    // Tests inject write failures to check that a failed save is reported, not hidden.
    bool failWrites = false;
    int writeCount = 0;

protected:
    std::vector<std::pair<QString, SettingValue>> _entries;
};

}  // namespace vantorel::console
