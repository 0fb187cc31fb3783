#pragma once

#include "support/test_support.h"

#include <QProcess>
#include <QStringList>

#include <csignal>
#include <exception>
#include <memory>

namespace vtest {

// vtest::await never returns when the task throws (QCoro's waitFor leaves its loop running), so
// the mixer tests await through this: the task's exception is caught inside a coroutine and
// rethrown here.
struct CapturedFailure {
    std::exception_ptr error;
};

template <typename T> QCoro::Task<CapturedFailure> captureFailure(QCoro::Task<T> task)
{
    CapturedFailure failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure.error = std::current_exception();
    }
    co_return failure;
}

template <typename T> void awaitOrThrow(QCoro::Task<T>&& task)
{
    if (auto failure = await(captureFailure(std::move(task))); failure.error)
        std::rethrow_exception(failure.error);
}

// A stand-in program (tools/*-standin) run for one test: started with its options, waited for
// until it prints "ready <port>", driven by control lines on its stdin.
class StandInProcess {
public:
    StandInProcess(const QString& program, QStringList arguments)
    {
        _process.setProgram(binaryPath(QStringLiteral("bin/") + program));
        _process.setArguments(arguments);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
        _process.waitForStarted(5000);
        waitForLine(QStringLiteral("ready "));
        if (_lastLine.startsWith(QStringLiteral("ready ")))
            port = static_cast<quint16>(_lastLine.mid(6).toUInt());
    }

    ~StandInProcess()
    {
        if (_paused)
            ::kill(static_cast<pid_t>(_process.processId()), SIGCONT);
        if (_process.state() != QProcess::NotRunning) {
            _process.write("quit\n");
            if (!_process.waitForFinished(2000)) {
                _process.kill();
                _process.waitForFinished(2000);
            }
        }
    }

    bool running() const { return port != 0 && _process.state() == QProcess::Running; }

    // Freezes the process (SIGSTOP), as a desk that hangs: it reads and answers nothing. The
    // destructor lets it go on before ending it.
    void pause()
    {
        ::kill(static_cast<pid_t>(_process.processId()), SIGSTOP);
        _paused = true;
    }

    // Lets a paused process go on (SIGCONT): the hung desk answers again.
    void resume()
    {
        ::kill(static_cast<pid_t>(_process.processId()), SIGCONT);
        _paused = false;
    }

    // Sends one control line and waits until the program confirmed it.
    bool command(const QString& line)
    {
        _process.write((line + QLatin1Char('\n')).toUtf8());
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        return waitForLine(QStringLiteral("ok ") + word);
    }

    quint16 port = 0;

private:
    bool waitForLine(const QString& prefix)
    {
        return pumpUntil(
            [&] {
                while (_process.canReadLine()) {
                    _lastLine = QString::fromUtf8(_process.readLine()).trimmed();
                    if (_lastLine.startsWith(prefix))
                        return true;
                }
                return false;
            },
            5000);
    }

    QProcess _process;
    QString _lastLine;
    bool _paused = false;
};

}  // namespace vtest
