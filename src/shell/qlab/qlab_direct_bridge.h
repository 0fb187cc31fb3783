#pragma once

#include "channels/method_result.h"
#include "channels/serial_queue.h"
#include "shell/qlab/qlab_automation.h"
#include "shell/qlab/qlab_osc_connection.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace vantorel::shell {

class AppDelegate;
class QLabComputerBrowser;

// The shell's side of vantorel/qlab_direct: checks each call's arguments, runs the QLab
// operation on the serial QLab queue and answers on the main thread. QLab is reached over its
// OSC API (one TCP connection, see QLabOscConnection); on macOS a QLab on this Mac is driven by
// Apple Events instead, except for the timed panic, which only OSC offers.
//
// Threads: handle() and the setters run on the main thread; every native operation below runs on
// qlabQueue only (the remote-device service posts its commands there as well), so QLab's
// commands never overlap and run in the order they were queued.
class QLabDirectBridge : public QObject {
    Q_OBJECT
public:
    explicit QLabDirectBridge(AppDelegate& delegate);
    ~QLabDirectBridge() override;  // lets queued QLab work finish, then stops the queue

    // Handles one call; `delegate` is held weakly so a call after shutdown answers
    // "APP_UNAVAILABLE".
    static QCoro::Task<channels::MethodResult> handle(QPointer<AppDelegate> delegate, channels::MethodCall call);

    channels::SerialQueue& qlabQueue() { return *_qlabQueue; }

    // Replaces the Apple Events way to QLab (tests); none means OSC only. Waits for the work
    // already queued, so no operation sees the swap half-way.
    void setAutomation(std::unique_ptr<QLabAutomation> automation);
    // Where QLab's OSC API is, and the periods its connection keeps (tests shrink them). Both
    // wait for the work already queued.
    void setEndpoint(QLabOscEndpoint endpoint);
    void setOscTiming(QLabOscTiming timing);
    // QLab's OSC port on this computer, with no passcode (tests).
    void setOscPort(quint16 port) { setEndpoint({std::string(), port, std::string()}); }

    // --- native operations: qlabQueue only; failures throw QLabError --------------------------
    std::string runQLabScript(const std::string& source);
    std::string qlabVersion();
    channels::Value qlabWorkspaces();
    channels::Value qlabActiveCues(const std::string& workspaceID);
    channels::Value qlabSelectedCue(const std::string& workspaceID);
    void qlabWorkspaceCommand(const std::string& action, const std::string& workspaceID);
    void qlabCueCommand(const std::string& command, const std::string& workspaceID, const std::string& cue);
    void qlabGoToCue(const std::string& workspaceID, const std::string& cue);
    void qlabWorkspacePanicInTime(const std::string& workspaceID, float seconds);

    // One channel call, start to answer; qlabQueue only. `queuedAt` is when the call was made:
    // its answer is due one answer-wait after that, however long it waited behind other work.
    channels::MethodResult perform(const channels::MethodCall& call,
                                   std::optional<QLabOscConnection::Clock::time_point> queuedAt = std::nullopt);

private:
    // The QLab computers found over Bonjour; main thread.
    static QCoro::Task<channels::MethodResult> qlabComputers(QPointer<QLabDirectBridge> bridge);
    bool usesAppleEvents() const;
    QLabOscConnection::Deadline deadline() const;
    channels::Value oscSend(const std::string& workspaceID, const std::string& address,
                            const std::vector<channels::Value>& arguments, QLabOscConnection::Need need);
    channels::Value cueValues(const std::string& workspaceID, const std::string& uniqueID, const char* keys);
    channels::Value testConnection(const channels::Value& arguments);
    void cueAction(const std::string& workspaceID, const std::string& address, const std::string& cue);
    // Main thread: tells the console QLab changed, once per burst.
    void notifyConsole();

    QLabComputerBrowser* _computers = nullptr;  // main thread, made on first use
    std::unique_ptr<QLabAutomation> _automation;
    std::unique_ptr<QLabOscConnection> _osc;                            // created and destroyed on qlabQueue
    std::optional<QLabOscConnection::Clock::time_point> _callQueuedAt;  // qlabQueue only
    std::atomic<bool> _notifyPosted{false};
    std::unique_ptr<channels::SerialQueue> _qlabQueue;
};

// The platform's way to QLab on this computer: Apple Events on macOS, none elsewhere (OSC).
std::unique_ptr<QLabAutomation> makeDefaultQLabAutomation();

}  // namespace vantorel::shell
