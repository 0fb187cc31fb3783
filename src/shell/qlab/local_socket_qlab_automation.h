#pragma once

#include "shell/qlab/qlab_automation.h"

#include <QString>

#include <memory>

class QLocalSocket;

namespace vantorel::shell {

// Reaches the QLab stand-in over its local socket. No stand-in listening means QLab is not
// running. The connection is made on the QLab queue, kept between calls and remade once when
// the stand-in went away and came back.
class LocalSocketQLabAutomation : public QLabAutomation {
public:
    explicit LocalSocketQLabAutomation(QString socketPath);
    ~LocalSocketQLabAutomation() override;

    bool isQLabRunning() override;
    ScriptOutcome executeScript(const std::string& source) override;
    void shutdown() override;

    const QString& socketPath() const { return _socketPath; }
    // How long one script may take before the call is given up (QLab blocks while it works).
    void setAnswerTimeoutMs(int ms) { _answerTimeoutMs = ms; }

private:
    bool connectIfNeeded();
    std::optional<std::string> exchange(const std::string& line);

    QString _socketPath;
    int _answerTimeoutMs = 30000;
    std::unique_ptr<QLocalSocket> _socket;
    QByteArray _pending;
};

}  // namespace vantorel::shell
