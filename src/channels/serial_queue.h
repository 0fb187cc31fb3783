#pragma once

#include "channels/main_thread.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vantorel::channels {

// One worker thread that runs submitted jobs one after another, in submission order. A coroutine
// on the main thread awaits `run(job)`: the job runs on the worker and the coroutine resumes on
// the main thread with the job's result (or its exception).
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

    // `waitInPlace`: how long the main thread waits for a job it expects to be quick before it
    // returns to its event loop. Within that time the coroutine resumes straight away, without
    // the main thread falling asleep and being woken again; an operator's press is answered
    // sooner by what that wake-up costs. Zero (the default) returns to the event loop at once,
    // and so does a job whose result would overtake an earlier one's, or a machine with one
    // processor.
    template <typename F> auto run(F job, std::chrono::microseconds waitInPlace = std::chrono::microseconds::zero())
    {
        using R = std::invoke_result_t<F>;
        struct Awaiter {
            SerialQueue* queue;
            F job;
            std::chrono::microseconds waitInPlace;
            std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
            std::exception_ptr error = nullptr;
            // Who hands the result over: the main thread while it still waits in place, or a
            // resumption posted to its event loop once it stopped waiting.
            enum State { Running, Finished, Posted };
            Handover state{Posted};
            // Shared, not the queue's own: a resumption may come after the queue is gone.
            std::shared_ptr<std::atomic<int>> handBacksPending{};

            bool await_ready() const noexcept { return false; }
            bool await_suspend(std::coroutine_handle<> handle)
            {
                // Resuming in place would overtake an earlier job's hand-back still queued on
                // the main thread; answers come back in the order the jobs ran.
                handBacksPending = queue->_handBacksPending;
                const bool overtakes = handBacksPending->fetch_add(1, std::memory_order_relaxed) > 0;
                const bool waits = waitInPlace.count() > 0 && !overtakes && workerRunsAlongside();
                state.value.store(waits ? Running : Posted, std::memory_order_relaxed);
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
                    int running = Running;
                    // The awaiter may be gone once the main thread saw Finished: touch nothing after.
                    if (!state.value.compare_exchange_strong(running, Finished, std::memory_order_acq_rel))
                        ResumeOnMainThread{}.await_suspend(handle);
                });
                if (!waits)
                    return true;
                const auto until = std::chrono::steady_clock::now() + waitInPlace;
                while (state.value.load(std::memory_order_acquire) == Running
                       && std::chrono::steady_clock::now() < until)
                    spinPause();
                int running = Running;
                // Finished already: resume now; otherwise the worker posts the resumption.
                return state.value.compare_exchange_strong(running, Posted, std::memory_order_acq_rel);
            }
            R await_resume()
            {
                handBacksPending->fetch_sub(1, std::memory_order_relaxed);
                if (error)
                    std::rethrow_exception(error);
                if constexpr (!std::is_void_v<R>)
                    return std::move(*result);
            }
        };
        return Awaiter{this, std::move(job), waitInPlace};
    }

private:
    // The awaiter's state, copyable as awaiters are before they are first awaited.
    struct Handover {
        std::atomic<int> value;
        explicit Handover(int initial)
            : value(initial)
        {
        }
        Handover(const Handover& other)
            : value(other.value.load())
        {
        }
    };

    // With one processor the worker cannot run while the main thread waits in place.
    static bool workerRunsAlongside()
    {
        static const bool alongside = QThread::idealThreadCount() > 1;
        return alongside;
    }

    static void spinPause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    QThread* _thread;
    QObject* _worker;
    // Awaiters suspended and not yet resumed.
    std::shared_ptr<std::atomic<int>> _handBacksPending = std::make_shared<std::atomic<int>>(0);
};

}  // namespace vantorel::channels
