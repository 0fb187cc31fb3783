/*
 * Keeps settings in a vector in insertion order and gives them nestable transactions. A change
 * outside a transaction calls writeOut at once; inside one, only the outermost commit does. The
 * outermost begin takes a copy of the entries, and a failed commit or a rollback puts it back,
 * with keepForRollback and putBack letting a subclass do the same for its own state.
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

bool InMemorySettingsStore::writeOut()
{
    ++writeCount;
    // With writesBeforeFailure at 2, writes 1 and 2 succeed and the third fails; a negative value
    // turns this limit off.
    const bool fails = failWrites || (writesBeforeFailure >= 0 && writeCount > writesBeforeFailure);
    if (fails)
        _lastWriteError = QStringLiteral("Injected write failure.");
    return !fails;
}

bool InMemorySettingsStore::setValue(const QString& key, const SettingValue& value)
{
    auto it = std::find_if(_entries.begin(), _entries.end(), [&](const auto& e) { return e.first == key; });
    if (it == _entries.end())
        _entries.emplace_back(key, value);
    else
        it->second = value;
    // Inside a transaction success means only that memory was changed; the write and its failure
    // come at the commit.
    return inTransaction() || writeOut();
}

bool InMemorySettingsStore::remove(const QString& key)
{
    std::erase_if(_entries, [&](const auto& e) { return e.first == key; });
    return inTransaction() || writeOut();
}

void InMemorySettingsStore::beginTransaction()
{
    if (_depth++ > 0)
        return;
    _before = _entries;
    _innerRolledBack = false;
    keepForRollback();
}

bool InMemorySettingsStore::commitTransaction()
{
    if (_depth == 0)
        return false;
    // An inner commit writes nothing and reports true; the outermost one decides for the whole.
    if (--_depth > 0)
        return true;
    if (!_innerRolledBack && writeOut()) {
        _before.clear();
        return true;
    }
    if (_innerRolledBack)
        _lastWriteError = QStringLiteral("A part of the change failed, so none of it was kept.");
    _entries = std::move(_before);
    _before.clear();
    putBack();
    return false;
}

void InMemorySettingsStore::rollbackTransaction()
{
    if (_depth == 0)
        return;
    if (--_depth > 0) {
        // The copy belongs to the outermost level, so an inner rollback can't undo its own part.
        // It marks the whole transaction instead, and the outermost commit then fails and restores
        // everything.
        _innerRolledBack = true;
        return;
    }
    _entries = std::move(_before);
    _before.clear();
    putBack();
}

}  // namespace vantorel::console
