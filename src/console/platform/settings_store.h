#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

namespace vantorel::console {

// The five kinds of value the settings store keeps.
using SettingValue = std::variant<QString, bool, qint64, double, QStringList>;

// Per-user key-value settings, insertion ordered. Getters answer nothing for an absent key and
// for a key that holds another kind of value, so a mistyped value falls back like an absent one.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<SettingValue> value(const QString& key) const = 0;
    virtual QStringList keys() const = 0;
    // Returns false when the change could not be made durable; memory holds it either way.
    virtual bool setValue(const QString& key, const SettingValue& value) = 0;
    virtual bool remove(const QString& key) = 0;
    // What the operator must be told once at start about how the store was found (for example a
    // damaged file set aside), or "" when nothing.
    virtual QString startupNotice() const { return {}; }

    bool contains(const QString& key) const { return value(key).has_value(); }
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    bool setString(const QString& key, const QString& v) { return setValue(key, SettingValue(v)); }
    bool setBool(const QString& key, bool v) { return setValue(key, SettingValue(v)); }
    bool setInt(const QString& key, qint64 v) { return setValue(key, SettingValue(v)); }
    bool setDouble(const QString& key, double v) { return setValue(key, SettingValue(v)); }
    bool setStringList(const QString& key, const QStringList& v) { return setValue(key, SettingValue(v)); }

    // Settings that belong together are written in one transaction; see SettingsTransaction.
    virtual void beginTransaction() = 0;
    virtual bool commitTransaction() = 0;
    virtual void rollbackTransaction() = 0;

    // Why the latest write that answered false was not made durable, in the operator's words.
    QString lastWriteError() const
    {
        return _lastWriteError.isEmpty() ? QStringLiteral("The settings could not be written.") : _lastWriteError;
    }

protected:
    QString _lastWriteError;
};

// Settings that belong together, written as one: while the transaction is open, setValue and
// remove change only what the store holds in memory and answer true; commit() then makes every
// change durable in one write, or none of them, putting back every key as it was before the
// transaction. A transaction destroyed without commit() (an exception, an early return) puts
// everything back. Transactions nest; only the outermost writes, and a rolled-back inner one
// makes the outer commit fail.
class SettingsTransaction {
public:
    explicit SettingsTransaction(SettingsStore& store)
        : _store(&store)
    {
        store.beginTransaction();
    }
    ~SettingsTransaction()
    {
        if (_store)
            _store->rollbackTransaction();
    }
    SettingsTransaction(const SettingsTransaction&) = delete;
    SettingsTransaction& operator=(const SettingsTransaction&) = delete;

    // False when nothing was written; the store's lastWriteError() says why.
    bool commit()
    {
        SettingsStore* store = std::exchange(_store, nullptr);
        return store && store->commitTransaction();
    }

private:
    SettingsStore* _store;
};

}  // namespace vantorel::console
