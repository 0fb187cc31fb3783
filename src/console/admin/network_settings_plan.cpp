#include "console/admin/network_settings_plan.h"

#include "channels/log.h"
#include "console/remote/remote_publisher.h"

#include <QSet>

#include <optional>

namespace vantorel::console {

namespace {

// 1 to 65535 after trimming; none otherwise.
std::optional<int> portOf(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

const QString kSecureWriteError = QStringLiteral("The secure store could not be written.");

// What the settings store held for `keys` before a save: put back as one when the save fails
// after its writes.
struct Before {
    std::vector<std::pair<QString, std::optional<SettingValue>>> values;
    static Before of(const SettingsStore& store, const QStringList& keys)
    {
        Before b;
        for (const QString& k : keys)
            b.values.emplace_back(k, store.value(k));
        return b;
    }
    bool restore(SettingsStore& store) const
    {
        SettingsTransaction t(store);
        for (const auto& [k, v] : values)
            v ? store.setValue(k, *v) : store.remove(k);
        return t.commit();
    }
};

std::optional<QString> changeTo(const QString& value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

}  // namespace

QStringList NetworkSettingsPlan::settingKeys() const
{
    QStringList keys;
    for (const auto& [key, value] : settings)
        keys << key;
    return keys;
}

SecretChanges NetworkSettingsPlan::secretChanges() const
{
    SecretChanges changes;
    for (const NetworkSecretWrite& w : secrets)
        changes.emplace_back(w.key, changeTo(w.value));
    return changes;
}

SecretChanges NetworkSettingsPlan::secretRollback() const
{
    SecretChanges changes;
    for (const NetworkSecretWrite& w : secrets)
        changes.emplace_back(w.key, changeTo(w.previous));
    return changes;
}

std::variant<QString, NetworkSettingsPlan> planNetworkSettingsSave(const NetworkSettingsForm& form,
                                                                   const LoadedNetworkSecrets& loaded)
{
    const auto destinationPort = portOf(form.destinationPort);
    const auto oscPort = portOf(form.oscPort);
    const auto plainPort = portOf(form.plainUdpPort);
    const auto remotePort = portOf(form.remotePort);
    if (!destinationPort || !oscPort || !plainPort || !remotePort)
        return QStringLiteral("Enter valid port numbers between 1 and 65535.");
    const QString destination = form.destination.trimmed();
    if (form.outputEnabled && destination.isEmpty())
        return QStringLiteral("Enter a destination address before enabling network output.");
    // Services switched off count too: switching one on later must not bring a clash.
    if (QSet<int>{*destinationPort, *oscPort, *plainPort, *remotePort}.size() != 4)
        return QStringLiteral("Each network service must use a different port.");

    NetworkSettingsPlan plan;
    plan.settings = {
        {network_key::outputEnabled, SettingValue(form.outputEnabled)},
        {network_key::oscEnabled, SettingValue(form.oscEnabled)},
        {network_key::bonjourEnabled, SettingValue(form.discoveryEnabled)},
        {network_key::outputDestination, SettingValue(destination)},
        {network_key::outputPort, SettingValue(qint64(*destinationPort))},
        {network_key::oscPort, SettingValue(qint64(*oscPort))},
        {network_key::plainUdpPort, SettingValue(qint64(*plainPort))},
        {network_key::remotePort, SettingValue(qint64(*remotePort))},
        {network_key::outputProtocol, SettingValue(QStringLiteral("UDP"))},
        {network_key::networkInterface, SettingValue(form.networkInterface)},
    };
    // A secret the store could not read is never written: its field was locked and empty, and
    // writing that would delete what the store still holds.
    const auto secret = [&plan](const QString& key, const QString& typed, const LoadedNetworkSecret& was) {
        const QString value = typed.trimmed();
        if (!was.unreadable && value != was.value)
            plan.secrets.push_back({key, value, was.value});
    };
    secret(network_key::passcode, form.passcode, loaded.passcode);
    secret(network_key::remotePin, form.remotePin, loaded.remotePin);
    return plan;
}

QCoro::Task<QString> carryOutNetworkSettingsPlan(NetworkSettingsPlan plan, std::shared_ptr<SettingsStore> settings,
                                                 std::shared_ptr<SecureStore> secure, QPointer<RemotePublisher> remote)
{
    const Before before = Before::of(*settings, plan.settingKeys());
    QString failure;
    bool secretsWritten = false;
    bool settingsWritten = false;
    if (!plan.secrets.empty()) {
        secretsWritten = co_await secure->writeAll(plan.secretChanges());
        if (!secretsWritten)
            failure = kSecureWriteError;
    }
    if (failure.isEmpty()) {
        SettingsTransaction transaction(*settings);
        for (const auto& [k, v] : plan.settings)
            settings->setValue(k, v);
        settingsWritten = transaction.commit();
        if (!settingsWritten)
            failure = settings->lastWriteError();
    }
    // Advertising starts only once everything is stored; the shell binds the new port before it
    // lets go of the old one, so a port it cannot take leaves the old service running.
    if (failure.isEmpty() && plan.restartAdvertising && remote) {
        const QString refused = co_await remote->applyAdvertisement();
        if (!refused.isEmpty())
            failure = refused;
    }
    if (!failure.isEmpty()) {
        // Nothing of a failed save stays stored: the service runs on as it was.
        bool restored = !settingsWritten || before.restore(*settings);
        if (secretsWritten)
            restored = (co_await secure->writeAll(plan.secretRollback())) && restored;
        if (!restored)
            log::debug(QStringLiteral("A failed network save could not put back every earlier value."));
    }
    co_return failure;
}

}  // namespace vantorel::console
