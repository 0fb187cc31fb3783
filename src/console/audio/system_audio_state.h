#pragma once

#include "channels/value.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantorel::console {

class VantorelHomeState;

// The computer's output volume as the Sound page shows it: the controller's share of the
// master fader. Main thread only; every coroutine returns quietly once the controller or its
// screen is gone.
class SystemAudioState : public QObject {
    Q_OBJECT
public:
    explicit SystemAudioState(VantorelHomeState& home);

    double masterVolume = 0.85;
    // Whether masterVolume is a reading (or the operator's own setting) rather than the default.
    bool masterVolumeKnown = false;
    double restoreVolume = 0.85;
    bool masterMuted = false;
    bool systemAudioSupported = false;
    bool draggingMasterFader = false;
    QString systemAudioDeviceName = QStringLiteral("Checking audio output…");
    QString systemAudioMessage;

    // Reads the device's status through the channel and shows it (skipped while dragging).
    QCoro::Task<> refreshSystemAudio();
    // A status pushed by the shell.
    void _applySystemAudioStatus(const channels::Value& status);
    // A fader change or the mute button: shows the level at once and sends it without waiting.
    void updateMasterVolume(double level);
    QCoro::Task<> _setSystemVolume(double level);
    void toggleMute();

    // The fader's drag, from its press to its release.
    void beginMasterFaderDrag();
    void endMasterFaderDrag();

signals:
    // Any of the fields above.
    void systemAudioChanged();

private:
    void applyVolume(double volume);
    bool screenExists() const;

    VantorelHomeState& _controller;
};

}  // namespace vantorel::console
