#pragma once

#include "channels/messenger.h"
#include "channels/method_channel.h"

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vtest {

// Answers the console's vantorel/qlab_direct calls from a table of canned results and records
// the calls and the updateActiveCues publications on vantorel/remote_discovery.
class FakeQLabShell {
public:
    using MethodResult = vantorel::channels::MethodResult;
    using MethodCall = vantorel::channels::MethodCall;
    using Value = vantorel::channels::Value;

    explicit FakeQLabShell(vantorel::channels::Messenger& messenger)
        : _qlab(messenger, vantorel::channels::End::Shell, "vantorel/qlab_direct")
        , _remote(messenger, vantorel::channels::End::Shell, "vantorel/remote_discovery")
    {
        _qlab.setMethodCallHandler([this](MethodCall c) { return answer(this, std::move(c)); });
        _remote.setMethodCallHandler([this](MethodCall c) { return published(this, std::move(c)); });
        answers["getWorkspaces"] = MethodResult::success(Value::array());
        answers["getActiveCues"] = MethodResult::success(Value::array());
        answers["getSelectedCue"] = MethodResult::success(Value{{"selected", false}});
    }

    // The answer per method; a method without one succeeds with {"status": "executed"}.
    std::map<std::string, MethodResult> answers;
    // Calls in arrival order, as "method {arguments}".
    std::vector<std::string> calls;
    std::vector<Value> publications;
    // Holds every answer back this long (in-flight checks).
    int delayMs = 0;

    std::vector<std::string> callsOf(const std::string& method) const
    {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind(method + " ", 0) == 0)
                out.push_back(c);
        return out;
    }

private:
    static QCoro::Task<MethodResult> answer(FakeQLabShell* self, MethodCall call)
    {
        self->calls.push_back(call.method + " " + call.arguments.dump());
        if (self->delayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(self->delayMs));
        auto it = self->answers.find(call.method);
        if (it != self->answers.end()) {
            // A copy: g++ 12 moves from a co_returned lvalue, which would empty the table.
            MethodResult answer = it->second;
            co_return answer;
        }
        co_return MethodResult::success(Value{{"status", "executed"}});
    }
    static QCoro::Task<MethodResult> published(FakeQLabShell* self, MethodCall call)
    {
        if (call.method == "updateActiveCues")
            self->publications.push_back(call.arguments);
        co_return MethodResult::notImplemented();
    }

    vantorel::channels::MethodChannel _qlab;
    vantorel::channels::MethodChannel _remote;
};

}  // namespace vtest
