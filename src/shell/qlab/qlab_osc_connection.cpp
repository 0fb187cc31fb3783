/*
 * Keeps one TCP connection to QLab's OSC API and turns each command into a request that blocks
 * until its reply arrives. send() opens the socket if needed, joins the workspace, and has
 * exchange() write a SLIP-framed packet and wait for take() to store the matching reply, all
 * against one deadline. Replies are matched by address alone, so only one request may be
 * outstanding and everything must run on one thread. A lost or silent connection ends in drop(),
 * which forgets the joins, keeps the reason for later calls and schedules retry() to reconnect and
 * rejoin.
 */
#include "shell/qlab/qlab_osc_connection.h"

#include "osc/osc_codec.h"
#include "shell/qlab/qlab_error.h"

#include <QTcpSocket>
#include <QThread>

#include <algorithm>

namespace vantorel::shell {

using channels::Value;
using qlabosc::Reply;

namespace {

const char* const kNotRunningHere = "QLab 5 is not currently running. Open QLab and try again.";
const char* const kNoAnswerHere = "QLab did not answer in time. Check that QLab is running and responding.";
const char* const kWrongPasscode = "QLab refused the passcode. Enter the workspace's QLab passcode in Administration.";
const char* const kViewOnly = "The QLab passcode may watch but not run cues. Enter a passcode with control rights in "
                              "Administration.";
const char* const kNoRights
    = "The QLab passcode gives no access to this workspace. Enter the workspace's QLab passcode in Administration.";
const char* const kWorkspaceNotOpen = "The QLab workspace is not open. Open it in QLab and try again.";
const char* const kRefused = "QLab refused the command.";
const char* const kUnreadable = "QLab sent an answer that could not be read.";

// QLab's first hold-off after a wrong passcode is about a quarter of a second.
constexpr std::chrono::milliseconds kDeniedPause{250};

// Chooses the wording of failure messages only. The match is literal, so this computer's own
// network address or name counts as another computer.
bool isThisComputer(const std::string& host)
{
    return host.empty() || host == "127.0.0.1" || host == "localhost" || host == "::1";
}

// Turns the answer to a workspace connect into a set of rights: "ok:view|control" gives {view,
// control}, and a bare "ok:" gives an empty set, which means joined without rights.
std::set<std::string> grantedRights(const Value& data)
{
    std::set<std::string> rights;
    const std::string text = data.is_string() ? data.get<std::string>() : std::string();
    if (text == "ok")  // the form without a list: everything
        return {"view", "edit", "control"};
    // Skips "ok:". substr(3) throws on a shorter text, so the caller must first have checked for
    // "ok" or the "ok:" prefix, as joinWorkspace() does.
    std::string_view rest = std::string_view(text).substr(3);
    while (!rest.empty()) {
        // For "view|control" the bar is at 4: "view" is stored and "control" remains. The next
        // search finds no bar, so the whole rest is stored and the loop ends. A bar at 0 is an
        // empty item and is skipped.
        const std::size_t bar = rest.find('|');
        if (bar != 0)
            rights.emplace(rest.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        rest = rest.substr(bar + 1);
    }
    return rights;
}

}  // namespace

QLabOscConnection::QLabOscConnection(QLabOscTiming timing)
    : _timing(timing)
{
    _thumpTimer.setInterval(_timing.thumpInterval);
    connect(&_thumpTimer, &QTimer::timeout, this, &QLabOscConnection::thump);
    _retryTimer.setSingleShot(true);
    connect(&_retryTimer, &QTimer::timeout, this, &QLabOscConnection::retry);
}

QLabOscConnection::~QLabOscConnection()
{
    // The socket is a child of this object and would otherwise be deleted only after the members
    // are gone. Disconnecting first keeps its closing signals from calling drop() during
    // destruction.
    if (_socket) {
        _socket->disconnect(this);
        delete _socket;
    }
}

void QLabOscConnection::setEndpoint(QLabOscEndpoint endpoint)
{
    // An unchanged endpoint keeps the live connection, its joins and any refused passcode.
    if (endpoint == _endpoint)
        return;
    _endpoint = std::move(endpoint);
    if (_socket) {
        _socket->disconnect(this);
        _socket->deleteLater();
        _socket = nullptr;
    }
    // Timers, joins, refusal and back-off all belonged to the old endpoint, and the stored failure
    // text may name its host. With them cleared, the next send() connects at once.
    _thumpTimer.stop();
    _retryTimer.stop();
    _joined.clear();
    _alwaysReplySent = false;
    _refused = false;
    _lastFailure.reset();
    _retryDelay = std::chrono::milliseconds(0);
}

std::string QLabOscConnection::hostAddress() const
{
    return _endpoint.host.empty() ? std::string("127.0.0.1") : _endpoint.host;
}

// Separates "not joined" (nullopt) from "joined with no rights" (empty set). send() needs the
// difference to explain a denial.
std::optional<std::set<std::string>> QLabOscConnection::rights(const std::string& workspaceID) const
{
    const auto it = _joined.find(workspaceID);
    if (it == _joined.end())
        return std::nullopt;
    return it->second;
}

std::string QLabOscConnection::notReachable() const
{
    if (isThisComputer(_endpoint.host))
        return kNotRunningHere;
    return "QLab on " + _endpoint.host
        + " is not reachable. Check that QLab is running on that computer and that the address is right.";
}

std::string QLabOscConnection::noAnswer() const
{
    if (isThisComputer(_endpoint.host))
        return kNoAnswerHere;
    return "QLab on " + _endpoint.host + " did not answer in time. Check that QLab is running and responding.";
}

// Always throws. The switch in send() relies on that, since its failing cases have no break.
void QLabOscConnection::fail(const std::string& reason) { throw qlabError(reason); }

Value QLabOscConnection::send(const std::string& workspaceID, const std::string& address,
                              const std::vector<Value>& arguments, Need need, Deadline deadline)
{
    openSocket(need, deadline);
    std::string full = address;
    if (!workspaceID.empty()) {
        // Joining spends the same deadline as the command: with 5 s in all and 2 s used to connect
        // and join, the exchange has 3 s left.
        joinWorkspace(workspaceID, deadline);
        full = "/workspace/" + workspaceID + address;
    }
    Reply reply = exchange(full, arguments, deadline);
    switch (reply.status) {
    case Reply::Status::Ok:
        break;
    case Reply::Status::Error:
        fail(kQLabCommandFailed);
    case Reply::Status::Denied: {
        // The rights are absent for a call without a workspace, or when a disconnect update
        // removed the join during the exchange; both get the general refusal. With only "view"
        // granted, an Action reports the view-only passcode, while any other need gets the general
        // refusal.
        const auto granted = rights(workspaceID);
        if (granted && !granted->contains("view"))
            fail(kNoRights);
        if (granted && need == Need::Action && !granted->contains("control"))
            fail(kViewOnly);
        fail(kRefused);
    }
    }
    return std::move(reply.data);
}

void QLabOscConnection::openSocket(Need need, Deadline deadline)
{
    // Checked before the connected test, so a refused passcode blocks even a live connection for
    // everything but Session calls.
    if (_refused && need != Need::Session)
        fail(kWrongPasscode);
    if (_socket && _socket->state() == QAbstractSocket::ConnectedState)
        return;
    // Between attempts only an operator's command tries again at once; reads wait their turn.
    if (_lastFailure && need != Need::Action && Clock::now() < _retryAt)
        fail(*_lastFailure);
    if (_socket) {
        _socket->disconnect(this);
        _socket->deleteLater();
    }
    _socket = new QTcpSocket(this);
    // Half a frame from the old connection must not be joined to bytes of the new one, and QLab's
    // per-connection state has to be set up again.
    _framer = osc::SlipFramer();
    _alwaysReplySent = false;
    _joined.clear();
    _socket->connectToHost(QString::fromStdString(hostAddress()), _endpoint.port);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The call's time went waiting behind one QLab did not answer: that is what to say.
    if (left.count() <= 0)
        fail(noAnswer());
    if (!_socket->waitForConnected(static_cast<int>(left.count()))) {
        const std::string reason = notReachable();
        drop(reason);
        fail(reason);
    }
    // Signals are connected only after the connection stands, so a failed attempt reaches drop()
    // once, through the branch above. The captured pointer keeps a late signal of a replaced
    // socket from dropping its successor.
    QTcpSocket* socket = _socket;
    connect(socket, &QTcpSocket::readyRead, this, &QLabOscConnection::readAvailable);
    const auto lost = [this, socket] {
        if (_socket == socket)
            drop(notReachable());
    };
    connect(socket, &QTcpSocket::disconnected, this, lost);
    connect(socket, &QTcpSocket::errorOccurred, this, [lost](QAbstractSocket::SocketError error) {
        // A wait that ran out is the caller's to judge, not a lost connection.
        if (error != QAbstractSocket::SocketTimeoutError)
            lost();
    });
    // Starts as answered because no thump has been sent on this connection yet.
    _thumpAnswered = true;
    _missedThumps = 0;
    _thumpTimer.start();
}

void QLabOscConnection::joinWorkspace(const std::string& workspaceID, Deadline deadline)
{
    if (_joined.contains(workspaceID))
        return;
    std::vector<Value> passcode;
    if (!_endpoint.passcode.empty())
        passcode.emplace_back(_endpoint.passcode);
    Reply reply = exchange("/workspace/" + workspaceID + "/connect", passcode, deadline);
    // Denied: QLab holds off for a moment after wrong passcodes (its own or another client's);
    // try again while the call has time.
    while (reply.status == Reply::Status::Denied && Clock::now() + kDeniedPause < deadline) {
        QThread::msleep(static_cast<unsigned long>(kDeniedPause.count()));
        if (!_socket)
            fail(_lastFailure.value_or(notReachable()));
        reply = exchange("/workspace/" + workspaceID + "/connect", passcode, deadline);
    }
    if (reply.status == Reply::Status::Error)
        fail(kWorkspaceNotOpen);
    if (reply.status == Reply::Status::Denied)
        fail(kWrongPasscode);
    const std::string data = reply.data.is_string() ? reply.data.get<std::string>() : std::string();
    // An outright wrong passcode arrives as data, not as a Denied status. Setting _refused also
    // stops automatic retries; the Denied case above leaves it unset, so later calls may try
    // again.
    if (data == "badpass") {
        _refused = true;
        fail(kWrongPasscode);
    }
    if (data != "ok" && !data.starts_with("ok:"))
        fail(kUnreadable);
    _joined[workspaceID] = grantedRights(reply.data);
    // Unlike _joined, this survives drop(), so retry() knows which workspaces to rejoin.
    _wanted.insert(workspaceID);
    if (!_alwaysReplySent) {
        // Without it a lost GO and a good GO look the same.
        const Reply always = exchange("/alwaysReply", {Value(1)}, deadline);
        if (always.status != Reply::Status::Ok)
            fail(kRefused);
        _alwaysReplySent = true;
    }
    // Sent without waiting; take() discards its reply because no request awaits that address.
    write("/updates", {Value(1)});
    // Only a completed join resets the back-off. A QLab that accepts connections but drops them
    // before joining still sees growing delays.
    _lastFailure.reset();
    _retryDelay = std::chrono::milliseconds(0);
}

// Sends one message and blocks until take() fills _reply or sets _unreadable, the connection is
// lost, or the deadline passes. Updates and thump replies arriving meanwhile are handled as usual.
Reply QLabOscConnection::exchange(const std::string& address, const std::vector<Value>& arguments, Deadline deadline)
{
    _awaited = address;
    _reply.reset();
    _unreadable = false;
    write(address, arguments);
    while (!_reply && !_unreadable) {
        if (!_socket)
            fail(_lastFailure.value_or(notReachable()));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            // A late reply could be taken for the next message's: start again on a new connection.
            const std::string reason = noAnswer();
            drop(reason);
            fail(reason);
        }
        if (_socket->waitForReadyRead(static_cast<int>(left.count())))
            readAvailable();
        else if (_socket && _socket->state() != QAbstractSocket::ConnectedState)
            drop(notReachable());
    }
    _awaited.reset();
    if (_unreadable)
        fail(kUnreadable);
    return *std::exchange(_reply, std::nullopt);
}

void QLabOscConnection::write(const std::string& address, const std::vector<Value>& arguments)
{
    const QByteArray packet = osc::OscCodec::encode(address, arguments);
    const std::string key = packet.toStdString();
    const auto now = Clock::now();
    // Identical packets, arguments included, are kept at least duplicateWindow apart. With a 100
    // ms window and 30 ms gone, this sleeps 70 ms; rounding up keeps it from waking early.
    if (const auto it = _lastSent.find(key); it != _lastSent.end() && now - it->second < _timing.duplicateWindow)
        QThread::msleep(static_cast<unsigned long>(
            std::chrono::ceil<std::chrono::milliseconds>(_timing.duplicateWindow - (now - it->second)).count()));
    // Entries past the window can no longer delay anything, so they are pruned. Recent ones stay,
    // even if the map then exceeds 64.
    if (_lastSent.size() > 64)
        std::erase_if(_lastSent, [&](const auto& e) { return now - e.second >= _timing.duplicateWindow; });
    _lastSent[key] = Clock::now();
    // Without a socket the packet is not sent; exchange() notices the missing socket and throws.
    if (_socket)
        _socket->write(osc::SlipFramer::encode(packet));
}

void QLabOscConnection::readAvailable()
{
    if (!_socket)
        return;
    const QByteArray bytes = _socket->readAll();
    for (const QByteArray& packet : _framer.feed(bytes))
        take(qlabosc::readPacket(packet));
}

// Sorts one packet into reply, unreadable reply or update. The first reply to the awaited address
// wins.
void QLabOscConnection::take(const qlabosc::Packet& packet)
{
    if (packet.reply) {
        if (_awaited && packet.reply->repliedTo == *_awaited && !_reply)
            _reply = packet.reply;
        else if (packet.reply->repliedTo.ends_with("/thump")) {
            _thumpAnswered = true;
            _missedThumps = 0;
        }
        // Anything else answers nothing we asked and is dropped.
        return;
    }
    if (packet.unreadableReplyTo) {
        if (_awaited && *packet.unreadableReplyTo == *_awaited)
            _unreadable = true;
        return;
    }
    if (packet.update) {
        // Forgetting the join makes the next send() connect to the workspace again over the same
        // socket.
        if (packet.update->kind == qlabosc::Update::Kind::Disconnect)
            _joined.erase(packet.update->workspaceID);
        // This can run while exchange() is waiting. A handler that called send() directly would
        // overwrite _awaited and _reply, so it should only post work for later.
        if (onChange)
            onChange();
    }
}

void QLabOscConnection::drop(const std::string& reason)
{
    if (_socket) {
        // abort() can emit disconnected at once, which would re-enter drop(). deleteLater() is
        // needed because drop() may be running inside one of this socket's own signals.
        _socket->disconnect(this);
        _socket->abort();
        _socket->deleteLater();
        _socket = nullptr;
    }
    _thumpTimer.stop();
    _joined.clear();
    _alwaysReplySent = false;
    _lastFailure = reason;
    // Doubles up to a cap: with a first retry of 1 s and a longest of 10 s, the delays run 1, 2,
    // 4, 8, 10, 10 s.
    _retryDelay = _retryDelay.count() == 0 ? _timing.firstRetry : std::min(2 * _retryDelay, _timing.longestRetry);
    _retryAt = Clock::now() + _retryDelay;
    if (!_refused)
        _retryTimer.start(_retryDelay);
    if (onChange)
        onChange();
}

void QLabOscConnection::retry()
{
    // A command may have reconnected before the timer fired.
    if ((_socket && _socket->state() == QAbstractSocket::ConnectedState) || _refused)
        return;
    const Deadline deadline = Clock::now() + _timing.answerWait;
    try {
        // Need::Action passes the hold-off check in openSocket(), which could otherwise reject the
        // planned attempt itself.
        openSocket(Need::Action, deadline);
        // Iterates over a copy because joinWorkspace() inserts into _wanted.
        const std::set<std::string> wanted = _wanted;
        for (const auto& workspaceID : wanted)
            joinWorkspace(workspaceID, deadline);
    } catch (const QLabError&) {
        // A failed attempt has planned the next one; a refused passcode waits for a new one.
        return;
    }
    // Back again: whoever shows QLab's state reloads it.
    if (onChange)
        onChange();
}

void QLabOscConnection::thump()
{
    if (!_socket || _joined.empty())
        return;
    // Each tick judges the previous thump before sending another. With 3 misses allowed, tick 1
    // sends, ticks 2 and 3 count misses 1 and 2, and tick 4 drops the connection. Any thump reply
    // in between resets the count.
    if (!_thumpAnswered && ++_missedThumps >= _timing.missedThumpsAllowed) {
        drop(notReachable());
        return;
    }
    _thumpAnswered = false;
    // One joined workspace is enough to prove the connection alive. The reply is recognised in
    // take() by its "/thump" ending, so nothing waits here.
    write("/workspace/" + _joined.begin()->first + "/thump", {});
}

}  // namespace vantorel::shell
