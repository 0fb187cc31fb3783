#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantorel::console {

class VantorelHomeState;

// The controller's share of the mixer: settings, the driver, reconnection and status publishing.
class MixerConnection : public QObject {
    Q_OBJECT
public:
    explicit MixerConnection(VantorelHomeState& home);

    bool mixerConnected = false;
    bool mixerConnecting = false;
    QString mixerStatusMessage = QStringLiteral("No mixer configured");

    QCoro::Task<> loadMixerSettings();
    QCoro::Task<> publishMixerStatus();

    // Shutdown steps, called by the controller in its order.
    void cancelReconnectTimer();
    void releaseMeterNotifiers();
    void disconnectDriver();
    void releaseStatusNotifier();

private:
    VantorelHomeState& _home;
};

}  // namespace vantorel::console
