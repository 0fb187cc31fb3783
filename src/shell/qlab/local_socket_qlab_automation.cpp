#include "shell/qlab/local_socket_qlab_automation.h"

#include "channels/value.h"
#include "shell/qlab/qlab_standin_protocol.h"

#include <QElapsedTimer>
#include <QLocalSocket>

namespace vantorel::shell {

namespace {
constexpr int kConnectTimeoutMs = 1000;
}

std::unique_ptr<QLabAutomation> makeDefaultQLabAutomation()
{
    return std::make_unique<LocalSocketQLabAutomation>(qlabstandin::defaultSocketPath());
}

LocalSocketQLabAutomation::LocalSocketQLabAutomation(QString socketPath)
    : _socketPath(std::move(socketPath))
{
}

LocalSocketQLabAutomation::~LocalSocketQLabAutomation() = default;

void LocalSocketQLabAutomation::shutdown()
{
    if (_socket)
        _socket->abort();
    _socket.reset();
    _pending.clear();
}

bool LocalSocketQLabAutomation::connectIfNeeded()
{
    if (_socket && _socket->state() == QLocalSocket::ConnectedState)
        return true;
    if (!_socket)
        _socket = std::make_unique<QLocalSocket>();
    _socket->abort();
    _pending.clear();
    _socket->connectToServer(_socketPath);
    return _socket->waitForConnected(kConnectTimeoutMs);
}

bool LocalSocketQLabAutomation::isQLabRunning()
{
    return connectIfNeeded();
}

// Sends one request line and reads one answer line; none when the connection broke.
std::optional<std::string> LocalSocketQLabAutomation::exchange(const std::string& line)
{
    if (!connectIfNeeded())
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromStdString(line) + '\n';
    if (_socket->write(bytes) != bytes.size())
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const qsizetype newline = _pending.indexOf('\n');
        if (newline >= 0) {
            std::string answer = _pending.left(newline).toStdString();
            _pending.remove(0, newline + 1);
            return answer;
        }
        if (_socket->bytesToWrite() > 0)
            _socket->waitForBytesWritten(10);
        if (_socket->state() != QLocalSocket::ConnectedState && _socket->bytesAvailable() == 0)
            return std::nullopt;
        const int left = _answerTimeoutMs - static_cast<int>(clock.elapsed());
        if (left <= 0)
            throw std::runtime_error("timeout");
        if (_socket->bytesAvailable() == 0 && !_socket->waitForReadyRead(left)) {
            if (_socket->state() != QLocalSocket::ConnectedState)
                return std::nullopt;
            continue;
        }
        _pending += _socket->readAll();
    }
}

ScriptOutcome LocalSocketQLabAutomation::executeScript(const std::string& source)
{
    channels::Value request = channels::Value::object();
    request["script"] = source;
    const std::string line = request.dump();
    std::optional<std::string> answer;
    try {
        answer = exchange(line);
        // A connection left over from a stand-in that has since restarted breaks on first use;
        // one fresh connection tells a restart from a stand-in that is gone.
        if (!answer) {
            shutdown();
            answer = exchange(line);
        }
    } catch (const std::runtime_error&) {
        // A late answer would be read as the answer to the next script.
        shutdown();
        return ScriptOutcome::executionError(std::string("AppleEvent timed out."));
    }
    if (!answer) {
        shutdown();
        return ScriptOutcome::executionError(std::string("QLab 5 is not currently running. Open QLab and try again."));
    }
    const channels::Value reply = channels::Value::parse(*answer, nullptr, false);
    if (!reply.is_object())
        return ScriptOutcome::executionError(std::nullopt);
    if (auto it = reply.find("result"); it != reply.end() && it->is_string())
        return ScriptOutcome::result(it->get<std::string>());
    if (reply.contains("compileError"))
        return ScriptOutcome::notCompiled();
    if (auto it = reply.find("error"); it != reply.end() && it->is_string())
        return ScriptOutcome::executionError(it->get<std::string>());
    return ScriptOutcome::executionError(std::nullopt);
}

}  // namespace vantorel::shell
