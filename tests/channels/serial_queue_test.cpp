#include "channels/serial_queue.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace vantorel;

namespace {
QCoro::Task<int> runOn(channels::SerialQueue& queue, int value, std::vector<int>* order, QThread** ranOn)
{
    int r = co_await queue.run([=] {
        *ranOn = QThread::currentThread();
        order->push_back(value);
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

TEST(SerialQueue, runsJobsInOrderOnItsThreadAndResumesOnMain)
{
    channels::SerialQueue queue(QStringLiteral("test.queue"));
    std::vector<int> order;
    QThread* ranOn = nullptr;
    std::vector<int> results;
    for (int i = 0; i < 20; ++i)
        QCoro::connect(runOn(queue, i, &order, &ranOn), qApp,
                       [&](int r) {
                           EXPECT_EQ(QThread::currentThread(), qApp->thread());
                           results.push_back(r);
                       });
    ASSERT_TRUE(vtest::pumpUntil([&] { return results.size() == 20; }));
    EXPECT_EQ(ranOn, queue.thread());
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(results[i], 2 * i);
    }
    EXPECT_EQ(vtest::await(failing(queue)), QStringLiteral("worker failed"));
}
