/*
 * Publishes the console's show to remote devices over the controller's remote discovery channel,
 * and answers the calls that come back over it. Signals from the controller and the mixer start
 * the outgoing work: a changed show name renews the advertisement, while changed layout content or
 * faders send the active layout again. Both need an active layout; without one, advertising is
 * stopped and no layout is sent. Incoming calls report the device count, a command already carried
 * out, or a fader or mute command, which goes to the mixer driver before the console's own state
 * follows. These methods are coroutines, so the controller or mixer may be gone after an await,
 * and the guards are tested before either is used again.
 */
#include "console/remote/remote_publisher.h"

#include "channels/log.h"
#include "channels/platform_words.h"
#include "console/main/controller_guard.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/workspace/layout_library.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vantorel::console {

using channels::MethodCall;
using channels::MethodResult;
using channels::Value;

namespace {

const QString kBonjourEnabledKey = QStringLiteral("network_bonjour_enabled");
const QString kRemotePortKey = QStringLiteral("network_remote_port");
// Names the passcode in both places it can be: the secure store and the older entry in the
// settings.
const QString kPasscodeKey = QStringLiteral("network_passcode");
constexpr qint64 kDefaultRemotePort = 54013;

MethodResult failure(const char* code, const char* message) { return MethodResult::error(code, std::string(message)); }

// A "not implemented" answer gets its own wording here instead of going through its error text.
QString resultText(const MethodResult& result)
{
    return result.isNotImplemented() ? QStringLiteral("not implemented") : QString::fromStdString(result.errorText());
}

// "Any value is turned into its text form."
std::string textForm(const Value& arguments, const char* key)
{
    // A missing key gives empty text, a string comes back without quotes, and any other value as
    // its JSON: 12 becomes "12" and null becomes "null".
    const auto it = arguments.find(key);
    if (it == arguments.end())
        return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

RemotePublisher::RemotePublisher(VantorelHomeState& home)
    : QObject(&home)
    , _controller(home)
{
    // Each unreadable passcode arms the timer for one more attempt, so retries end by themselves
    // once a read succeeds.
    _passcodeRetry.setSingleShot(true);
    connect(&_passcodeRetry, &QTimer::timeout, this, [this] { _updateMacBonjourAdvertisement(); });
    // The console's devices see the show as the console has it: every change of what they show
    // is published before the operation that made it is done.
    home.showNameChanged.connect(this, [this] { return _updateMacBonjourAdvertisement(); });
    home.layoutContentChanged.connect(this, [this] { return _publishActiveLayoutToRemote(); });
    // Fader changes are published only if the controller already has its mixer when this
    // constructor runs.
    if (home.mixer)
        home.mixer->mixerFadersChanged.connect(this, [this] { return _publishActiveLayoutToRemote(); });
}

// Returns an unreadable result unchanged and leaves the settings alone, so callers can tell "could
// not read" from "no passcode". When neither place holds one, the result is found with empty text.
QCoro::Task<SecretRead> RemotePublisher::readNetworkPasscode()
{
    const ControllerGuard guard(&_controller, this);
    auto secure = _controller.platform.secureStore;
    auto settings = _controller.platform.settings;
    const SecretRead read = co_await secure->read(kPasscodeKey);
    if (read.isUnreadable())
        co_return read;
    std::optional<QString> stored;
    if (read.isFound())
        stored = read.value;
    const auto legacy = settings->value(kPasscodeKey);
    if (!legacy)
        co_return SecretRead::found(stored.value_or(QString()));
    // The old entry may be stored as text or as a whole number, so 1234 is read as "1234"; a value
    // of another type counts as empty text.
    QString legacyText;
    if (const auto* text = std::get_if<QString>(&*legacy))
        legacyText = *text;
    else if (const auto* number = std::get_if<qint64>(&*legacy))
        legacyText = QString::number(*number);
    // The secure store wins over the settings. With "A" in the store and "B" in the settings, "B"
    // is removed and "A" returned.
    if (stored) {
        settings->remove(kPasscodeKey);
        co_return SecretRead::found(*stored);
    }
    // The clear-text copy goes only once the secure store holds the passcode; a failed write
    // keeps it where it is rather than losing it.
    const bool moved = co_await secure->write(kPasscodeKey, legacyText);
    if (moved)
        settings->remove(kPasscodeKey);
    else
        log::debug(QStringLiteral("Could not move the network passcode to the secure store."));
    // The passcode is returned even when the move failed; the settings entry is then still there,
    // and the next read tries the move again.
    co_return SecretRead::found(legacyText);
}

QCoro::Task<> RemotePublisher::_updateMacBonjourAdvertisement()
{
    const ControllerGuard guard(&_controller, this);
    const QString failure = co_await applyAdvertisement();
    if (guard && !failure.isEmpty())
        log::debug(QString::fromUtf8(platform::kWords.advertisementFailedLog) + failure);
}

// Returns the failure as text, empty when there is nothing to report. Empty does not prove that
// advertising started: it also covers a superseded call, a repeated locked start, a controller
// that has gone and a failed stop without a layout, which is logged here.
QCoro::Task<QString> RemotePublisher::applyAdvertisement()
{
    const ControllerGuard guard(&_controller, this);
    // Every call takes a new number, including those that end in a stop. If call 5 is waiting for
    // the passcode when call 6 stops advertising, call 5 finds 6 on waking and does not start it
    // again.
    const std::uint64_t generation = ++_advertisementGeneration;
    channels::MethodChannel channel = _controller.remoteDiscoveryChannel;
    if (!_controller.hasActiveLayout()) {
        _lockedStart = nullptr;
        try {
            const MethodResult result = co_await channel.invokeMethod("stopAdvertising");
            if (!result.isSuccess())
                log::debug(QStringLiteral("Could not stop inactive remote advertising: ") + resultText(result));
        } catch (const std::exception& e) {
            log::debug(QStringLiteral("Could not stop inactive remote advertising: ") + QString::fromUtf8(e.what()));
        }
        co_return QString();
    }
    try {
        const auto enabled = _controller.settings().getBool(kBonjourEnabledKey);
        MethodResult result;
        // Only a stored false turns advertising off; a missing setting counts as on.
        if (enabled && !*enabled) {
            _lockedStart = nullptr;
            result = co_await channel.invokeMethod("stopAdvertising");
        } else {
            // Port and title are read before the wait for the passcode, so they can be out of date
            // afterwards; the generation check below drops such a call.
            const qint64 port = _controller.settings().getInt(kRemotePortKey).value_or(kDefaultRemotePort);
            const QString title = _controller.displayTitle();
            const SecretRead passcode = co_await guard(readNetworkPasscode());
            // A later call has read newer settings while this one waited; it speaks for both.
            if (generation != _advertisementGeneration)
                co_return QString();
            Value arguments = Value::object();
            arguments["showName"] = title.toStdString();
            arguments["port"] = port;
            arguments["passcode"] = passcode.value.toStdString();
            const bool unreadable = passcode.isUnreadable();
            if (unreadable) {
                // The shell keeps the passcode it has, or accepts no device: never "no passcode".
                arguments["passcodeUnreadable"] = true;
                // The retry runs this whole method again, so it also picks up settings changed in
                // the meantime.
                _passcodeRetry.start(passcodeRetryMs);
                // Asked again until the store answers; the shell already holds this very start.
                if (arguments == _lockedStart)
                    co_return QString();
                log::debug(QStringLiteral("The network passcode could not be read (%1); remote devices stay locked "
                                          "out until it can.")
                               .arg(passcode.reason));
            }
            // The channel call consumes its arguments, so a copy is sent and the original kept for
            // the comparison on the next retry.
            Value sent = arguments;
            result = co_await guard(channel.invokeMethod("startAdvertising", std::move(sent)));
            // Remembered only when a locked start was accepted. After a refused one this stays
            // null, so the next retry sends and logs it again; a start with a readable passcode
            // clears it too.
            _lockedStart = unreadable && result.isSuccess() ? arguments : Value(nullptr);
        }
        if (!result.isSuccess())
            co_return resultText(result);
    } catch (const ControllerGone&) {
        co_return QString();
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

// Failures are only logged, so a device link that does not work never fails the change that led
// here.
QCoro::Task<> RemotePublisher::_publishActiveLayoutToRemote()
{
    const ControllerGuard guard(&_controller, this);
    if (!_controller.hasActiveLayout() || !_controller.documents)
        co_return;
    QString name = _controller.activeLayoutName().value_or(QString()).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Show Control");
    try {
        Value layout = _controller.layouts->_captureCurrentLayout(name, true);
        const QString* workspace = _controller.qlabSettings().get(QStringLiteral("workspaceID"));
        // The key is always sent, with empty text when no workspace is set.
        layout["qlabWorkspaceID"] = workspace ? workspace->trimmed().toStdString() : std::string();
        Value arguments = Value::object();
        arguments["layout"] = std::move(layout);
        channels::MethodChannel channel = _controller.remoteDiscoveryChannel;
        const MethodResult result = co_await channel.invokeMethod("updateLayout", std::move(arguments));
        // Thrown so that a refused call and an exception end in the same log line below.
        if (!result.isSuccess())
            throw std::runtime_error(resultText(result).toStdString());
        log::debug(QString::fromUtf8(platform::kWords.layoutPublishedLog) + name);
    } catch (const std::exception& e) {
        log::debug(QString::fromUtf8(platform::kWords.layoutPublishFailedLog) + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<MethodResult> RemotePublisher::handleRemoteDiscoveryCall(MethodCall call)
{
    if (call.method == "remoteDevicesChanged") {
        const auto count = call.arguments.is_object() ? call.arguments.find("count") : call.arguments.end();
        if (count == call.arguments.end() || !count->is_number_integer() || count->get<std::int64_t>() < 0)
            co_return failure("INVALID_DEVICE_COUNT", "The device count is invalid.");
        // The cap of 1048576 keeps the cast within int: a reported 3000000000 is stored as
        // 1048576.
        _connectedDevices = static_cast<int>(std::min<std::int64_t>(count->get<std::int64_t>(), 1 << 20));
        // The count is stored even while the controller is not mounted; only the signal is held
        // back.
        if (_controller.mounted())
            emit connectedDevicesChanged(_connectedDevices);
        co_return MethodResult::success(nullptr);
    }
    if (call.method == "remoteCommandCarriedOut") {
        const QString device = QString::fromStdString(textForm(call.arguments, "device")).trimmed();
        const QString message = QString::fromStdString(textForm(call.arguments, "message")).trimmed();
        if (message.isEmpty())
            co_return failure("INVALID_DEVICE_NOTICE", "The device notice is empty.");
        // Said as the console says its own presses, with the device in the place of the button.
        if (_controller.mounted())
            _controller.showActionMessage((device.isEmpty() ? QStringLiteral("Companion device") : device)
                                          + QStringLiteral(" \u2013 ") + message);
        co_return MethodResult::success(nullptr);
    }
    if (call.method != "handleRemoteMixerCommand" || !call.arguments.is_object())
        co_return failure("INVALID_MIXER_COMMAND", "The remote mixer command is invalid.");
    co_return co_await handleRemoteMixerCommand(std::move(call.arguments));
}

// Checks the fader and the mixer connection before the action, so an unknown action on an unknown
// fader is answered with MIXER_UNAVAILABLE.
QCoro::Task<MethodResult> RemotePublisher::handleRemoteMixerCommand(Value arguments)
{
    const ControllerGuard guard(&_controller, this);
    MixerConnection* mixer = _controller.mixer;
    const std::string action = textForm(arguments, "action");
    const QString id = QString::fromStdString(textForm(arguments, "id"));
    const MixerFaderDefinition* fader = nullptr;
    if (mixer)
        for (const auto& f : mixer->mixerFaders)
            if (f.id == id) {
                fader = &f;
                break;
            }
    // Without a mixer the search is skipped and the fader stays null, so the first test ends here
    // before the mixer pointer is used.
    if (!fader || !mixer->mixerConnected || !mixer->mixerDriver)
        co_return failure("MIXER_UNAVAILABLE", "The mixer or requested fader is unavailable.");
    // Copied because the pointer leads into the mixer's fader list, which may change while the
    // driver call is awaited.
    const MixerFaderDefinition definition = *fader;
    QPointer<MixerConnection> mixerGuard(mixer);

    if (action == "mixerSetFader") {
        const auto value = arguments.find("value");
        // The value must be a JSON number: 0, 0.5 and 1 pass, while the text "0.5" and 1.01 are
        // refused before the driver is called.
        const bool valid = value != arguments.end() && value->is_number() && std::isfinite(value->get<double>())
            && value->get<double>() >= 0.0 && value->get<double>() <= 1.0;
        if (!valid)
            co_return failure("INVALID_FADER_VALUE", "Fader value must be between 0 and 1.");
        const double level = value->get<double>();
        std::optional<std::string> driverError;
        try {
            co_await mixer->mixerDriver->setFader(definition, level);
        } catch (const std::exception& e) {
            driverError = e.what();
        }
        if (driverError)
            co_return MethodResult::error("MIXER_COMMAND_FAILED", *driverError);
        // The console's level changes only after the driver call ended without an exception. If
        // the console has gone by then, this step is skipped but the answer is still success,
        // since the driver took the command.
        if (guard && mixerGuard && _controller.mounted())
            mixer->applyRemoteLevel(id, level);
        co_return MethodResult::success(Value{{"status", "success"}});
    }
    if (action == "mixerSetMute") {
        const auto muted = arguments.find("muted");
        // Only a JSON true or false is accepted; 1 or the text "true" is refused rather than
        // interpreted.
        if (muted == arguments.end() || !muted->is_boolean())
            co_return failure("INVALID_MUTE_VALUE", "A mute state is required.");
        const bool state = muted->get<bool>();
        std::optional<std::string> driverError;
        try {
            co_await mixer->mixerDriver->setMute(definition, state);
        } catch (const std::exception& e) {
            driverError = e.what();
        }
        if (driverError)
            co_return MethodResult::error("MIXER_COMMAND_FAILED", *driverError);
        if (guard && mixerGuard && _controller.mounted())
            mixer->applyRemoteMute(id, state);
        co_return MethodResult::success(Value{{"status", "success"}});
    }
    co_return failure("UNSUPPORTED_MIXER_COMMAND", "Unsupported mixer command.");
}

}  // namespace vantorel::console
