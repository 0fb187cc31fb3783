#pragma once

// The real program, started for an end-to-end test with its own home folder and the test hook
// loaded, and the socket through which the test asks the hook.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>
#include <sys/stat.h>

namespace e2e {

using Json = nlohmann::ordered_json;

class Program {
public:
    // How long any wait may take before it counts as a failure: far beyond a normal run, enough
    // for a sanitizer build on a busy two-core machine. Waits end as soon as their event comes.
    static constexpr int kGenerousMs = 180000;

    explicit Program(const QTemporaryDir& home)
        : _home(home.path())
    {
    }
    ~Program() { stop(); }

    // Starts the program, or `launcher` (a script that starts it) with `extra` in its
    // environment, and connects to the test hook inside the program.
    void start(const QStringList& arguments = {}, const QString& launcher = QStringLiteral(VANTOREL_PROGRAM_PATH),
               const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), _home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), _home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _home + QStringLiteral("/runtime"));
        QDir().mkpath(_home + QStringLiteral("/runtime"));
        ::chmod(QFile::encodeName(_home + QStringLiteral("/runtime")).constData(), 0700);
        // Under Xvfb when the test has a display, offscreen otherwise.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!qEnvironmentVariableIsSet("DISPLAY"))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#ifdef E2E_PRELOAD_FIRST
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(E2E_PRELOAD_FIRST " " E2E_HOOK_PATH));
#else
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(E2E_HOOK_PATH));
#endif
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(launcher, arguments);
        ASSERT_TRUE(_process.waitForStarted(10000));
        const QString socketName = _home + QStringLiteral("/runtime/vantorel-e2e-hook");
        // Generous: a sanitizer build takes many seconds to start. The loop ends once connected.
        QElapsedTimer started;
        started.start();
        while (_socket.state() != QLocalSocket::ConnectedState && started.elapsed() < kGenerousMs) {
            _socket.connectToServer(socketName);
            if (!_socket.waitForConnected(100))
                QThread::msleep(50);
        }
        ASSERT_EQ(_socket.state(), QLocalSocket::ConnectedState) << "the test hook did not come up";
    }

    Json ask(const std::string& command)
    {
        _socket.write(QByteArray::fromStdString(command) + '\n');
        _socket.flush();
        while (!_socket.canReadLine())
            if (!_socket.waitForReadyRead(kGenerousMs))
                return Json::object();
        return Json::parse(_socket.readLine().toStdString());
    }

    // Polls the console's state until `done` holds.
    bool waitFor(const std::function<bool(const Json&)>& done, int timeoutMs = kGenerousMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            _last = ask("state");
            if (done(_last))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    const Json& last() const { return _last; }
    // What the launcher or program printed so far.
    QByteArray output()
    {
        // The pipe is read only while something waits on the process.
        while (_process.state() == QProcess::Running && _process.waitForReadyRead(50))
            ;
        _output += _process.readAllStandardOutput();
        return _output;
    }

    // Whether the program ended within `ms`, and how.
    bool finishedWithin(int ms) { return _process.state() == QProcess::NotRunning || _process.waitForFinished(ms); }
    int exitCode() const { return _process.exitCode(); }
    void sendSignal(int number) { ::kill(static_cast<pid_t>(_process.processId()), number); }

    void kill()
    {
        _socket.abort();
        ::kill(static_cast<pid_t>(_process.processId()), SIGKILL);
        _process.waitForFinished(kGenerousMs);
    }

    void stop()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _socket.abort();
        _process.terminate();
        if (!_process.waitForFinished(kGenerousMs))
            kill();
    }

private:
    QString _home;
    QProcess _process;
    QLocalSocket _socket;
    Json _last;
    QByteArray _output;
};

}  // namespace e2e
