#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::console {

// Runs `job` on `pool` and resumes on a later turn of the main loop, even when the job is quick,
// with its result; what the job threw is thrown here.
template <class T> QCoro::Task<T> runOnPool(QThreadPool* pool, std::function<T()> job)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    auto watcher = std::make_unique<QFutureWatcher<void>>();
    watcher->setFuture(future);
    pool->start([promise, outcome, job = std::move(job)] {
        try {
            outcome->value.emplace(job());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        promise->finish();
    });
    co_await qCoro(watcher.get(), &QFutureWatcherBase::finished);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    T value = std::move(*outcome->value);
    co_return value;
}

}  // namespace vantorel::console
