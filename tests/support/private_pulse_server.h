/*
 * Runs a throwaway sound daemon for a test and sends it control commands. The constructor prepares
 * a folder and one environment, which the daemon and each pactl call share, so both sides meet at
 * the same socket. start() launches the daemon and polls it through pactl() until it answers; the
 * destructor calls stop().
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <utility>

#include <signal.h>

namespace vtest {

// A PulseAudio daemon nobody else can see: its socket, runtime and state live in a temporary
// folder, it never talks to D-Bus or X, and it is killed when the test ends.
class PrivatePulseServer {
public:
    // Both programs are needed: start() judges readiness by running pactl, not by the daemon
    // process alone.
    static bool available()
    {
        return !QStandardPaths::findExecutable("pulseaudio").isEmpty()
            && !QStandardPaths::findExecutable("pactl").isEmpty();
    }

    PrivatePulseServer()
    {
        // The runtime folder is kept to its owner (mode 0700), as XDG_RUNTIME_DIR requires.
        QDir(_dir.path()).mkpath("run");
        QFile::setPermissions(_dir.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The environment starts empty, so the children get just what is inserted here and nothing
        // else from the test's own, such as DISPLAY.
        _env.insert("PATH", qEnvironmentVariable("PATH"));
        _env.insert("HOME", _dir.path());
        _env.insert("XDG_RUNTIME_DIR", _dir.filePath("run"));
        _env.insert("XDG_CONFIG_HOME", _dir.filePath("config"));
        _env.insert("PULSE_RUNTIME_PATH", _dir.filePath("run/pulse"));
        _env.insert("PULSE_STATE_PATH", _dir.filePath("state"));
        _env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        _env.insert("PULSE_SERVER", server());
    }
    ~PrivatePulseServer() { stop(); }

    QString server() const { return "unix:" + _dir.filePath("native"); }

    bool start()
    {
        // stop() kills the daemon without letting it clean up, so a socket file from an earlier
        // run can still be here.
        QFile::remove(_dir.filePath("native"));
        _daemon.setProcessEnvironment(_env);
        _daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _daemon.setStandardOutputFile(QProcess::nullDevice());
        _daemon.start("pulseaudio",
                      {"--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                       "--log-target=stderr", "--log-level=error",
                       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + _dir.filePath("native"),
                       "--load=module-null-sink sink_name=vantorel_a sink_properties=device.description=Vantorel-A"});
        if (!_daemon.waitForStarted(5000))
            return false;
        // Started does not mean listening yet. 100 tries with 50 ms pauses give about 5 s, plus
        // the time the pactl runs take.
        for (int i = 0; i < 100; ++i) {
            if (pactl({"info"}).second == 0)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    void stop()
    {
        // Without a daemon processId() is 0, and kill(0, ...) would signal the test's own process
        // group.
        if (_daemon.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(_daemon.processId()), SIGCONT);
        _daemon.kill();
        _daemon.waitForFinished(5000);
    }
    void signal(int sig) { ::kill(pid_t(_daemon.processId()), sig); }

    // Output and exit code of one pactl command on this server.
    std::pair<QString, int> pactl(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(_env);
        p.start("pactl", args);
        // A pactl that hangs or cannot start gives an empty text and -1, which start() takes as
        // not ready yet.
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished();
            return {{}, -1};
        }
        return {QString::fromUtf8(p.readAllStandardOutput()), p.exitCode()};
    }

private:
    // Declared first so that it is destroyed last, after the daemon that uses the folder.
    QTemporaryDir _dir;
    QProcessEnvironment _env;
    QProcess _daemon;
};

}  // namespace vtest
