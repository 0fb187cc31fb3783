#pragma once

#include "channels/method_result.h"

#include <QObject>
#include <qcoro/qcorotask.h>

namespace vantorel::console {

class VantorelHomeState;

// The console's side of the remote-device service: advertisement, layout publishing and the
// mixer commands remote devices send.
class RemotePublisher : public QObject {
    Q_OBJECT
public:
    explicit RemotePublisher(VantorelHomeState& home);

    QCoro::Task<> _updateMacBonjourAdvertisement();
    QCoro::Task<> _publishActiveLayoutToRemote();
    QCoro::Task<channels::MethodResult> handleRemoteDiscoveryCall(channels::MethodCall call);

private:
    VantorelHomeState& _home;
};

}  // namespace vantorel::console
