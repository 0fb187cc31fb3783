#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace vantorel::console {

// Runs the event loop until `task` finishes or `limit` passes, whichever comes first, and
// answers whether it finished. A task that finishes later finds nothing of this call's stack:
// its continuation only touches state it shares ownership of. `context` going away drops the
// continuation altogether.
bool waitAtMost(QCoro::Task<> task, QObject* context, std::chrono::milliseconds limit);

}  // namespace vantorel::console
