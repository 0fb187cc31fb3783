#include "console/main/bounded_wait.h"
#include "support/test_support.h"

#include <QObject>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace vantorel::console;

namespace {

QCoro::Task<> finishAfter(int ms, bool* finished)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    *finished = true;
}

bool quitPathWait(int taskMs, int limitMs, QObject* context, bool* finished)
{
    return waitAtMost(finishAfter(taskMs, finished), context, std::chrono::milliseconds(limitMs));
}

// Lays a pattern over the stack the returned wait used to occupy, lets the late task finish and
// answers whether the pattern survived.
[[gnu::noinline]] bool stackUntouchedWhileTheLateTaskFinishes(const bool* finished)
{
    volatile unsigned char pad[16384];
    for (auto& b : pad)
        b = 0xA5;
    vtest::pumpUntil([finished] { return *finished; }, 2000);
    vtest::pumpFor(20);
    for (const auto& b : pad)
        if (b != 0xA5)
            return false;
    return true;
}

}  // namespace

TEST(BoundedWait, answersWhetherTheTaskFinishedInTime)
{
    QObject context;
    bool finished = false;
    EXPECT_TRUE(quitPathWait(1, 2000, &context, &finished));
    EXPECT_TRUE(finished);
}

// Fault: the quit path's wait captured its locals by reference; a snapshot finishing after the
// limit wrote into the dead stack frame (and quit a destroyed event loop).
TEST(BoundedWait, aTaskFinishingAfterTheLimitTouchesNothingOfTheWait)
{
    QObject context;
    bool finished = false;
    EXPECT_FALSE(quitPathWait(80, 5, &context, &finished));
    EXPECT_FALSE(finished);
    EXPECT_TRUE(stackUntouchedWhileTheLateTaskFinishes(&finished));
    EXPECT_TRUE(finished);
}
