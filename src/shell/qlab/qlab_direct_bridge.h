#pragma once

#include "channels/method_result.h"
#include "channels/serial_queue.h"
#include "shell/qlab/qlab_automation.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <string>

namespace vantorel::shell {

class AppDelegate;

// The shell's side of vantorel/qlab_direct: checks each call's arguments, runs the QLab
// operation on the serial QLab queue and answers on the main thread.
//
// Threads: handle() and the setters run on the main thread; every native operation below runs on
// qlabQueue only (the remote-device service posts its commands there as well), so Apple Events
// and the OSC fade never overlap and run in the order they were queued.
class QLabDirectBridge : public QObject {
    Q_OBJECT
public:
    explicit QLabDirectBridge(AppDelegate& delegate);
    ~QLabDirectBridge() override;  // lets queued QLab work finish, then stops the queue

    // Handles one call; `delegate` is held weakly so a call after shutdown answers
    // "APP_UNAVAILABLE".
    static QCoro::Task<channels::MethodResult> handle(QPointer<AppDelegate> delegate, channels::MethodCall call);

    channels::SerialQueue& qlabQueue() { return *_qlabQueue; }

    // Replaces the way QLab is reached (tests, the stand-in on a private socket). Waits for the
    // work already queued, so no operation sees the swap half-way.
    void setAutomation(std::unique_ptr<QLabAutomation> automation);
    // QLab's OSC port; tests point the fade at their own receiver.
    void setOscPort(quint16 port) { _oscPort = port; }
    quint16 oscPort() const { return _oscPort; }

    // --- native operations: qlabQueue only; failures throw QLabError --------------------------
    std::string runQLabScript(const std::string& source);
    channels::Value qlabWorkspaces();
    channels::Value qlabActiveCues(const std::string& workspaceID);
    channels::Value qlabSelectedCue(const std::string& workspaceID);
    void qlabWorkspaceCommand(const std::string& action, const std::string& workspaceID);
    void qlabCueCommand(const std::string& command, const std::string& workspaceID, const std::string& cue);
    void qlabGoToCue(const std::string& workspaceID, const std::string& cue);
    void qlabWorkspacePanicInTime(const std::string& workspaceID, float seconds);

    // One channel call, start to answer; qlabQueue only.
    channels::MethodResult perform(const channels::MethodCall& call);

private:
    std::unique_ptr<QLabAutomation> _automation;
    std::atomic<quint16> _oscPort;
    std::unique_ptr<channels::SerialQueue> _qlabQueue;
};

// The platform's way to reach QLab: Apple Events on macOS, the stand-in's socket elsewhere.
std::unique_ptr<QLabAutomation> makeDefaultQLabAutomation();

}  // namespace vantorel::shell
