/*
 * Mirrors the machine's output volume, mute state and device over a platform channel. Readings
 * arrive by polling or by push, and both feed answered() and missed(), which age the last reading
 * from fresh through stale to lost. Changes from the user go the other way: the local state moves
 * first, then the new level is sent. While the master fader is dragged, readings leave the volume
 * alone, and the end of the drag asks for a new one. The coroutines check that the controller and
 * its screen still exist before they touch state after a wait.
 */
#include "console/audio/system_audio_state.h"

#include "channels/platform_words.h"
#include "console/main/controller_guard.h"
#include "console/main/vantorel_home_state.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vantorel::console {

using channels::MethodResult;
using channels::Value;

namespace {
const platform::PlatformWords& words = platform::kWords;

// NaN is caught first because std::clamp would let it through: its comparisons with NaN are false.
// A level of 1.3 becomes 1.
double clamped(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// The text of a key when it holds one.
std::optional<QString> text(const Value& map, const char* key)
{
    auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// A missing key or a value that is not a boolean counts as false.
bool isTrue(const Value& map, const char* key)
{
    auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}
}  // namespace

// As a QObject child of home, this object is deleted with it, so a coroutine resuming later must
// not touch members before checking its guard.
SystemAudioState::SystemAudioState(VantorelHomeState& home)
    : QObject(&home)
    , systemAudioMessage(QString::fromUtf8(words.checkingMessage))
    , _controller(home)
{
}

bool SystemAudioState::screenExists() const { return _controller.mounted(); }

void SystemAudioState::applyVolume(double volume)
{
    masterVolume = clamped(volume);
    masterVolumeKnown = true;
    // Zero does not overwrite restoreVolume, so a reading of 0.6 followed by 0 still lets
    // toggleMute return to 0.6.
    if (masterVolume > 0)
        restoreVolume = masterVolume;
    masterMuted = masterVolume <= 0.0001;
}

QString SystemAudioState::ageText() const
{
    // Empty while the reading is current, and also when there never was one, since there is no age
    // to tell.
    if (!_lastAnswer || (freshness != SourceFreshness::Stale && freshness != SourceFreshness::Lost))
        return {};
    return noAnswerText(now() - *_lastAnswer);
}

void SystemAudioState::answered()
{
    _lastAnswer = now();
    // Clearing the count means only misses in a row lead to stale or lost.
    _missedPolls = 0;
    freshness = SourceFreshness::Fresh;
}

bool SystemAudioState::missed()
{
    // Answers whether the earlier reading may still be shown. On false the callers fall back to
    // what the failed attempt says, or to unsupported.
    ++_missedPolls;
    // Never read: there is nothing to keep, and nothing to say the age of.
    if (!_lastAnswer || _missedPolls >= lostAfterMissedPolls) {
        freshness = SourceFreshness::Lost;
        return false;
    }
    if (_missedPolls >= staleAfterMissedPolls)
        freshness = SourceFreshness::Stale;
    return true;
}

bool SystemAudioState::isNotAnswering(const Value& status)
{
    // Silence is recognised by the exact message text together with a missing or false supported
    // flag, so the sender has to use the same wording. A status without a message does not match.
    return !isTrue(status, "supported")
        && text(status, "message") == QString::fromUtf8(words.serverNotAnsweringMessage);
}

QCoro::Task<> SystemAudioState::refreshSystemAudio()
{
    // Skips the whole poll during a drag, so it does not count as a missed one either.
    if (draggingMasterFader)
        co_return;
    const ControllerGuard guard(&_controller);
    MethodResult result;
    try {
        result = co_await guard(_controller.systemAudioChannel.invokeMethod("getStatus"));
    } catch (const ControllerGone&) {
        // Leaves without touching a member, as this object goes away with the controller.
        co_return;
    } catch (const std::exception& e) {
        if (!guard || !screenExists())
            co_return;
        systemAudioMessage = QStringLiteral("Audio status error: ") + QString::fromUtf8(e.what());
        if (!missed())
            systemAudioSupported = false;
        emit systemAudioChanged();
        co_return;
    }
    if (!screenExists())
        co_return;
    // Not a missed poll: without an implementation there is nothing to wait for, so support ends
    // at once.
    if (result.isNotImplemented()) {
        systemAudioSupported = false;
        systemAudioMessage = QString::fromUtf8(words.onlyInAppMessage);
    } else if (result.isError()) {
        systemAudioMessage = result.message() && !result.message()->empty()
            ? QString::fromStdString(*result.message())
            : QString::fromUtf8(words.unreadableMessage);
        if (!missed())
            systemAudioSupported = false;
    } else {
        const Value& status = result.value();
        // A null answer changes nothing, neither the miss count nor the freshness, and emits no
        // signal.
        if (status.is_null())
            co_return;
        if (!status.is_object()) {
            systemAudioMessage = QStringLiteral("Audio status error: the status is not a map.");
            if (!missed())
                systemAudioSupported = false;
        } else if (isNotAnswering(status) && missed()) {
            // The reading before the silence still stands, marked with its age once it is old.
            systemAudioMessage = QString::fromUtf8(words.serverNotAnsweringMessage);
        } else {
            // A silent status also gets here once missed() has answered false. It must not count
            // as an answer, or Lost would turn back into Fresh.
            if (!isNotAnswering(status))
                answered();
            systemAudioSupported = isTrue(status, "supported");
            systemAudioDeviceName = text(status, "deviceName").value_or(QStringLiteral("Unknown audio device"));
            systemAudioMessage
                = text(status, "message")
                      .value_or(systemAudioSupported
                                    ? QString::fromUtf8(words.availableMessage)
                                    : QStringLiteral("This output device does not expose software volume control."));
            // A drag that began while the answer was on its way keeps the fader where the finger is.
            if (systemAudioSupported && !draggingMasterFader) {
                auto v = status.find("volume");
                if (v != status.end() && v->is_number())
                    applyVolume(v->get<double>());
            }
        }
    }
    emit systemAudioChanged();
}

void SystemAudioState::_applySystemAudioStatus(const Value& status)
{
    if (!screenExists() || !status.is_object())
        return;
    // A pushed silence counts towards the same limit as a missed poll. While the old reading may
    // stand, only the message changes; after that the pushed status is applied in full.
    if (isNotAnswering(status)) {
        if (missed()) {
            systemAudioMessage = QString::fromUtf8(words.serverNotAnsweringMessage);
            emit systemAudioChanged();
            return;
        }
    } else {
        answered();
    }
    systemAudioSupported = isTrue(status, "supported");
    systemAudioDeviceName = text(status, "deviceName").value_or(QString::fromUtf8(words.pushedStatusDeviceName));
    systemAudioMessage = text(status, "message").value_or(QString::fromUtf8(words.pushedStatusMessage));
    auto v = status.find("volume");
    if (systemAudioSupported && v != status.end() && v->is_number() && !draggingMasterFader)
        applyVolume(v->get<double>());
    emit systemAudioChanged();
}

void SystemAudioState::updateMasterVolume(double level)
{
    // Updates the state and signals before sending, so the fader follows the finger without
    // waiting for the channel. The send is not awaited; _setSystemVolume reports its own failures.
    const double v = clamped(level);
    masterVolume = v;
    masterVolumeKnown = true;
    if (v > 0) {
        restoreVolume = v;
        masterMuted = false;
    } else {
        masterMuted = true;
    }
    emit systemAudioChanged();
    _setSystemVolume(v);
}

QCoro::Task<> SystemAudioState::_setSystemVolume(double level)
{
    const ControllerGuard guard(&_controller);
    Value arguments = Value::object();
    arguments["volume"] = clamped(level);
    MethodResult result;
    QString failure;
    try {
        // The guard does not wrap this call, so it is tested after the try block, before any
        // member is used.
        result = co_await _controller.systemAudioChannel.invokeMethod("setVolume", std::move(arguments));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!guard || !screenExists())
        co_return;
    if (failure.isEmpty() && result.isNotImplemented())
        failure = QString::fromUtf8(words.onlyInAppMessage);
    // Covers a thrown exception and a missing implementation. An error reply is handled separately
    // below, because it also replaces the status message.
    if (!failure.isEmpty()) {
        _controller.showActionMessage(QStringLiteral("System volume could not be changed: ") + failure);
        co_return;
    }
    if (result.isError()) {
        systemAudioMessage = result.message() && !result.message()->empty()
            ? QString::fromStdString(*result.message())
            : QString::fromUtf8(words.changeFailedMessage);
        _controller.showActionMessage(systemAudioMessage);
        emit systemAudioChanged();
        // The local level was already changed, so a new reading brings the fader back to what the
        // machine really has. Its failure is swallowed, as the error has been shown.
        try {
            co_await refreshSystemAudio();
        } catch (const std::exception&) {
        }
        co_return;
    }
    const Value& status = result.value();
    if (!status.is_object())
        co_return;
    // The volume in the reply is not read: the fader keeps the level updateMasterVolume set, even
    // if the user has moved on since.
    systemAudioSupported = isTrue(status, "supported");
    if (auto name = text(status, "deviceName"))
        systemAudioDeviceName = *name;
    systemAudioMessage = text(status, "message").value_or(QString::fromUtf8(words.updatedMessage));
    emit systemAudioChanged();
}

void SystemAudioState::toggleMute()
{
    if (!systemAudioSupported)
        return;
    if (masterMuted) {
        // With no audible level remembered, unmuting goes to 0.85.
        updateMasterVolume(restoreVolume > 0 ? restoreVolume : 0.85);
        _controller.showActionMessage(QStringLiteral("SYSTEM AUDIO UNMUTED"));
        return;
    }
    if (masterVolume > 0)
        restoreVolume = masterVolume;
    // Passing 0 marks the state muted and leaves restoreVolume as it is, so muting at 0.6 and
    // unmuting sends 0.6 again.
    updateMasterVolume(0);
    _controller.showActionMessage(QStringLiteral("SYSTEM AUDIO MUTED"));
}

void SystemAudioState::beginMasterFaderDrag() { draggingMasterFader = true; }

void SystemAudioState::endMasterFaderDrag()
{
    // The flag must be cleared first, since refreshSystemAudio returns at once while it is set.
    draggingMasterFader = false;
    refreshSystemAudio();
}

}  // namespace vantorel::console
