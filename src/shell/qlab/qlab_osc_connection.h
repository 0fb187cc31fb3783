#pragma once

#include "channels/value.h"
#include "osc/slip_framer.h"
#include "shell/qlab/qlab_osc_reply.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QTcpSocket;

namespace vantorel::shell {

// The text of QLab's "error" answer to a message that has no text of its own.
inline constexpr const char* kQLabCommandFailed = "QLab could not carry out the command.";

// Where QLab is and how to get in. An empty host is this computer.
struct QLabOscEndpoint {
    std::string host;
    quint16 port = 53000;
    std::string passcode;

    bool operator==(const QLabOscEndpoint&) const = default;
};

// Every period the connection keeps; tests shrink them.
struct QLabOscTiming {
    std::chrono::milliseconds answerWait{1500};
    std::chrono::milliseconds thumpInterval{5000};
    int missedThumpsAllowed = 5;
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds longestRetry{10000};
    // QLab drops a message identical to one it got this recently, without a reply.
    std::chrono::milliseconds duplicateWindow{110};
};

// One TCP connection to QLab's OSC API (SLIP-framed), made on first need and kept: each workspace
// is joined with the passcode once, replies are awaited one message at a time, heartbeats find a
// QLab that stopped answering, and a lost connection is made again with a growing pause.
//
// Threads: created, used and destroyed on the QLab queue only. Calls block that queue until
// QLab answers or their deadline passes; between calls the queue's event loop delivers pushed
// updates and runs the heartbeat and retry timers.
class QLabOscConnection : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    using Deadline = Clock::time_point;

    // What a message needs before it can go: the socket only, or a joined workspace; an action
    // is an operator's command and may try the connection again at once.
    enum class Need { Session, Read, Action };

    explicit QLabOscConnection(QLabOscTiming timing = {});
    ~QLabOscConnection() override;

    // A changed endpoint starts afresh; a new passcode lets a refused one be tried again.
    void setEndpoint(QLabOscEndpoint endpoint);
    const QLabOscEndpoint& endpoint() const { return _endpoint; }
    const QLabOscTiming& timing() const { return _timing; }
    // The host as it is dialled.
    std::string hostAddress() const;

    // Sends one message (to a workspace when `workspaceID` is not empty, joining it first) and
    // answers the reply's data. Throws QLabError with the operator's text for every failure: no
    // connection, no answer by `deadline`, wrong passcode, rights refused, QLab's error.
    channels::Value send(const std::string& workspaceID, const std::string& address,
                         const std::vector<channels::Value>& arguments, Need need, Deadline deadline);

    // The rights the passcode was granted in that workspace, e.g. {"view","edit","control"}.
    std::optional<std::set<std::string>> rights(const std::string& workspaceID) const;

    // Called on the queue whenever QLab says its cues changed or the connection came back.
    std::function<void()> onChange;

private:
    void openSocket(Need need, Deadline deadline);
    void joinWorkspace(const std::string& workspaceID, Deadline deadline);
    qlabosc::Reply exchange(const std::string& address, const std::vector<channels::Value>& arguments,
                            Deadline deadline);
    void write(const std::string& address, const std::vector<channels::Value>& arguments);
    void readAvailable();
    void take(const qlabosc::Packet& packet);
    // Closes the socket, remembers why and plans the next attempt.
    void drop(const std::string& reason);
    void retry();
    void thump();
    [[noreturn]] void fail(const std::string& reason);
    std::string notReachable() const;
    std::string noAnswer() const;

    QLabOscTiming _timing;
    QLabOscEndpoint _endpoint;
    QTcpSocket* _socket = nullptr;
    osc::SlipFramer _framer;
    bool _alwaysReplySent = false;
    std::map<std::string, std::set<std::string>> _joined;  // workspace → rights
    std::set<std::string> _wanted;                         // workspaces to join again after a drop
    std::optional<std::string> _awaited;                   // the address whose reply is awaited
    std::optional<qlabosc::Reply> _reply;
    bool _unreadable = false;
    std::map<std::string, Clock::time_point> _lastSent;  // identical messages, for QLab's filter
    bool _refused = false;                               // a wrong passcode: nothing retried until the passcode changes
    std::optional<std::string> _lastFailure;
    Clock::time_point _retryAt{};
    std::chrono::milliseconds _retryDelay{0};
    bool _thumpAnswered = true;
    int _missedThumps = 0;
    QTimer _thumpTimer;
    QTimer _retryTimer;
};

}  // namespace vantorel::shell
