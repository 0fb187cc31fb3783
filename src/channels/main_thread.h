#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

namespace vantorel::channels {

// Suspends the awaiting coroutine and resumes it from the main thread's event loop on a later
// turn, so that nothing runs inside the caller's stack. Awaiting it from another thread is the
// way to come back to the main thread.
struct ResumeOnMainThread {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

inline ResumeOnMainThread nextMainLoopTurn() { return {}; }

}  // namespace vantorel::channels
