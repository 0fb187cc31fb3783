/*
 * Connects the console's method channel to the remote discovery engine, which lives on a queue of
 * its own. Channel calls enter through handle and perform, are checked there and reach the engine
 * as jobs: a start waits for its result, while a stop, a layout or a status message is queued and
 * answered at once. Device commands travel the other way: the engine hands them to carryOut, which
 * submits them to the gate for QLab, system audio or the mixer and passes the outcome to the reply
 * callback. The engine is created and deleted on its own thread, with this service's constructor
 * and destructor waiting for it.
 */
#include "shell/remote/remote_discovery_service.h"

#include "channels/log.h"
#include "channels/platform_words.h"
#include "shell/app_delegate.h"
#include "shell/audio/system_audio_service.h"
#include "shell/qlab/qlab_direct_bridge.h"
#include "shell/qlab/qlab_error.h"
#include "shell/remote/remote_command_dispatcher.h"
#include "shell/remote/remote_json.h"
#include "shell/remote/remote_system_audio.h"
#include "shell/remote/remote_udp_socket.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSysInfo>

namespace vantorel::shell {

using channels::MethodCall;
using channels::MethodResult;
using channels::Value;

namespace {

MethodResult invalidArgument(const char* message)
{
    return MethodResult::error("INVALID_ARGUMENT", std::string(message));
}

MethodResult statusAnswer(const char* status)
{
    Value answer = Value::object();
    answer["status"] = status;
    return MethodResult::success(std::move(answer));
}

// An empty list passes, while a single entry that is not a map refuses the whole list.
bool listOfMaps(const Value& value)
{
    if (!value.is_array())
        return false;
    for (const auto& item : value)
        if (!item.is_object())
            return false;
    return true;
}

// The field, moved out of the call's arguments, when it has the accepted type, else its default.
// Moving matters: a mixer status carries every fader and arrives several times a second.
Value takeFieldOr(Value& arguments, const char* key, bool (*accepted)(const Value&), Value fallback)
{
    // A field of the wrong type counts as missing: "connected" given as the text "yes" yields the
    // default false. The key stays in the arguments with a moved-from value, so each field can be
    // taken only once.
    const auto it = arguments.find(key);
    return it != arguments.end() && accepted(*it) ? std::move(*it) : std::move(fallback);
}

// Builds the complete message whatever the console left out, so a device finds the same keys in
// every mixer status. With "faders" holding one number among its maps, the list goes out empty and
// the other fields are unaffected. The caller must pass a map; its fields are moved out.
Value mixerStatusMessage(Value& a)
{
    const auto isBool = [](const Value& v) { return v.is_boolean(); };
    const auto isText = [](const Value& v) { return v.is_string(); };
    const auto isMap = [](const Value& v) { return v.is_object(); };
    Value message = Value::object();
    message["type"] = "mixerStatus";
    message["connected"] = takeFieldOr(a, "connected", isBool, false);
    message["connecting"] = takeFieldOr(a, "connecting", isBool, false);
    message["message"] = takeFieldOr(a, "message", isText, "Mixer status unavailable");
    message["endpoint"] = takeFieldOr(a, "endpoint", isText, "");
    message["faders"] = takeFieldOr(a, "faders", listOfMaps, Value::array());
    for (const char* key : {"values", "meters", "muted", "linked"})
        message[key] = takeFieldOr(a, key, isMap, Value::object());
    return message;
}

}  // namespace

RemoteDiscoveryService::RemoteDiscoveryService(AppDelegate& delegate)
    : QObject(&delegate)
    , _delegate(&delegate)
    , _qlab(delegate.qlabBridge)
    , _audio(std::make_shared<SystemAudioServiceRemoteAudio>(*delegate.systemAudio))
    , _qlabGate(RemoteCommandGate::create(
          [queue = &delegate.qlabBridge->qlabQueue()](std::function<void()> job) { queue->post(std::move(job)); }))
    , _audioGate(RemoteCommandGate::create(
          [queue = &delegate.systemAudio->audioQueue()](std::function<void()> job) { queue->post(std::move(job)); }))
    , _mixerGate(RemoteCommandGate::create(
          [this](std::function<void()> job) { QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection); }))
    , _queue(QStringLiteral("org.vantorel.Vantorel.discovery"))
{
    // Avahi's compatibility layer warns on every start that it is one; the warning says nothing
    // an operator can act on.
    if (qEnvironmentVariableIsEmpty("AVAHI_COMPAT_NOWARN"))
        qputenv("AVAHI_COMPAT_NOWARN", "1");
    remoteudp::raiseOpenFileLimit();
    // Everything the engine owns is created on its own thread.
    QObject context;
    // The engine does not exist yet, so this empty object serves as the receiver that carries the
    // call to the queue's thread. The blocking connection keeps it alive on the stack until the
    // call has run and guarantees that _engine is set for the lines below.
    context.moveToThread(_queue.thread());
    QMetaObject::invokeMethod(
        &context, [this] { _engine = new RemoteDiscoveryEngine(RemoteDiscoveryLimits{}); },
        Qt::BlockingQueuedConnection);
    // Every audio status the system-audio service publishes is stored and broadcast.
    connect(delegate.systemAudio, &SystemAudioService::audioStatusPublished, this,
            [this](const Value& message) { publishAudioStatus(message.value("audioStatus", Value::object())); });
    // The engine calls back on the discovery queue, so neither callback does its work there:
    // carryOut submits to a gate and returns, and devicesChanged posts to the service's thread.
    // Work done in place would hold up datagrams from every device.
    _engine->carryOutCommand
        = [this](quint64 flowId, Value message, Value mixerCommand, std::function<void(Value)> reply) {
              carryOut(flowId, std::move(message), std::move(mixerCommand), std::move(reply));
          };
    _engine->devicesChanged = [this](int count) {
        QMetaObject::invokeMethod(
            this,
            [this, count] {
                // Runs on the service's thread, where the delegate may be tested and its channel
                // used. The count is the one at the time of the change, carried by value rather
                // than read from the engine here.
                tellConsole(_delegate, "remoteDevicesChanged", Value{{"count", count}});
            },
            Qt::QueuedConnection);
    };
}

RemoteDiscoveryService::~RemoteDiscoveryService()
{
    // The engine's timers and sockets belong to its thread, so it has to be deleted there. Jobs
    // posted earlier are delivered first, and the wait ends once the engine is gone. This
    // destructor must not run on the discovery thread itself, because a blocking call to one's own
    // thread deadlocks.
    RemoteDiscoveryEngine* engine = _engine;
    QMetaObject::invokeMethod(
        engine, [engine] { delete engine; }, Qt::BlockingQueuedConnection);
    _engine = nullptr;
}

// Returns without waiting. Jobs run in the order they were posted from a thread, which
// stopAdvertising relies on. The engine is the receiver, so Qt drops a job that is still pending
// when the engine is deleted.
void RemoteDiscoveryService::post(std::function<void(RemoteDiscoveryEngine&)> job)
{
    RemoteDiscoveryEngine* engine = _engine;
    QMetaObject::invokeMethod(
        engine, [engine, job = std::move(job)] { job(*engine); }, Qt::QueuedConnection);
}

void RemoteDiscoveryService::publishStatus(RemoteStatusKind kind, Value message)
{
    // The job is mutable so that the captured message can be moved on into the engine; a const
    // capture would be copied instead, faders and all.
    post([kind, message = std::move(message)](RemoteDiscoveryEngine& engine) mutable {
        engine.storeStatus(kind, std::move(message));
    });
}

// Null restores the real system-audio service, provided the delegate still exists; otherwise the
// current object stays. The mutex is needed because carryOut reads the pointer on the discovery
// queue. Commands already submitted keep the object they were given.
void RemoteDiscoveryService::setSystemAudio(std::shared_ptr<RemoteSystemAudio> audio)
{
    QMutexLocker lock(&_audioMutex);
    if (audio)
        _audio = std::move(audio);
    else if (_delegate)
        _audio = std::make_shared<SystemAudioServiceRemoteAudio>(*_delegate->systemAudio);
}

void RemoteDiscoveryService::setLimits(RemoteDiscoveryLimits limits)
{
    onQueue([limits](RemoteDiscoveryEngine& engine) { engine.setLimits(limits); });
}

QString RemoteDiscoveryService::macName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QString::fromUtf8(platform::kWords.hostFallbackName) : host;
}

// --- channel ------------------------------------------------------------------------------------

QCoro::Task<MethodResult> RemoteDiscoveryService::handle(QPointer<AppDelegate> delegate, MethodCall call)
{
    // The delegate can be gone by the time a call arrives, so it is tested here before use. No
    // second test is needed later: perform contains no co_await, so it runs to its end without
    // giving the event loop a chance to delete the service.
    if (!delegate || !delegate->remoteDiscovery)
        co_return AppDelegate::appUnavailable();
    co_return co_await delegate->remoteDiscovery->perform(std::move(call));
}

// Returns the refusal, or none when `start` has been filled in. Only the show name and an integer
// port out of range are refused; other fields that are missing or have the wrong type fall back to
// defaults, so a port given as the text "9000" starts on kDefaultPort.
std::optional<MethodResult> RemoteDiscoveryService::readStartArguments(const Value& a, StartArguments& start)
{
    const auto name = a.is_object() ? a.find("showName") : a.end();
    if (!a.is_object() || name == a.end() || !name->is_string()
        || QString::fromStdString(name->get<std::string>()).trimmed().isEmpty())
        return invalidArgument("A show name is required.");
    // Used as given: the spaces around a name are the show's own.
    start.showName = QString::fromStdString(name->get<std::string>());
    start.port = kDefaultPort;
    if (const auto p = a.find("port"); p != a.end() && p->is_number_integer()) {
        // Subtracting 1 lets one comparison check both ends for unsigned values: 0 wraps to the
        // largest 64-bit number and fails, 65535 becomes 65534 and passes, 65536 becomes 65535 and
        // fails. Signed values could be negative and need both comparisons.
        const bool fits = p->is_number_unsigned() ? p->get<std::uint64_t>() - 1 < 65535
                                                  : p->get<std::int64_t>() >= 1 && p->get<std::int64_t>() <= 65535;
        if (!fits)
            return invalidArgument("The remote UDP port must be between 1 and 65535.");
        start.port = static_cast<quint16>(p->get<std::int64_t>());
    }
    const auto code = a.find("passcode");
    // A missing passcode and one that is not text both become the null string. Whether the console
    // failed to read a stored passcode is told apart only by the flag below.
    start.passcode
        = code != a.end() && code->is_string() ? QString::fromStdString(code->get<std::string>()) : QString();
    const auto unreadable = a.find("passcodeUnreadable");
    start.passcodeUnreadable = unreadable != a.end() && unreadable->is_boolean() && unreadable->get<bool>();
    return std::nullopt;
}

QCoro::Task<MethodResult> RemoteDiscoveryService::perform(MethodCall call)
{
    // The call's arguments are ours: the status messages take their fields instead of copying.
    Value& a = call.arguments;
    if (call.method == "startAdvertising") {
        StartArguments start;
        if (auto refusal = readStartArguments(a, start))
            co_return *refusal;
        const std::int64_t port = start.port;
        const QString passcode = start.passcode;
        try {
            startRemoteDiscovery(start.showName, start.port, passcode, start.passcodeUnreadable);
        } catch (const std::exception& e) {
            // The failure's description goes both to the log and to the console. The engine keeps
            // its former listeners when a start fails, so an earlier advertisement can still be
            // running after this error.
            log::native(
                QStringLiteral("Vantorel: Remote discovery startup failed: %1").arg(QString::fromUtf8(e.what())));
            co_return MethodResult::error("DISCOVERY_START_FAILED", std::string(e.what()));
        }
        Value answer = Value::object();
        answer["status"] = "advertising";
        answer["port"] = port;
        co_return MethodResult::success(std::move(answer));
    }
    if (call.method == "stopAdvertising") {
        stopAdvertising();
        co_return statusAnswer("stopped");
    }
    if (call.method == "updateLayout") {
        const auto layout = a.is_object() ? a.find("layout") : a.end();
        std::optional<QByteArray> bytes;
        if (a.is_object() && layout != a.end() && layout->is_object())
            bytes = remotejson::writeCompact(*layout);
        // Reached when the arguments are not a map or "layout" is missing or not a map. Nothing is
        // posted then, so the engine keeps the layout it had.
        if (!bytes)
            co_return MethodResult::error("INVALID_LAYOUT", std::string("The show layout could not be encoded."));
        const auto n = layout->find("name");
        const QString name = n != layout->end() && n->is_string() ? QString::fromStdString(n->get<std::string>())
                                                                  : QStringLiteral("Show Control");
        // Read before the bytes are moved into the job; afterwards the size would no longer be
        // that of the layout.
        const qsizetype size = bytes->size();
        post([bytes = std::move(*bytes), name](RemoteDiscoveryEngine& engine) { engine.storeLayout(bytes, name); });
        Value answer = Value::object();
        answer["status"] = "queued";
        answer["bytes"] = static_cast<std::int64_t>(size);
        co_return MethodResult::success(std::move(answer));
    }
    if (call.method == "updateActiveCues") {
        // Unlike a mixer status, which is filled up with defaults, this message is refused as a
        // whole when its cues or status text are missing or malformed. The engine then keeps the
        // last valid one.
        const auto cues = a.is_object() ? a.find("cues") : a.end();
        const auto status = a.is_object() ? a.find("status") : a.end();
        if (!a.is_object() || cues == a.end() || !listOfMaps(*cues) || status == a.end() || !status->is_string())
            co_return invalidArgument("Active cue data is invalid.");
        Value message = Value::object();
        message["type"] = "activeCues";
        // Moving a value out leaves its key in place, so the `status` iterator and the lookup of
        // "selectedCue" below still work.
        message["cues"] = std::move(*cues);
        const auto selected = a.find("selectedCue");
        // The selection is optional and passed on in whatever type it has; without one the device
        // gets an explicit null, not a missing key.
        message["selectedCue"] = selected != a.end() ? std::move(*selected) : Value(nullptr);
        message["status"] = std::move(*status);
        publishStatus(RemoteStatusKind::activeCues, std::move(message));
        co_return statusAnswer("queued");
    }
    if (call.method == "updateMixerStatus") {
        if (!a.is_object())
            co_return invalidArgument("Mixer status data is invalid.");
        publishStatus(RemoteStatusKind::mixerStatus, mixerStatusMessage(a));
        co_return statusAnswer("queued");
    }
    co_return MethodResult::notImplemented();
}

void RemoteDiscoveryService::startRemoteDiscovery(QString showName, quint16 port, QString passcode,
                                                  bool passcodeUnreadable)
{
    const QString mac = macName();
    const QString os = QSysInfo::prettyProductName();
    // An unreadable passcode locks devices out only when no readable one is known from an earlier
    // start. For example, after a successful start with "2468", a later unreadable start goes on
    // with "2468" and no lock; if the first start is unreadable, the passcode is cleared and the
    // guard is locked. Without the lock, that cleared passcode would be the one in force.
    const bool lockOut = passcodeUnreadable && !_readablePasscode;
    if (passcodeUnreadable && _readablePasscode)
        passcode = *_readablePasscode;
    else if (passcodeUnreadable)
        passcode.clear();
    // One turn of the discovery queue: no datagram is checked between the new listener and the
    // lock that goes with it.
    const auto error = onQueue([&](RemoteDiscoveryEngine& engine) {
        auto failed = engine.startRemoteDiscovery(showName, port, passcode, mac, os);
        // The lock is changed only with new listeners. After a failed start the old ones go on
        // running, and they keep the lock they had.
        if (!failed)
            engine.passcodeGuard().setLockedOut(lockOut);
        return failed;
    });
    if (error)
        throw QLabError(error->toStdString());
    // Remembered only once the start has succeeded, since a failure throws above. A passcode from
    // a failed attempt therefore never stands in for an unreadable one later.
    if (!passcodeUnreadable)
        _readablePasscode = passcode;
}

void RemoteDiscoveryService::stopAdvertising()
{
    // Queued behind the publications made before the stop and ahead of those made after it.
    post([](RemoteDiscoveryEngine& engine) {
        engine.stopListeners();
        engine.forgetDevices();
    });
}

void RemoteDiscoveryService::publishAudioStatus(Value status)
{
    Value message = Value::object();
    message["type"] = "audioStatus";
    message["audioStatus"] = std::move(status);
    publishStatus(RemoteStatusKind::audioStatus, std::move(message));
}

// --- commands ----------------------------------------------------------------------------------

void RemoteDiscoveryService::carryOut(quint64 flowId, Value message, Value mixerCommand,
                                      std::function<void(Value)> reply)
{
    // A non-null mixer command is the mark of a mixer request. It goes to the console over the
    // channel, on the service's thread, and does not touch QLab or the sound service.
    if (!mixerCommand.is_null()) {
        QPointer<AppDelegate> delegate = _delegate;
        // Of the message only the id travels on, because the answer to a mixer command is built
        // from the id and the error alone.
        std::string id = RemoteCommandDispatcher::commandID(message);
        _mixerGate->submit(flowId,
                           [delegate, command = std::move(mixerCommand), id = std::move(id),
                            reply = std::move(reply)](std::function<void()> done) mutable {
                               sendMixerCommand(delegate, std::move(command), std::move(id), std::move(reply),
                                                std::move(done));
                           });
        return;
    }
    std::shared_ptr<RemoteSystemAudio> audio;
    {
        // The lock is held just long enough to copy the shared pointer. The copy keeps the object
        // alive for the job even if setSystemAudio replaces it meanwhile.
        QMutexLocker lock(&_audioMutex);
        audio = _audio;
    }
    QLabDirectBridge* qlab = _qlab;
    const std::string action = RemoteCommandDispatcher::textOrEmpty(message, "action");
    // Volume commands never wait behind QLab, nor QLab behind a sound server that does not answer.
    RemoteCommandGate& gate
        = action == "systemAudioSetVolume" || action == "systemAudioGetStatus" ? *_audioGate : *_qlabGate;
    QPointer<AppDelegate> delegate = _delegate;
    gate.submit(
        flowId,
        [delegate, qlab, audio, message = std::move(message),
         reply = std::move(reply)](const std::function<void()>& done) {
            // Runs on the gate's queue, so a slow QLab or sound server blocks that queue and not
            // the discovery queue.
            Value answer = performQLabCommand(message, *qlab, *audio);
            // Worked out before the answer is moved into reply, since it depends on the answer's
            // status. A failed command leaves it empty and the console is told nothing.
            const std::string summary
                = answer.value("status", "") == "success" ? commandSummary(message) : std::string();
            reply(std::move(answer));
            done();
            if (summary.empty())
                return;
            Value told{{"device", RemoteCommandDispatcher::textOrEmpty(message, "deviceName")}, {"message", summary}};
            // The notice comes after reply and done, so it delays neither. It is posted to the
            // application's thread because the delegate pointer may be tested and used only there;
            // this job merely carries a copy of it.
            QMetaObject::invokeMethod(
                qApp,
                [delegate, told = std::move(told)]() mutable {
                    tellConsole(delegate, "remoteCommandCarriedOut", std::move(told));
                },
                Qt::QueuedConnection);
        });
}

// Gives the line the console shows for a command that succeeded, for instance "GO sent to cue 12."
// for the cue command "go". An empty result means no notice, as for "systemAudioGetStatus", which
// changes nothing.
std::string RemoteDiscoveryService::commandSummary(const Value& message)
{
    using D = RemoteCommandDispatcher;
    const std::string action = D::textOrEmpty(message, "action");
    const std::string cue = D::textOrEmpty(message, "cue");
    std::string command = D::textOrEmpty(message, "command");
    for (char& c : command)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (action == "startCue")
        return "QLab cue " + cue + " started.";
    if (action == "goToCue")
        return "playhead moved to cue " + cue + ".";
    if (action == "cueCommand")
        return command + " sent to cue " + cue + ".";
    if (action == "workspaceCommand")
        return "QLab " + command + " sent.";
    if (action == "systemAudioSetVolume")
        return "system volume set to "
            + std::to_string(static_cast<int>(std::lround(message["volume"].get<double>() * 100))) + "%.";
    return {};
}

// Callers drop the returned task, so an exception leaving it would reach nobody; failures end in
// the handler below. The parameters are taken by value because they must outlive the caller's
// frame while the call is waiting.
QCoro::Task<> RemoteDiscoveryService::tellConsole(QPointer<AppDelegate> delegate, std::string method, Value arguments)
{
    if (!delegate || !delegate->remoteDiscoveryChannel)
        co_return;
    // A copy, because the delegate and the channel it owns may be deleted while this coroutine is
    // suspended.
    const channels::MethodChannel channel = *delegate->remoteDiscoveryChannel;
    try {
        co_await channel.invokeMethod(method, std::move(arguments));
    } catch (const std::exception&) {
        // A console that is gone or busy misses a notice; the device already has its answer.
    }
}

// Blocks until QLab or the sound service has finished, so it belongs on the gates' queues. Every
// outcome comes back as an acknowledgement with the command's id: refused fields before anything
// is carried out, and exceptions as their text.
Value RemoteDiscoveryService::performQLabCommand(const Value& message, QLabDirectBridge& qlab, RemoteSystemAudio& audio)
{
    using D = RemoteCommandDispatcher;
    const std::string id = D::commandID(message);
    if (const auto error = D::fieldsError(message))
        return D::commandAck(id, "error", *error);
    // The success answer is prepared first so that the audio branches can add to it; an exception
    // discards it for an error answer.
    Value answer = D::commandAck(id, "success", "Command completed.");
    const std::string action = D::textOrEmpty(message, "action");
    const std::string workspace = D::textOrEmpty(message, "workspaceID");
    try {
        if (action == "workspaceCommand") {
            qlab.qlabWorkspaceCommand(D::textOrEmpty(message, "command"), workspace);
        } else if (action == "cueCommand") {
            qlab.qlabCueCommand(D::textOrEmpty(message, "command"), workspace, D::textOrEmpty(message, "cue"));
        } else if (action == "goToCue") {
            qlab.qlabGoToCue(workspace, D::textOrEmpty(message, "cue"));
        } else if (action == "startCue") {
            qlab.qlabCueCommand("start", workspace, D::textOrEmpty(message, "cue"));
        } else if (action == "systemAudioSetVolume") {
            audio.setOutputVolume(static_cast<float>(message["volume"].get<double>()));
            // Read after the change, so the device receives the resulting state along with the
            // acknowledgement and need not ask for it.
            answer["audioStatus"] = audio.audioStatus();
        } else if (action == "systemAudioGetStatus") {
            answer["audioStatus"] = audio.audioStatus();
        }
    } catch (const std::exception& e) {
        return D::commandAck(id, "error", e.what());
    }
    return answer;
}

// Every way out calls done, so the gate always learns that the command is over. When the delegate
// is gone there is no answer; without a channel the device is told that the mixer is unavailable.
QCoro::Task<> RemoteDiscoveryService::sendMixerCommand(QPointer<AppDelegate> delegate, Value command,
                                                       std::string commandID, std::function<void(Value)> reply,
                                                       std::function<void()> done)
{
    if (!delegate) {
        done();
        co_return;
    }
    if (!delegate->remoteDiscoveryChannel) {
        reply(RemoteCommandDispatcher::commandAck(commandID, "error", platform::kWords.mixerUnavailableAck));
        done();
        co_return;
    }
    const channels::MethodChannel channel = *delegate->remoteDiscoveryChannel;
    // Null stands for success. An error result and an exception both replace it with their text,
    // and mixerAnswer builds the device's answer from it.
    Value error = nullptr;
    try {
        const MethodResult result = co_await channel.invokeMethod("handleRemoteMixerCommand", std::move(command));
        if (result.isError())
            error = result.errorText();
    } catch (const std::exception& e) {
        error = std::string(e.what());
    }
    // Reached after success and failure alike, which gives the device one answer per command. It
    // is handed over before done is called, as in carryOut.
    reply(RemoteCommandDispatcher::mixerAnswer(commandID, error));
    done();
}

}  // namespace vantorel::shell
