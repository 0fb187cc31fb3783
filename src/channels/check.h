#pragma once

#include <QtGlobal>

// A rule the code relies on (the thread an entry point runs on, a state that must hold), checked
// in every build. Q_ASSERT is compiled out of release builds, so a broken rule would go unseen
// exactly where it matters; this one logs the place and the condition through the project's log
// and evaluates to false, so the caller can recover:
//
//     if (!VANTOREL_CHECK(QThread::currentThread() == thread()))
//         return;
//
// It evaluates to true when the condition holds and costs one branch then.
#define VANTOREL_CHECK(cond)                                                                                           \
    (Q_LIKELY(static_cast<bool>(cond)) ? true : ::vantorel::check::failed(#cond, __FILE__, __LINE__))

namespace vantorel::check {

// Logs "Vantorel: Check failed: <condition> at <file>:<line>" (the file relative to the source
// tree) and answers false. Safe on any thread.
bool failed(const char* condition, const char* file, int line) noexcept;

}  // namespace vantorel::check
