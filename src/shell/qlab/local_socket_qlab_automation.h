#pragma once

#include "shell/qlab/qlab_automation.h"

#include <QString>

#include <string>

namespace vantorel::shell {

// Reaches the QLab stand-in over its local socket. No stand-in listening means QLab is not
// running. The connection is made on the QLab queue, kept between calls and remade once when
// the stand-in went away and came back.
//
// The socket is a plain descriptor that the queue's thread blocks on itself: Qt's socket
// classes would register and unregister their notifiers with that thread's event loop on every
// exchange, and each change wakes the loop once more for nothing.
class LocalSocketQLabAutomation : public QLabAutomation {
public:
    explicit LocalSocketQLabAutomation(QString socketPath);
    ~LocalSocketQLabAutomation() override;

    LocalSocketQLabAutomation(const LocalSocketQLabAutomation&) = delete;
    LocalSocketQLabAutomation& operator=(const LocalSocketQLabAutomation&) = delete;

    bool isQLabRunning() override;
    ScriptOutcome executeScript(const std::string& source) override;
    void shutdown() override;

    const QString& socketPath() const { return _socketPath; }
    // How long one script may take before the call is given up (QLab blocks while it works).
    void setAnswerTimeoutMs(int ms) { _answerTimeoutMs = ms; }

private:
    bool connectIfNeeded();
    bool connectionLooksAlive() const;
    std::optional<std::string> exchange(const std::string& line);

    QString _socketPath;
    int _answerTimeoutMs = 30000;
    int _fd = -1;
    std::string _pending;
};

}  // namespace vantorel::shell
