#pragma once

#include "channels/value.h"

#include <functional>
#include <optional>
#include <string>

namespace vantorel::shell {

// What a remote "command" asks for and who carries it out: mixer commands go to the console, the
// QLab ones run on the QLab queue and the system-audio ones on the audio queue, invalid ones
// are answered at once.
class RemoteCommandDispatcher {
public:
    enum class Route { answerNow, console, qlabQueue };
    struct Plan {
        Route route = Route::answerNow;
        channels::Value answer;        // answerNow: the whole answer
        channels::Value mixerCommand;  // console: the argument of handleRemoteMixerCommand
    };

    static constexpr std::size_t kMaximumCommandIDLength = 100;
    // Characters of up to four bytes each: an id within the character limit fits in this.
    static constexpr std::size_t kMaximumCommandIDBytes = 4 * kMaximumCommandIDLength;
    // The answer to a device that sends more than the console carries out for it.
    static constexpr const char* kBusyMessage = "The console is busy; the command was not carried out.";

    // Discovery queue; pure, so the datagram fuzzer runs it too.
    static Plan plan(const channels::Value& message);
    // The refusal text of a QLab-queue action whose fields are missing or invalid; none when
    // the fields are good. Pure.
    static std::optional<std::string> fieldsError(const channels::Value& message);

    static channels::Value commandAck(const std::string& commandID, const char* status, const std::string& message);
    static std::string commandID(const channels::Value& message);
    // A text field, or "" when it is missing or not text.
    static std::string textOrEmpty(const channels::Value& message, const char* key);
    // The answer to the console's reply to a mixer command.
    static channels::Value mixerAnswer(const std::string& commandID, const channels::Value& consoleError);
};

}  // namespace vantorel::shell
