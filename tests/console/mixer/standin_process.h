#pragma once

#include "support/test_support.h"
#include "support/tool_process.h"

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

// A mixer stand-in (tools/*-standin) run for one test: started with its options, waited for until
// it prints "ready <port>", driven by control lines on its stdin.
class StandInProcess {
public:
    StandInProcess(const QString& program, const QStringList& arguments)
    {
        port = static_cast<quint16>(_process.start(program, arguments).toUInt());
    }

    bool running() const { return port != 0 && _process.running(); }

    // Freezes the process (SIGSTOP), as a desk that hangs: it reads and answers nothing.
    void pause() { _process.signal(SIGSTOP); }

    // Lets it go on (SIGCONT), as a desk that answers again.
    void resume() { _process.signal(SIGCONT); }

    // Sends one control line and waits until the program confirmed it.
    bool command(const QString& line)
    {
        return _process.command(line.toUtf8(), "ok " + line.section(QLatin1Char(' '), 0, 0).toUtf8());
    }

    quint16 port = 0;

private:
    ToolProcess _process;
};

}  // namespace vtest
