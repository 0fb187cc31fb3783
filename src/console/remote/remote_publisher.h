#pragma once

#include "channels/method_result.h"

#include "console/platform/secure_store.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace vantorel::console {

class VantorelHomeState;

// The console's side of the remote-device service: advertisement, layout publishing and the
// mixer commands remote devices send. Main thread; both publishing operations never fail towards
// their caller (failures go to the debug log) and are safe to call at any time, also while
// another one is still in flight: the latest call's settings are what the shell ends up with.
class RemotePublisher : public QObject {
    Q_OBJECT
public:
    explicit RemotePublisher(VantorelHomeState& home);

    QCoro::Task<> _updateMacBonjourAdvertisement();
    // The same, answering "" when the shell took the advertisement (or a later call speaks for
    // this one) and otherwise the shell's reason, such as a port it could not bind.
    QCoro::Task<QString> applyAdvertisement();
    QCoro::Task<> _publishActiveLayoutToRemote();
    QCoro::Task<channels::MethodResult> handleRemoteDiscoveryCall(channels::MethodCall call);
    // How many companion devices completed their handshake, as the shell last said.
    int connectedDevices() const { return _connectedDevices; }

    // The network passcode: the secure store's entry, or a value the settings store still holds
    // (moved over to the secure store); found with "" when there is none. A store that could not
    // be read answers unreadable: never "no passcode".
    QCoro::Task<SecretRead> readNetworkPasscode();

    // While the passcode cannot be read, the advertisement is tried again this often, so the
    // service opens again once the store answers.
    int passcodeRetryMs = 5000;

signals:
    void connectedDevicesChanged(int count);

private:
    QCoro::Task<channels::MethodResult> handleRemoteMixerCommand(channels::Value arguments);

    VantorelHomeState& _controller;
    std::uint64_t _advertisementGeneration = 0;
    QTimer _passcodeRetry;
    // The start the shell holds while the passcode could not be read; the retries resend nothing
    // until something changed.
    channels::Value _lockedStart;
    int _connectedDevices = 0;
};

}  // namespace vantorel::console
