// Regression: a channel answer arriving after the console's view was destroyed must neither
// touch the freed controller nor put anything on screen.
#include "console/wiring/vantorel_home.h"
#include "support/controller_fixture.h"

#include <gtest/gtest.h>

#include <coroutine>

using namespace vantorel;
using namespace vantorel::console;
using channels::End;
using channels::MethodCall;
using channels::MethodResult;

namespace {
// Holds the shell's answer to getPendingDocument until the test releases it.
struct HeldAnswer {
    std::coroutine_handle<> waiting;
    bool released = false;
    int calls = 0;

    struct Awaiter {
        HeldAnswer* self;
        bool await_ready() const { return self->released; }
        void await_suspend(std::coroutine_handle<> h) { self->waiting = h; }
        void await_resume() const { }
    };

    static QCoro::Task<MethodResult> answer(HeldAnswer* held, MethodCall)
    {
        ++held->calls;
        co_await Awaiter{held};
        co_return MethodResult::success("/shows/late.vtl");
    }

    void release()
    {
        released = true;
        if (auto h = std::exchange(waiting, {}))
            h.resume();
    }
};
}  // namespace

TEST(ConsoleViewLifetime, destroyingTheViewWithACallInFlightLeavesNoCrashAndNoLateUpdate)
{
    vtest::ControllerFixture f;
    HeldAnswer held;
    channels::MethodChannel shell(f.messenger, End::Shell, "vantorel/documents");
    shell.setMethodCallHandler([&held](MethodCall c) { return HeldAnswer::answer(&held, std::move(c)); });

    int stateChanges = 0;
    int messages = 0;
    {
        auto* home = new VantorelHome(f.messenger);
        home->setPlatformServices(f.services());
        home->show();
        home->start();
        vtest::onEveryChange(*home->state(), [&] { ++stateChanges; });
        QObject::connect(home->state(), &VantorelHomeState::actionMessageRequested, [&] { ++messages; });
        // Start-up is now waiting on the shell for queued documents.
        ASSERT_TRUE(vtest::pumpUntil([&] { return held.calls == 1; }));
        EXPECT_FALSE(home->state()->initialised());
        const int changesBefore = stateChanges;
        delete home;
        EXPECT_EQ(stateChanges, changesBefore);
    }
    const int changesAtDestruction = stateChanges;
    held.release();
    vtest::pumpFor(100);
    EXPECT_EQ(f.messenger.callsInFlight(), 0);
    EXPECT_EQ(stateChanges, changesAtDestruction);
    EXPECT_EQ(messages, 0);
    // The handler was removed with the controller: a later notice finds nobody.
    EXPECT_TRUE(vtest::await(shell.invokeMethod("documentAvailable")).isNotImplemented());
}
