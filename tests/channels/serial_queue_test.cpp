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
                       microseconds jobTakes)
{
    int r = co_await queue.run([=] {
        *ranOn = QThread::currentThread();
        order->push_back(value);
        if (jobTakes.count() > 0)
            std::this_thread::sleep_for(jobTakes);
        return value * 2;
    });
    co_return r;
}

QCoro::Task<QString> failing(channels::SerialQueue& queue)
{
    try {
        co_await queue.run([] { throw std::runtime_error("worker failed"); });
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}
}  // namespace

// Every job's result reaches its own awaiter exactly once, on the main thread, in the order the
// jobs were submitted, whether the job was quick or kept the worker busy while others queued.
TEST(SerialQueue, runsJobsInOrderOnItsThreadAndResumesOnMain)
{
    channels::SerialQueue queue(QStringLiteral("test.queue"));
    std::vector<int> order;
    QThread* ranOn = nullptr;
    std::vector<int> results;
    const int count = 60;
    for (int i = 0; i < count; ++i) {
        const microseconds takes = i % 5 == 0 ? microseconds(2000) : microseconds(0);
        QCoro::connect(runOn(queue, i, &order, &ranOn, takes), qApp, [&](int r) {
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
    EXPECT_EQ(vtest::await(failing(queue)), QStringLiteral("worker failed"));
}

// Services drop their queue while a coroutine still waits for a job's result: the queue finishes
// the job and the result is handed back after the queue is gone (the sanitizers watch that
// nothing of the queue is touched then).
TEST(SerialQueue, aResultHandedBackAfterTheQueueIsGoneStillArrives)
{
    auto queue = std::make_unique<channels::SerialQueue>(QStringLiteral("test.queue"));
    std::vector<int> order;
    QThread* ranOn = nullptr;
    std::optional<int> result;
    QCoro::connect(runOn(*queue, 21, &order, &ranOn, microseconds(2000)), qApp, [&](int r) { result = r; });
    queue.reset();
    ASSERT_TRUE(vtest::pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 42);
}
