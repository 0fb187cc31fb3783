#pragma once

#include "channels/value.h"
#include "console/main/source_freshness.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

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

    // How old the reading is. A read that fails (the sound server does not answer, the channel
    // fails) is a missed poll: the last reading stays through one, is marked old from
    // `staleAfterMissedPolls` on and dropped at `lostAfterMissedPolls`.
    using Clock = std::chrono::steady_clock;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    int staleAfterMissedPolls = 2;
    int lostAfterMissedPolls = 3;
    SourceFreshness freshness = SourceFreshness::Unknown;
    // "no answer for N s" since the last reading; empty while the reading is fresh.
    QString ageText() const;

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
    // A status the device answered (whatever it says of the volume).
    void answered();
    // A read that got no answer from the device; true when the last reading still stands.
    bool missed();
    // The shell's answer for a sound server that does not answer it.
    static bool isNotAnswering(const channels::Value& status);
    bool screenExists() const;

    VantorelHomeState& _controller;
    std::optional<Clock::time_point> _lastAnswer;
    int _missedPolls = 0;
};

}  // namespace vantorel::console
