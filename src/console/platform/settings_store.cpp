/*
 * Answers the typed getters by fetching the stored value and letting it through only when it holds
 * exactly the type asked for. Nothing is converted: a qint64 5 asked for with getDouble reads as
 * nothing, just as an absent key does.
 */
#include "console/platform/settings_store.h"

namespace vantorel::console {

namespace {
template <typename T> std::optional<T> typed(const std::optional<SettingValue>& v)
{
    if (v && std::holds_alternative<T>(*v))
        return std::get<T>(*v);
    return std::nullopt;
}
}  // namespace

std::optional<QString> SettingsStore::getString(const QString& key) const { return typed<QString>(value(key)); }
std::optional<bool> SettingsStore::getBool(const QString& key) const { return typed<bool>(value(key)); }
std::optional<qint64> SettingsStore::getInt(const QString& key) const { return typed<qint64>(value(key)); }
std::optional<QStringList> SettingsStore::getStringList(const QString& key) const
{
    return typed<QStringList>(value(key));
}

std::optional<double> SettingsStore::getDouble(const QString& key) const { return typed<double>(value(key)); }

}  // namespace vantorel::console
