#pragma once

#include <optional>
#include <string>

namespace vantorel::shell {

// What running one script produced.
struct ScriptOutcome {
    enum class Kind {
        Result,         // `text` holds the answer (empty when the answer had no text)
        NotCompiled,    // the script object could not be created
        ExecutionError  // `errorMessage` holds the system's text, when it gave one
    };
    Kind kind = Kind::Result;
    std::string text;
    std::optional<std::string> errorMessage;

    static ScriptOutcome result(std::string text) { return {Kind::Result, std::move(text), std::nullopt}; }
    static ScriptOutcome notCompiled() { return {Kind::NotCompiled, {}, std::nullopt}; }
    static ScriptOutcome executionError(std::optional<std::string> message)
    {
        return {Kind::ExecutionError, {}, std::move(message)};
    }
};

// The one boundary between the bridge and the QLab application: Apple Events on macOS, the
// stand-in's local socket on Linux, a recording fake in tests. Both calls are made only on the
// bridge's serial QLab queue and may block it; implementations need no locking of their own.
class QLabAutomation {
public:
    virtual ~QLabAutomation() = default;

    virtual bool isQLabRunning() = 0;
    virtual ScriptOutcome executeScript(const std::string& source) = 0;
    // Called on the QLab queue before the queue stops, so thread-bound resources die there.
    virtual void shutdown() { }
};

}  // namespace vantorel::shell
