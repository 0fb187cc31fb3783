#pragma once

#include "channels/value.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantorel::console {

class VantorelHomeState;

// The computer's output volume as the Sound page shows it.
class SystemAudioState : public QObject {
    Q_OBJECT
public:
    explicit SystemAudioState(VantorelHomeState& home);

    double masterVolume = 0.85;
    double restoreVolume = 0.85;
    bool masterMuted = false;
    bool systemAudioSupported = false;
    bool draggingMasterFader = false;
    QString systemAudioDeviceName = QStringLiteral("Checking audio output…");
    QString systemAudioMessage = QStringLiteral("Reading the Mac audio output device.");

    QCoro::Task<> refreshSystemAudio();
    void _applySystemAudioStatus(const channels::Value& status);

private:
    VantorelHomeState& _home;
};

}  // namespace vantorel::console
