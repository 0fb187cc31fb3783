/*
 * Runs the service that companion devices talk to: it owns the listeners, keeps a flow per sender
 * endpoint and sends layouts, statuses and command answers. A datagram passes from receiveDatagram
 * to its flow and then to receiveRemoteHandshake, which greets, dispatches or refuses. Commands
 * leave through carryOutCommand and their answers return through RemoteReplyPort, which queues
 * them onto the engine's thread. The tables _flows, _flowByEndpoint and _flowsPerAddress describe
 * the same flows and change together in newFlow and cancelFlow, while _remoteClients holds the ids
 * that said hello. Engine state has no lock of its own, so its methods belong on that thread.
 */
#include "shell/remote/remote_discovery_engine.h"

#include "channels/log.h"
#include "channels/platform_words.h"
#include "shell/remote/bonjour_advertiser.h"
#include "shell/remote/remote_command_dispatcher.h"
#include "shell/remote/remote_datagram_handler.h"
#include "shell/remote/remote_json.h"
#include "shell/remote/remote_layout_transfer.h"
#include "shell/remote/remote_tcp_test_listener.h"
#include "shell/remote/remote_udp_listener.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

#include <vector>

namespace vantorel::shell {

using channels::Value;

namespace {

const char* const kServiceType = "_vantorel._udp";

Value errorMessage(const char* status, const char* message)
{
    Value error = Value::object();
    error["type"] = "error";
    error["status"] = status;
    error["message"] = message;
    return error;
}

// The audio case leaves the switch instead of returning, so the function ends in a return on every
// path.
const char* kindName(RemoteDiscoveryEngine::StatusKind kind)
{
    switch (kind) {
    case RemoteDiscoveryEngine::StatusKind::activeCues:
        return "activeCues";
    case RemoteDiscoveryEngine::StatusKind::mixerStatus:
        return "mixerStatus";
    case RemoteDiscoveryEngine::StatusKind::audioStatus:
        break;
    }
    return "audioStatus";
}

// The number serves both as the index into _statusMessages and as the bit position in a flow's
// owedStatus.
std::size_t slot(RemoteStatusKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

// May be called from any thread, also after the engine is gone, in which case the answer is
// dropped. The mutex is held while the call is queued, and the destructor clears _engine under the
// same mutex, so the engine cannot vanish between the check and the post.
void RemoteReplyPort::send(quint64 flowId, Value object)
{
    QMutexLocker lock(&_mutex);
    if (!_engine)
        return;
    RemoteDiscoveryEngine* engine = _engine;
    QMetaObject::invokeMethod(
        engine, [engine, flowId, object = std::move(object)] { engine->sendCommandAnswer(flowId, object); },
        Qt::QueuedConnection);
}

// The clocks given to the guard and the log look up nowMs when they are called, not now. That is
// why they can be handed over before nowMs is set in the body, and why assigning it another clock
// moves them all together.
RemoteDiscoveryEngine::RemoteDiscoveryEngine(RemoteDiscoveryLimits limits, QObject* parent)
    : QObject(parent)
    , _limits(limits)
    , _guard([this] { return nowMs(); })
    , _sweep(this)
    , _owedStatus(this)
    , _log([this] { return nowMs(); })
{
    _clock.start();
    nowMs = [this] { return _clock.elapsed(); };
    _replyPort->_engine = this;
    _guard.onBackOff = [this](const QString& address, std::int64_t backOffMs) {
        _log.write(address,
                   QStringLiteral("Vantorel: Too many wrong network passcodes from %1; refusing it for %2 s.")
                       .arg(address)
                       .arg(backOffMs / 1000.0));
    };
    _sweep.setInterval(_limits.sweepIntervalMs);
    connect(&_sweep, &QTimer::timeout, this, [this] { sweepFlows(); });
    _owedStatus.setInterval(_limits.owedStatusRetryMs);
    connect(&_owedStatus, &QTimer::timeout, this, [this] { sendOwedStatus(); });
}

RemoteDiscoveryEngine::~RemoteDiscoveryEngine()
{
    {
        // Cut off first: a command still running elsewhere may answer at any moment and must find
        // no engine from here on.
        QMutexLocker lock(&_replyPort->_mutex);
        _replyPort->_engine = nullptr;
    }
    stopListeners();
    // Deleted directly rather than through cancelFlow, so no devicesChanged call goes out during
    // destruction.
    for (auto& [id, flow] : _flows)
        delete flow;
    _flows.clear();
}

// Limits on flows, commands and status bytes are read at each use, so they apply from the next
// check on. Flows beyond a lowered limit are not cancelled here, and the Bonjour settings wait for
// the next start.
void RemoteDiscoveryEngine::setLimits(RemoteDiscoveryLimits limits)
{
    _limits = limits;
    _sweep.setInterval(_limits.sweepIntervalMs);
    _owedStatus.setInterval(_limits.owedStatusRetryMs);
    if (_tcpListener)
        _tcpListener->setLimits(_limits.tcp);
}

// Returns nothing on success and otherwise a text for the operator. It can be called while the
// service runs, to change the port, the passcode or the names; flows and registrations survive
// that.
std::optional<QString> RemoteDiscoveryEngine::startRemoteDiscovery(QString showName, quint16 port, QString passcode,
                                                                   QString macName, QString osVersion)
{
    if (port == 0)
        return QStringLiteral("The remote UDP port is invalid.");
    // The new listeners are bound before the old ones go: a port that cannot be taken leaves
    // the running service as it was.
    auto listener = std::make_unique<RemoteUdpListener>(port);
    QString error;
    if (!listener->start(&error))
        return error;
    std::unique_ptr<RemoteTcpTestListener> tcp;
    // On an unchanged port the running TCP listener is kept, and tcp stays null to say so.
    if (!_tcpListener || _tcpListener->port() != port) {
        log::native(QStringLiteral("Vantorel: Attempting TCP listener creation on port %1.").arg(port));
        tcp = std::make_unique<RemoteTcpTestListener>(
            port, _limits.tcp, [this] { return nowMs(); }, _log);
        if (!tcp->start(&error))
            return error;
        log::native(QStringLiteral("Vantorel: TCP listener object created on port %1.").arg(port));
    }
    if (_udpListener) {
        // The advertisement is withdrawn before the listener it points to is closed.
        _bonjour.reset();
        _udpListener.reset();
        log::native(QStringLiteral("Vantorel: UDP Bonjour service stopped."));
    }
    if (tcp)
        _tcpListener = std::move(tcp);
    listener->onDatagram
        = [this](const remoteudp::Endpoint& from, const QByteArray& datagram) { receiveDatagram(from, datagram); };
    if (_limits.bonjourEnabled) {
        BonjourAdvertiser::Service service;
        service.name = macName;
        service.type = QString::fromLatin1(kServiceType);
        service.port = port;
        service.interfaceIndex = _limits.bonjourInterfaceIndex;
        service.txt = {{QStringLiteral("show"), showName},
                       {QStringLiteral("mac"), macName},
                       {QStringLiteral("os"), osVersion},
                       {QStringLiteral("port"), QString::number(port)},
                       {QStringLiteral("protocol"), QStringLiteral("1")}};
        auto bonjour = std::make_unique<BonjourAdvertiser>();
        QString bonjourError;
        // Without Bonjour the service still answers devices that know the address.
        if (bonjour->start(service, &bonjourError))
            _bonjour = std::move(bonjour);
        else
            log::native(QStringLiteral("Vantorel: UDP listener waiting: %1").arg(bonjourError));
    }
    // The passcode in force now is the one every later datagram is checked against, also on the
    // flows accepted earlier: a new passcode locks out devices that never knew it.
    _passcode = passcode;
    // Given to flows created from now on; acceptHello answers with the terms of the flow itself.
    _terms = RemoteUdpFlow::Terms{showName, macName, port};
    _udpListener = std::move(listener);
    // Said only when it is so: a registration that failed leaves devices to be given the address.
    if (_limits.bonjourEnabled && !_bonjour)
        log::native(QStringLiteral("Vantorel: UDP service active on port %1, not advertised over Bonjour.").arg(port));
    else
        log::native(QStringLiteral("Vantorel: UDP Bonjour service active on port %1.").arg(port));

    log::native(QStringLiteral("Vantorel: Advertising show %1 over UDP on port %2.").arg(showName).arg(port));
    return std::nullopt;
}

// Stops new devices from getting in, since newFlow refuses without a UDP listener. Flows and
// registrations stay until forgetDevices or the destructor removes them.
void RemoteDiscoveryEngine::stopListeners()
{
    if (_udpListener) {
        _bonjour.reset();
        _udpListener.reset();
        log::native(QStringLiteral("Vantorel: UDP Bonjour service stopped."));
    }
    _tcpListener.reset();
}

void RemoteDiscoveryEngine::forgetDevices()
{
    // The ids are collected first because cancelFlow erases from _flows, which would break a loop
    // running over it.
    std::vector<quint64> ids;
    for (const auto& [id, flow] : _flows)
        ids.push_back(id);
    for (quint64 id : ids)
        cancelFlow(id);
    const bool hadClients = !_remoteClients.empty();
    _remoteClients.clear();
    _deviceNames.clear();
    if (hadClients)
        registeredChanged();
    _remoteLayoutData.clear();
    _hasLayout = false;
    _remoteLayoutName = QStringLiteral("Show Control");
    // The audio status is left stored, so a device that says hello afterwards still receives it.
    _statusMessages[slot(StatusKind::activeCues)].reset();
    _statusMessages[slot(StatusKind::mixerStatus)].reset();
    // With no flows left there is no handshake to time out; newFlow starts the timer again.
    _sweep.stop();
}

// --- flows -----------------------------------------------------------------------------------

void RemoteDiscoveryEngine::receiveDatagram(const remoteudp::Endpoint& from, const QByteArray& datagram)
{
    RemoteUdpFlow* flow = nullptr;
    // A known endpoint must have its flow in _flows, as at() throws otherwise; the two tables are
    // kept in step for this.
    if (auto it = _flowByEndpoint.find(from.key()); it != _flowByEndpoint.end())
        flow = _flows.at(*it);
    else
        flow = newFlow(from);
    if (flow)
        flow->enqueue(datagram);
}

// Makes room under two limits, first that of the address and then that of the whole service, and
// returns null when the datagram is to be ignored. If the address limit were 4 and one of its four
// flows had no handshake, that one is cancelled, the count falls to 3 and the new flow makes it 4
// again.
RemoteUdpFlow* RemoteDiscoveryEngine::newFlow(const remoteudp::Endpoint& from)
{
    if (!_udpListener)
        return nullptr;
    const QByteArray address = from.hostKey();
    if (_flowsPerAddress.value(address) >= _limits.maximumFlowsPerAddress) {
        // As for the whole service, but among the flows of this address alone.
        auto oldest = std::find_if(_flows.begin(), _flows.end(), [&](const auto& entry) {
            return !entry.second->handshakeAccepted && entry.second->peer().hostKey() == address;
        });
        if (oldest == _flows.end()) {
            logFrom(from,
                    QStringLiteral("Vantorel: %1 remote devices are connected from %2; further ones are ignored.")
                        .arg(_limits.maximumFlowsPerAddress)
                        .arg(from.host()));
            return nullptr;
        }
        cancelFlow(oldest->first);
    }
    if (static_cast<int>(_flows.size()) >= _limits.maximumFlows) {
        // The oldest device that never completed a handshake makes room; one that did keeps its
        // place however many strangers knock.
        auto oldest = std::find_if(_flows.begin(), _flows.end(),
                                   [](const auto& entry) { return !entry.second->handshakeAccepted; });
        if (oldest == _flows.end()) {
            // Logged once until a flow opens again, so a stream of unknown senders cannot fill the
            // log. The flag is shared with the failure to open below.
            if (!_flowLimitLogged)
                log::native(QStringLiteral("Vantorel: %1 remote devices are connected; further devices are ignored.")
                                .arg(_limits.maximumFlows));
            _flowLimitLogged = true;
            return nullptr;
        }
        cancelFlow(oldest->first);
    }
    // Ids are not reused, so a late command answer for a cancelled flow cannot reach the device
    // that came after it.
    const quint64 id = _nextFlowId++;
    auto* flow = new RemoteUdpFlow(id, from, _terms, nowMs(), this);
    QString error;
    if (!flow->open(_udpListener->port(), &error)) {
        if (!_flowLimitLogged)
            log::native(QStringLiteral("Vantorel: Remote UDP connection failed: %1").arg(error));
        _flowLimitLogged = true;
        delete flow;
        return nullptr;
    }
    _flowLimitLogged = false;
    flow->onDatagram = [this](RemoteUdpFlow& f, const QByteArray& d) { receiveRemoteHandshake(f, d); };
    flow->onReceiveError = [this](RemoteUdpFlow& f, const QString& e) {
        logFrom(f.peer(), QStringLiteral("Vantorel: Remote UDP receive error: %1").arg(e));
        cancelFlow(f.id());
    };
    // A datagram from some other sender that lands on this flow's socket goes back to the start
    // and is given its own flow.
    flow->onStrayDatagram = [this](const remoteudp::Endpoint& f, const QByteArray& d) { receiveDatagram(f, d); };
    // These three entries belong together; cancelFlow takes out the same three.
    _flows.emplace(id, flow);
    _flowByEndpoint.insert(from.key(), id);
    ++_flowsPerAddress[address];
    // The sweep only has work while a device has not finished its handshake: it runs from the
    // first such flow until none is left, instead of waking this thread every second for nothing.
    if (!_sweep.isActive())
        _sweep.start();
    return flow;
}

// Removes a flow from every table and then frees it. An id that is already gone is ignored, so
// callers may cancel twice without harm.
void RemoteDiscoveryEngine::cancelFlow(quint64 flowId)
{
    auto it = _flows.find(flowId);
    if (it == _flows.end())
        return;
    RemoteUdpFlow* flow = it->second;
    // Taken out of the table before anything else runs, so code called from here no longer finds
    // the flow.
    _flows.erase(it);
    _flowByEndpoint.remove(flow->peer().key());
    const QByteArray address = flow->peer().hostKey();
    // The entry goes at zero, or the table would grow with each address that ever sent something.
    if (--_flowsPerAddress[address] <= 0)
        _flowsPerAddress.remove(address);
    // A cancelled device is gone: keeping it registered would only make every broadcast fail.
    const bool wasRegistered = _remoteClients.erase(flowId) > 0;
    _deviceNames.erase(flowId);
    if (wasRegistered)
        registeredChanged();
    flow->cancel();
    // Deletion waits for the event loop because this is often reached from one of the flow's own
    // callbacks, which still has to return through it.
    flow->deleteLater();
}

void RemoteDiscoveryEngine::sweepFlows()
{
    const std::int64_t now = nowMs();
    std::vector<quint64> expired;
    // A flow created at 5000 with a timeout of 3000 goes at the first sweep at or after 8000.
    // Accepted flows do not expire here.
    for (const auto& [id, flow] : _flows)
        if (!flow->handshakeAccepted && now - flow->createdMs() >= _limits.handshakeTimeoutMs)
            expired.push_back(id);
    for (quint64 id : expired)
        cancelFlow(id);
    // True as well when no flows are left at all.
    if (std::none_of(_flows.cbegin(), _flows.cend(),
                     [](const auto& entry) { return !entry.second->handshakeAccepted; }))
        _sweep.stop();
}

// --- the message loop ------------------------------------------------------------------------------

void RemoteDiscoveryEngine::receiveRemoteHandshake(RemoteUdpFlow& flow, const QByteArray& datagram)
{
    using Outcome = RemoteDatagramHandler::Outcome;
    // Registration comes from an accepted hello and lasts until the flow is cancelled, so it
    // stands for a passcode that was once right.
    const bool registered = _remoteClients.count(flow.id()) > 0;
    const auto verdict = RemoteDatagramHandler::classify(datagram, _guard, _passcode, flow.peer().host(), registered);
    switch (verdict.outcome) {
    case Outcome::endFlow:
        // The flow is destroyed later by the event loop, so the reference stays valid until this
        // returns; nothing more may be sent on it.
        cancelFlow(flow.id());
        return;
    case Outcome::unauthorized:
        // The flow stays open, so the device can try again with another passcode on the same
        // endpoint.
        send(flow, errorMessage("unauthorized", "The network passcode is incorrect."));
        return;
    case Outcome::hello: {
        // A name the device gives itself, for the console's messages; bounded like any label.
        const auto name = verdict.message.find("deviceName");
        // A hello without a name leaves an earlier name in place. Runs of white space are reduced
        // to one space before the cut, so they do not use up the 64 characters.
        if (name != verdict.message.end() && name->is_string())
            _deviceNames[flow.id()] = QString::fromStdString(name->get<std::string>()).simplified().left(64);
        acceptHello(flow);
        return;
    }
    case Outcome::command:
        dispatchRemoteCommand(flow, verdict.message);
        return;
    case Outcome::unsupported:
        send(flow, errorMessage("unsupported", "Unsupported remote message type."));
        return;
    }
}

// Registers the device, acknowledges it, then sends the layout followed by the statuses. A
// repeated hello goes through all of it again, but devicesChanged is called just for the first.
void RemoteDiscoveryEngine::acceptHello(RemoteUdpFlow& flow)
{
    // From here on the flow is spared by the sweep and by the search for room in newFlow.
    flow.handshakeAccepted = true;
    if (_remoteClients.insert(flow.id()).second)
        registeredChanged();
    logFrom(flow.peer(), QStringLiteral("Vantorel: Remote handshake accepted from %1.").arg(flow.peer().description()));
    Value ack = Value::object();
    ack["type"] = "helloAck";
    ack["status"] = "connected";
    ack["protocol"] = 1;
    ack["show"] = flow.terms().showName.toStdString();
    ack["mac"] = flow.terms().macName.toStdString();
    ack["port"] = flow.terms().port;
    // A failed send has already cancelled the flow, so there is nobody left to send the layout to.
    if (!send(flow, ack))
        return;
    // The next datagram waits until the layout and the status messages are out.
    flow.pause();
    const quint64 id = flow.id();
    // The flow is looked up again by id because it may be cancelled while the layout is under way.
    // The broadcasts reach all registered devices, not this one alone, and can themselves cancel a
    // flow whose send fails, hence the lookup after them.
    sendRemoteLayout(id, [this, id] {
        broadcast(StatusKind::activeCues);
        broadcast(StatusKind::mixerStatus);
        broadcast(StatusKind::audioStatus);
        if (auto it = _flows.find(id); it != _flows.end())
            it->second->resume();
    });
}

void RemoteDiscoveryEngine::registeredChanged()
{
    if (devicesChanged)
        devicesChanged(registeredCount());
}

// Prefers the name from the hello, then the address, and ends with a general label for a flow that
// is already gone.
QString RemoteDiscoveryEngine::deviceName(quint64 flowId) const
{
    if (const auto it = _deviceNames.find(flowId); it != _deviceNames.end() && !it->second.isEmpty())
        return it->second;
    if (const auto it = _flows.find(flowId); it != _flows.end())
        return QStringLiteral("Device at ") + it->second->peer().host();
    return QStringLiteral("Companion device");
}

// Answers at once what is invalid or cannot be carried out, and hands the rest to carryOutCommand.
// Those early answers come before admitCommand, so they use up none of the device's allowance.
void RemoteDiscoveryEngine::dispatchRemoteCommand(RemoteUdpFlow& flow, const Value& message)
{
    const auto plan = RemoteCommandDispatcher::plan(message);
    if (plan.route == RemoteCommandDispatcher::Route::answerNow || !carryOutCommand) {
        send(flow,
             plan.route == RemoteCommandDispatcher::Route::answerNow
                 ? plan.answer
                 : RemoteCommandDispatcher::commandAck(RemoteCommandDispatcher::commandID(message), "error",
                                                       platform::kWords.mixerUnavailableAck));
        return;
    }
    if (!admitCommand(flow)) {
        send(flow,
             RemoteCommandDispatcher::commandAck(RemoteCommandDispatcher::commandID(message), "error",
                                                 RemoteCommandDispatcher::kBusyMessage));
        return;
    }
    const quint64 id = flow.id();
    // The callback holds the port and the id, not the engine or the flow, since the answer may
    // come from another thread after both are gone.
    std::shared_ptr<RemoteReplyPort> port = _replyPort;
    // The device's name goes along for the console's message; no command reads the field.
    Value carried = message;
    // Replaces any deviceName the device put into the command itself.
    carried["deviceName"] = deviceName(id).toStdString();
    carryOutCommand(id, std::move(carried), plan.mixerCommand,
                    [port, id](Value answer) { port->send(id, std::move(answer)); });
}

// Applies two limits: commands still unanswered, and commands admitted within the last second.
// With a limit of 3 per second and commands at 0, 300 and 600 ms, one at 900 is refused, while one
// at 1000 passes because the first has just left the window. Refused commands are not recorded, so
// repeated tries do not prolong the wait.
bool RemoteDiscoveryEngine::admitCommand(RemoteUdpFlow& flow)
{
    const std::int64_t now = nowMs();
    auto& recent = flow.recentCommandsMs;
    while (!recent.empty() && now - recent.front() >= 1000)
        recent.pop_front();
    if (flow.openCommands >= _limits.openCommandsPerDevice
        || static_cast<int>(recent.size()) >= _limits.commandsPerSecondPerDevice)
        return false;
    recent.push_back(now);
    // Lowered again by sendCommandAnswer, so an admitted command that is never answered keeps its
    // place until the flow ends.
    ++flow.openCommands;
    return true;
}

// The way back for admitted commands. It closes one open command before sending; if the flow is
// gone its count went with it and the answer is dropped.
void RemoteDiscoveryEngine::sendCommandAnswer(quint64 flowId, const Value& object)
{
    auto it = _flows.find(flowId);
    if (it == _flows.end())
        return;
    it->second->openCommands = std::max(0, it->second->openCommands - 1);
    send(*it->second, object);
}

void RemoteDiscoveryEngine::logFrom(const remoteudp::Endpoint& peer, const QString& line)
{
    _log.write(peer.host(), line);
}

// False means that the flow has been cancelled and the caller must stop using it. True does not
// promise delivery: an object that cannot be written is skipped.
bool RemoteDiscoveryEngine::send(RemoteUdpFlow& flow, const Value& object)
{
    const auto datagram = remotejson::writeCompact(object);
    if (!datagram)
        return true;  // nothing to send; the loop goes on
    if (const auto error = flow.send(*datagram)) {
        logFrom(flow.peer(), QStringLiteral("Vantorel: Remote UDP reply failed: %1").arg(*error));
        cancelFlow(flow.id());
        return false;
    }
    return true;
}

// Leaves openCommands alone, so an answer to an admitted command has to go through
// sendCommandAnswer instead.
void RemoteDiscoveryEngine::sendRemoteResponse(quint64 flowId, const Value& object)
{
    if (auto it = _flows.find(flowId); it != _flows.end())
        send(*it->second, object);
}

// --- layout and status -------------------------------------------------------------------------------

void RemoteDiscoveryEngine::storeLayout(QByteArray layout, QString name)
{
    _remoteLayoutData = std::move(layout);
    _remoteLayoutName = std::move(name);
    // Kept apart from the data, so an empty layout still counts as stored.
    _hasLayout = true;
    log::native(QStringLiteral("Vantorel: Stored remote layout %1 (%2 bytes).")
                    .arg(_remoteLayoutName)
                    .arg(_remoteLayoutData.size()));
    // Walks a copy, so a registration that changes during a send cannot invalidate the loop.
    const std::set<quint64> clients = _remoteClients;
    for (quint64 id : clients)
        sendRemoteLayout(id, [] {});
}

void RemoteDiscoveryEngine::sendRemoteLayout(quint64 flowId, std::function<void()> completion)
{
    if (!_hasLayout) {
        log::native(QStringLiteral("Vantorel: No remote layout is stored yet."));
        // The completion has to run here too: acceptHello has paused the flow and resumes it
        // there.
        completion();
        return;
    }
    // Looks the flow up for each datagram, because a paced transfer can outlast it; the error text
    // then tells the transfer so.
    auto sendOnFlow = [this, flowId](const QByteArray& datagram) -> std::optional<QString> {
        auto it = _flows.find(flowId);
        if (it == _flows.end())
            return QStringLiteral("The connection was cancelled.");
        return it->second->send(datagram);
    };
    auto* transfer = new RemoteLayoutTransfer(_remoteLayoutData, _remoteLayoutName, std::move(sendOnFlow),
                                              std::move(completion), _limits.layoutPacingMs, this);
    transfer->start();
}

// Keeps the latest message of the kind, for later hellos and for devices that are owed it, and
// offers it to everyone registered now.
void RemoteDiscoveryEngine::storeStatus(StatusKind kind, Value message)
{
    _statusMessages[slot(kind)] = std::move(message);
    broadcast(kind);
}

void RemoteDiscoveryEngine::broadcast(StatusKind kind)
{
    const std::optional<Value>& stored = _statusMessages[slot(kind)];
    if (!stored || _remoteClients.empty())
        return;
    // Written once, the same bytes for every device.
    const auto datagram = remotejson::writeCompact(*stored);
    if (!datagram)
        return;
    if (datagram->size() > _limits.largestDatagram) {
        // Reported once per kind; a message of that kind that fits again clears the mark, so a
        // later oversize one is reported anew.
        if (_oversizeLogged.insert(kind).second)
            log::native(
                QStringLiteral("Vantorel: Remote %1 message of %2 bytes is too large for one datagram; not sent.")
                    .arg(QLatin1String(kindName(kind)))
                    .arg(datagram->size()));
        return;
    }
    _oversizeLogged.erase(kind);
    // Gathered first, as cancelFlow erases from _remoteClients while this loop walks it.
    std::vector<quint64> failed;
    for (quint64 id : _remoteClients) {
        auto it = _flows.find(id);
        if (it != _flows.end() && !sendStatusTo(*it->second, kind, *datagram))
            failed.push_back(id);
    }
    for (quint64 id : failed)
        cancelFlow(id);
}

// Returns false only when the socket refused the datagram; a deferred status counts as success. It
// does not cancel the flow itself, because both callers are walking _remoteClients and cancel
// afterwards.
bool RemoteDiscoveryEngine::sendStatusTo(RemoteUdpFlow& flow, StatusKind kind, const QByteArray& datagram)
{
    // Slot 0 gives 1, slot 1 gives 2 and slot 2 gives 4, so one number holds what is owed of each
    // kind.
    const unsigned bit = 1u << slot(kind);
    if (!takeStatusBudget(flow.peer().hostKey(), datagram.size())) {
        // Owed, not dropped: the latest of the kind goes out once the address has room again.
        flow.owedStatus |= bit;
        if (!_owedStatus.isActive())
            _owedStatus.start();
        return true;
    }
    // What goes out now is the latest of its kind and settles the debt.
    flow.owedStatus &= ~bit;
    if (const auto error = flow.send(datagram)) {
        logFrom(flow.peer(), QStringLiteral("Vantorel: Remote UDP reply failed: %1").arg(*error));
        return false;
    }
    return true;
}

// Gives each address an allowance that refills steadily and holds at most one second's worth. With
// a capacity of 100000 and 40000 left, 250 ms add 25000, and a datagram of 60000 then leaves 5000.
// Devices behind one address share it. The capacity needs to be at least the size of the largest
// status, or that status stays owed.
bool RemoteDiscoveryEngine::takeStatusBudget(const QByteArray& hostKey, qsizetype bytes)
{
    const std::int64_t now = nowMs();
    const double capacity = static_cast<double>(_limits.statusBytesPerSecondPerAddress);
    auto it = _statusBudgets.find(hostKey);
    if (it == _statusBudgets.end())
        it = _statusBudgets.insert(hostKey, StatusBudget{capacity, now});
    StatusBudget& budget = *it;
    budget.bytes = std::min(capacity, budget.bytes + capacity * static_cast<double>(now - budget.updatedMs) / 1000.0);
    // Moved on even when the datagram is refused, otherwise the same time would be credited twice.
    budget.updatedMs = now;
    if (budget.bytes < static_cast<double>(bytes))
        return false;
    budget.bytes -= static_cast<double>(bytes);
    return true;
}

// Run by the _owedStatus timer to retry statuses that found no room. It writes what is stored now,
// so a device that missed several versions gets just the newest.
void RemoteDiscoveryEngine::sendOwedStatus()
{
    bool stillOwed = false;
    std::vector<quint64> failed;
    for (quint64 id : _remoteClients) {
        auto it = _flows.find(id);
        if (it == _flows.end() || it->second->owedStatus == 0)
            continue;
        RemoteUdpFlow& flow = *it->second;
        for (std::size_t k = 0; k < _statusMessages.size(); ++k) {
            if (!(flow.owedStatus & (1u << k)))
                continue;
            const auto datagram
                = _statusMessages[k] ? remotejson::writeCompact(*_statusMessages[k]) : std::optional<QByteArray>();
            if (!datagram) {
                // Nothing is stored for this kind any more, or it cannot be written; a bit left
                // set would keep the timer running for good.
                flow.owedStatus &= ~(1u << k);
                continue;
            }
            if (!sendStatusTo(flow, static_cast<StatusKind>(k), *datagram)) {
                failed.push_back(id);
                // The flow is about to be cancelled, so its other kinds are not tried.
                break;
            }
        }
        stillOwed = stillOwed || flow.owedStatus != 0;
    }
    for (quint64 id : failed)
        cancelFlow(id);
    if (!stillOwed)
        _owedStatus.stop();
    // A budget untouched for a while is full again: keeping it says nothing an absent one would not.
    const std::int64_t now = nowMs();
    // An empty budget refills in 1000 ms whatever its capacity, so after more than 2000 ms a new
    // entry starts with the same amount.
    for (auto it = _statusBudgets.begin(); it != _statusBudgets.end();)
        it = now - it->updatedMs > 2000 ? _statusBudgets.erase(it) : std::next(it);
}

}  // namespace vantorel::shell
