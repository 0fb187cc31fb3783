#pragma once

#include "console/platform/secure_store.h"
#include "console/platform/settings_store.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace vantorel::console {

class RemotePublisher;

// The keys the NETWORK tab reads and writes.
namespace network_key {
inline const QString outputEnabled = QStringLiteral("network_output_enabled");
inline const QString outputDestination = QStringLiteral("network_output_destination");
inline const QString outputPort = QStringLiteral("network_output_port");
inline const QString outputProtocol = QStringLiteral("network_output_protocol");
inline const QString networkInterface = QStringLiteral("network_interface");
inline const QString oscEnabled = QStringLiteral("network_osc_enabled");
inline const QString oscPort = QStringLiteral("network_osc_port");
inline const QString plainUdpPort = QStringLiteral("network_plain_udp_port");
inline const QString remotePort = QStringLiteral("network_remote_port");
inline const QString bonjourEnabled = QStringLiteral("network_bonjour_enabled");
// In the secure store.
inline const QString passcode = QStringLiteral("network_passcode");
inline const QString remotePin = QStringLiteral("remote_pin");
}  // namespace network_key

// The NETWORK tab's fields as the operator left them: texts untrimmed, secrets as typed.
struct NetworkSettingsForm {
    bool outputEnabled = false;
    QString destination;
    QString destinationPort;
    QString networkInterface;
    bool oscEnabled = false;
    QString oscPort;
    QString plainUdpPort;
    QString remotePort;
    QString passcode;
    QString remotePin;
    bool discoveryEnabled = true;
};

// A secret as the tab loaded it from the secure store.
struct LoadedNetworkSecret {
    QString value;
    // The store could not say what it holds: the secret is left exactly as it is.
    bool unreadable = false;
};

struct LoadedNetworkSecrets {
    LoadedNetworkSecret passcode;
    LoadedNetworkSecret remotePin;
};

// One secret a save changes.
struct NetworkSecretWrite {
    QString key;
    QString value;     // empty: the entry is removed
    QString previous;  // what a save that fails later puts back (empty: removed)
};

// What a save does, in this order: the secrets (the passcode first, so nothing that opens the
// service is stored before it), then every setting in one transaction, then the advertisement.
// A step that fails undoes the ones before it.
struct NetworkSettingsPlan {
    std::vector<std::pair<QString, SettingValue>> settings;
    // Only the secrets that changed and could be read.
    std::vector<NetworkSecretWrite> secrets;
    // The advertisement carries the port, the passcode and the discovery switch, so it is
    // restarted after every save: a new passcode protects at once, not at the next restart.
    bool restartAdvertising = true;

    QStringList settingKeys() const;
    SecretChanges secretChanges() const;
    // The changes that put back what the secrets were before the save.
    SecretChanges secretRollback() const;
};

// The operator's message when `form` cannot be saved, or what saving it does.
std::variant<QString, NetworkSettingsPlan> planNetworkSettingsSave(const NetworkSettingsForm& form,
                                                                   const LoadedNetworkSecrets& loaded);

// Carries `plan` out against the two stores and, once everything is stored, the advertisement
// through `remote` (none: nothing to restart). Answers "" when all of it took, and otherwise why
// not in the operator's words, after putting back every value the save had written.
QCoro::Task<QString> carryOutNetworkSettingsPlan(NetworkSettingsPlan plan, std::shared_ptr<SettingsStore> settings,
                                                 std::shared_ptr<SecureStore> secure, QPointer<RemotePublisher> remote);

}  // namespace vantorel::console
