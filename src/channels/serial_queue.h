#pragma once

#include "channels/main_thread.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace vantorel::channels {

// One worker thread that runs submitted jobs one after another, in submission order. A coroutine
// on the main thread awaits `run(job)`: the job runs on the worker and the coroutine resumes on
// the main thread with the job's result (or its exception), always by way of the main thread's
// event loop: answers come back in the order the jobs ran, and the main thread never waits for
// the worker.
class SerialQueue {
public:
    explicit SerialQueue(const QString& label);
    ~SerialQueue();  // finishes the jobs already queued, then joins the thread

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    QThread* thread() const { return _thread; }
    bool isCurrent() const { return QThread::currentThread() == _thread; }

    // Fire-and-forget work on the queue.
    void post(std::function<void()> job);

    template <typename F> auto run(F job)
    {
        using R = std::invoke_result_t<F>;
        struct Awaiter {
            SerialQueue* queue;
            F job;
            std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
            std::exception_ptr error = nullptr;

            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                queue->post([this, handle] {
                    try {
                        if constexpr (std::is_void_v<R>) {
                            job();
                            result = true;
                        } else {
                            result.emplace(job());
                        }
                    } catch (...) {
                        error = std::current_exception();
                    }
                    ResumeOnMainThread{}.await_suspend(handle);
                });
            }
            R await_resume()
            {
                if (error)
                    std::rethrow_exception(error);
                if constexpr (!std::is_void_v<R>)
                    return std::move(*result);
            }
        };
        return Awaiter{this, std::move(job)};
    }

private:
    QThread* _thread;
    QObject* _worker;
};

}  // namespace vantorel::channels
