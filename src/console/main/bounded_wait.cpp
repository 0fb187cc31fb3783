/*
 * Blocks its caller in a nested event loop until a coroutine ends or time runs out, with the
 * outcome kept in state shared with the continuation.
 */
#include "console/main/bounded_wait.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace vantorel::console {

namespace {
struct WaitState {
    bool done = false;
    QEventLoop* loop = nullptr;  // only while the wait is running
};
}  // namespace

bool waitAtMost(QCoro::Task<> task, QObject* context, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<WaitState>();
    QCoro::connect(std::move(task), context, [state] {
        state->done = true;
        if (state->loop)
            state->loop->quit();
    });
    if (state->done)
        return true;
    QEventLoop loop;
    state->loop = &loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    // Cleared while `loop` still exists, so a late continuation finds null instead of a dangling
    // pointer.
    state->loop = nullptr;
    return state->done;
}

}  // namespace vantorel::console
