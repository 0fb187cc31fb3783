#include "channels/method_channel.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

using namespace vantorel;
using namespace vantorel::channels;

namespace {
QCoro::Task<MethodResult> answer(MethodCall) { co_return MethodResult::success("answered"); }

const QString kWrongThreadReport
    = QStringLiteral("Vantorel: Check failed: QThread::currentThread() == thread() at src/channels/messenger.cpp:");

struct WrongThreadCase {
    const char* name;
    // Runs on another thread; hands back the call's task when the entry point starts one.
    std::function<std::optional<QCoro::Task<MethodResult>>(Messenger&)> call;
};
}  // namespace

// A thread rule checked with Q_ASSERT vanished from every release build, so a call from a worker
// thread raced the main thread's map of handlers unseen. Each entry point must report the call
// and leave the messenger as it was.
TEST(Check, messengerReportsAndRefusesCallsFromAnotherThread)
{
    const WrongThreadCase cases[] = {
        {"setHandler",
         [](Messenger& m) {
             m.setHandler(End::Shell, "vantorel/test", [](MethodCall c) { return answer(std::move(c)); });
             return std::nullopt;
         }},
        {"hasHandler",
         [](Messenger& m) {
             EXPECT_FALSE(m.hasHandler(End::Shell, "vantorel/test"));
             return std::nullopt;
         }},
        {"send",
         [](Messenger& m) -> std::optional<QCoro::Task<MethodResult>> {
             return m.send(End::Console, "vantorel/test", MethodCall{"ping", nullptr});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Messenger messenger;
        vtest::LogCapture log;
        std::optional<QCoro::Task<MethodResult>> task;
        std::thread worker([&] { task = c.call(messenger); });
        worker.join();

        EXPECT_TRUE(log.containsPrefix(kWrongThreadReport)) << log.lines().join('\n').toStdString();
        if (task) {
            const MethodResult reply = vtest::await(std::move(*task));
            ASSERT_TRUE(reply.isError());
            EXPECT_EQ(reply.code(), "CHANNEL_WRONG_THREAD");
        }
        // Recovered: nothing was installed or counted, and the main thread's calls still work.
        EXPECT_EQ(messenger.callsInFlight(), 0);
        EXPECT_FALSE(messenger.hasHandler(End::Shell, "vantorel/test"));
        MethodChannel(messenger, End::Shell, "vantorel/test").setMethodCallHandler([](MethodCall call) {
            return answer(std::move(call));
        });
        auto fromMain = vtest::await(MethodChannel(messenger, End::Console, "vantorel/test").invokeMethod("ping"));
        EXPECT_TRUE(fromMain.isSuccess());
    }
}
