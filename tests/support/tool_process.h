#pragma once

#include "support/test_support.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <memory>

#include <signal.h>
#include <sys/prctl.h>

namespace vtest {

// One of the project's programs (bin/<name>, a stand-in or a tool) run for a test: its stdout
// collected, its stdin its control channel, its stderr in the test's output. A test that crashes
// takes it along, so no stand-in is left holding a port.
class ToolProcess {
public:
    ToolProcess() = default;
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;
    ~ToolProcess() { stop(); }

    // Starts the program and waits until it printed a line beginning "ready "; answers that line
    // without the word, or "" when it did not get there.
    QByteArray start(const QString& program, const QStringList& arguments, const QStringList& environment = {})
    {
        stop();
        _output.clear();
        _process = std::make_unique<QProcess>();
        _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!environment.isEmpty())
            _process->setEnvironment(QProcess::systemEnvironment() + environment);
        _process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QObject::connect(_process.get(), &QProcess::readyReadStandardOutput, _process.get(),
                         [this] { _output += _process->readAllStandardOutput(); });
        _process->start(binaryPath(QStringLiteral("bin/") + program), arguments);
        if (!_process->waitForStarted(5000))
            return {};
        if (!pumpUntil([this] { return lineStartingWith("ready ", 0) >= 0; }, 10000))
            return {};
        const qsizetype at = lineStartingWith("ready ", 0) + 6;
        return _output.mid(at, _output.indexOf('\n', at) - at).trimmed();
    }

    // Ends it at once; a stopped (SIGSTOP) process is let go on first so that it can die.
    void stop()
    {
        if (!_process)
            return;
        signal(SIGCONT);
        _process->kill();
        _process->waitForFinished(5000);
        _process.reset();
    }

    bool running() const { return _process && _process->state() == QProcess::Running; }
    qint64 pid() const { return _process ? _process->processId() : 0; }
    void signal(int number)
    {
        if (pid() > 0)
            ::kill(static_cast<pid_t>(pid()), number);
    }

    void write(const QByteArray& line) { _process->write(line + '\n'); }
    // Writes a control line and waits for a line beginning `answer` printed after it.
    bool command(const QByteArray& line, const QByteArray& answer)
    {
        const qsizetype from = _output.size();
        write(line);
        return pumpUntil([&] { return lineStartingWith(answer, from) >= 0; });
    }

    bool waitForLine(const QByteArray& line, int timeoutMs = 5000)
    {
        return pumpUntil([&] { return _output.split('\n').contains(line); }, timeoutMs);
    }
    QByteArray output() const { return _output; }

    // The most memory the process has held (VmHWM), in KiB; 0 when it cannot be read.
    long peakKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = status.readAll();
        const qsizetype at = text.indexOf("VmHWM:");
        if (at < 0)
            return 0;
        return text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().split(' ').first().toLong();
    }

private:
    // Where the first line at or after `from` that begins with `prefix` starts, or -1.
    qsizetype lineStartingWith(const QByteArray& prefix, qsizetype from) const
    {
        for (qsizetype at = from; at < _output.size();) {
            const bool lineStart = at == 0 || _output[at - 1] == '\n';
            const qsizetype end = _output.indexOf('\n', at);
            if (end < 0)
                return -1;  // a line is only read once it is whole
            if (lineStart && _output.mid(at, end - at).startsWith(prefix))
                return at;
            at = end + 1;
        }
        return -1;
    }

    std::unique_ptr<QProcess> _process;
    QByteArray _output;
};

}  // namespace vtest
