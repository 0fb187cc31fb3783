/*
 * Exercises method channels by joining a shell end and a console end through one Messenger and
 * calling across it. The tests cover answers in both directions, a missing handler, a handler that
 * throws and a messenger that is gone. Answers arrive through the main loop, so the tests pump it
 * or await the task before they look at a result. The last test checks the await helper itself.
 */
#include "channels/main_thread.h"
#include "channels/method_channel.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace vantorel;
using namespace vantorel::channels;

namespace {
// Takes the call by value so that it lives in the coroutine's frame. "fail" returns a code without
// a message, which lets a test see errorText() fall back to the code.
QCoro::Task<MethodResult> echo(MethodCall call)
{
    if (call.method == "fail")
        co_return MethodResult::error("BAD", std::nullopt);
    co_return MethodResult::success(Value{{"method", call.method}, {"args", call.arguments}});
}
}  // namespace

TEST(MethodChannel, deliversCallAndAnswerOnLaterTurnsInBothDirections)
{
    Messenger messenger;
    MethodChannel shell(messenger, End::Shell, "vantorel/test");
    MethodChannel console(messenger, End::Console, "vantorel/test");
    shell.setMethodCallHandler([](MethodCall c) { return echo(std::move(c)); });
    console.setMethodCallHandler([](MethodCall c) { return echo(std::move(c)); });

    bool answered = false;
    MethodResult result;
    // "b" stands before "a" on purpose: sorted keys would come back as {"a":2,"b":1} and fail the
    // comparison below.
    Value args = Value{{"b", 1}, {"a", 2}};
    QCoro::connect(console.invokeMethod("ping", args), &messenger, [&](MethodResult r) {
        answered = true;
        result = r;
    });
    // Never inside the caller's stack.
    EXPECT_FALSE(answered);
    // The callback writes to locals of this test, so the loop is pumped until it has run.
    ASSERT_TRUE(vtest::pumpUntil([&] { return answered; }));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value()["method"], "ping");
    // Key order survives the crossing.
    EXPECT_EQ(result.value()["args"].dump(), R"({"b":1,"a":2})");

    auto fromShell = vtest::await(shell.invokeMethod("fail"));
    ASSERT_TRUE(fromShell.isError());
    EXPECT_EQ(fromShell.code(), "BAD");
    EXPECT_EQ(fromShell.errorText(), "BAD");
}

TEST(MethodChannel, answersNotImplementedWithoutHandlerOnTheOtherSide)
{
    Messenger messenger;
    MethodChannel console(messenger, End::Console, "vantorel/nobody");
    // A handler on the same end does not answer calls from that end.
    console.setMethodCallHandler([](MethodCall c) { return echo(std::move(c)); });
    EXPECT_TRUE(vtest::await(console.invokeMethod("x")).isNotImplemented());
}

TEST(MethodChannel, handlerExceptionBecomesStructuredError)
{
    Messenger messenger;
    MethodChannel shell(messenger, End::Shell, "vantorel/throw");
    MethodChannel console(messenger, End::Console, "vantorel/throw");
    // This lambda has no co_await or co_return, so it is a plain function that throws during the
    // call, before a task exists.
    shell.setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> { throw std::runtime_error("boom"); });
    auto r = vtest::await(console.invokeMethod("x"));
    ASSERT_TRUE(r.isError());
    EXPECT_EQ(r.code(), "CHANNEL_HANDLER_ERROR");
    EXPECT_EQ(r.message().value_or(""), "boom");
}

TEST(MethodChannel, channelOutlivingItsMessengerAnswersClosed)
{
    // Allocated on the heap so that it can be destroyed while the channel that refers to it is
    // still alive.
    auto* messenger = new Messenger;
    MethodChannel console(*messenger, End::Console, "vantorel/x");
    delete messenger;
    auto r = vtest::await(console.invokeMethod("x"));
    ASSERT_TRUE(r.isError());
    EXPECT_EQ(r.code(), "CHANNEL_CLOSED");
}

// Regression: waiting on a task that throws used to hang the test run instead of failing.
TEST(TestSupport, awaitRethrowsWhatTheTaskThrew)
{
    struct Thrower {
        static QCoro::Task<int> run()
        {
            // Suspends once, so the exception is thrown on a later turn of the loop and not while
            // the task is being started.
            co_await channels::nextMainLoopTurn();
            throw std::runtime_error("thrown after a turn");
        }
    };
    EXPECT_THROW(vtest::await(Thrower::run()), std::runtime_error);
}
