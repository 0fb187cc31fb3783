#pragma once

#include "channels/method_result.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace vantorel::shell {

class AppDelegate;

// The remote-device service behind vantorel/remote_discovery: Bonjour, handshakes, layout
// transfer, commands and status broadcasts.
class RemoteDiscoveryService : public QObject {
    Q_OBJECT
public:
    explicit RemoteDiscoveryService(AppDelegate& delegate);

    static QCoro::Task<channels::MethodResult> handle(QPointer<AppDelegate> delegate, channels::MethodCall call);
};

}  // namespace vantorel::shell
