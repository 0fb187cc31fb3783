/*
 * Keeps settings as key-value pairs in a vector searched from the front, so `keys()` lists them in
 * the order they were first set. Lookups hand out copies. Both mutators count the call and change
 * memory first, and only then report an injected failure.
 */
#include "console/platform/in_memory_settings_store.h"

#include <algorithm>

namespace vantorel::console {

std::optional<SettingValue> InMemorySettingsStore::value(const QString& key) const
{
    auto it = std::find_if(_entries.begin(), _entries.end(), [&](const auto& e) { return e.first == key; });
    if (it == _entries.end())
        return std::nullopt;
    return it->second;
}

QStringList InMemorySettingsStore::keys() const
{
    QStringList out;
    for (const auto& e : _entries)
        out << e.first;
    return out;
}

bool InMemorySettingsStore::setValue(const QString& key, const SettingValue& value)
{
    ++writeCount;
    auto it = std::find_if(_entries.begin(), _entries.end(), [&](const auto& e) { return e.first == key; });
    // A known key is overwritten in place and keeps its position; only a new key goes to the end.
    if (it == _entries.end())
        _entries.emplace_back(key, value);
    else
        it->second = value;
    if (failWrites)
        _lastWriteError = QStringLiteral("Injected write failure.");
    return !failWrites;
}

bool InMemorySettingsStore::remove(const QString& key)
{
    ++writeCount;
    std::erase_if(_entries, [&](const auto& e) { return e.first == key; });
    if (failWrites)
        _lastWriteError = QStringLiteral("Injected write failure.");
    return !failWrites;
}

}  // namespace vantorel::console
