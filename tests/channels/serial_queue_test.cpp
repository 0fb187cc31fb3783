#include "channels/serial_queue.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vantorel;
using std::chrono::microseconds;

namespace {
QCoro::Task<int> runOn(channels::SerialQueue& queue, int value, std::vector<int>* order, QThread** ranOn,
                       microseconds waitInPlace, microseconds jobTakes)
{
    int r = co_await queue.run(
        [=] {
            *ranOn = QThread::currentThread();
            order->push_back(value);
            if (jobTakes.count() > 0)
                std::this_thread::sleep_for(jobTakes);
            return value * 2;
        },
        waitInPlace);
    co_return r;
}

QCoro::Task<QString> failing(channels::SerialQueue& queue, microseconds waitInPlace)
{
    try {
        co_await queue.run([] { throw std::runtime_error("worker failed"); }, waitInPlace);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}
}  // namespace

// Every job's result reaches its own awaiter exactly once, on the main thread, whether the main
// thread waited for it in place, stopped waiting just as it finished, or was back in its loop.
TEST(SerialQueue, runsJobsInOrderOnItsThreadAndResumesOnMain)
{
    const struct {
        microseconds waitInPlace;
        microseconds jobTakes;
        bool behindSlowOnes;  // every other job takes 3 ms and is not waited for
    } cases[] = {
        {microseconds(0), microseconds(0), false},      // always handed back through the event loop
        {microseconds(20000), microseconds(0), false},  // answered while the main thread waits
        {microseconds(1), microseconds(0), false},      // the wait ends about when the job does
        {microseconds(50), microseconds(2000), false},  // the wait runs out, the worker hands back
        // A job waited for behind one handed back through the loop must not overtake it.
        {microseconds(50000), microseconds(0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "wait " << c.waitInPlace.count() << " us, job " << c.jobTakes.count()
                                        << " us, behind slow ones " << c.behindSlowOnes);
        channels::SerialQueue queue(QStringLiteral("test.queue"));
        std::vector<int> order;
        QThread* ranOn = nullptr;
        std::vector<int> results;
        const int count = c.jobTakes.count() > 0 || c.behindSlowOnes ? 10 : 200;
        for (int i = 0; i < count; ++i) {
            const bool slow = c.behindSlowOnes && i % 2 == 0;
            const microseconds wait = slow ? microseconds(0) : c.waitInPlace;
            const microseconds takes = slow ? microseconds(3000) : c.jobTakes;
            QCoro::connect(runOn(queue, i, &order, &ranOn, wait, takes), qApp, [&](int r) {
                EXPECT_EQ(QThread::currentThread(), qApp->thread());
                results.push_back(r);
            });
        }
        ASSERT_TRUE(vtest::pumpUntil([&] { return results.size() == static_cast<std::size_t>(count); }));
        vtest::pumpFor(20);
        ASSERT_EQ(results.size(), static_cast<std::size_t>(count)) << "a result delivered twice";
        EXPECT_EQ(ranOn, queue.thread());
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(order[i], i);
            EXPECT_EQ(results[i], 2 * i);
        }
        EXPECT_EQ(vtest::await(failing(queue, c.waitInPlace)), QStringLiteral("worker failed"));
    }
}

// Services drop their queue while a coroutine still waits for a job's result: the queue finishes
// the job and the result is handed back after the queue is gone (the sanitizers watch that
// nothing of the queue is touched then).
TEST(SerialQueue, aResultHandedBackAfterTheQueueIsGoneStillArrives)
{
    for (const microseconds waitInPlace : {microseconds(0), microseconds(50)}) {
        SCOPED_TRACE(testing::Message() << "wait " << waitInPlace.count() << " us");
        auto queue = std::make_unique<channels::SerialQueue>(QStringLiteral("test.queue"));
        std::vector<int> order;
        QThread* ranOn = nullptr;
        std::optional<int> result;
        QCoro::connect(runOn(*queue, 21, &order, &ranOn, waitInPlace, microseconds(2000)), qApp,
                       [&](int r) { result = r; });
        queue.reset();
        ASSERT_TRUE(vtest::pumpUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, 42);
    }
}
