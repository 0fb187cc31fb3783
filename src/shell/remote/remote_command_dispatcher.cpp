/*
 * Sorts remote commands by who carries them out and builds the acknowledgements that go back.
 * Nothing here keeps state or touches a queue: a parsed message goes in, and a Plan, an error text
 * or an answer object comes out. The plan step checks mixer commands in full but passes other
 * actions on without looking at their fields, so fieldsError has to be asked about those before
 * they run. Missing fields and fields of the wrong type are treated alike throughout.
 */
#include "shell/remote/remote_command_dispatcher.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <cmath>

namespace vantorel::shell {

using channels::Value;

namespace {

std::optional<std::string> text(const Value& message, const char* key)
{
    const auto it = message.find(key);
    if (it == message.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

bool unitNumber(const Value& message, const char* key)
{
    const auto it = message.find(key);
    if (it == message.end() || !it->is_number())
        return false;
    // Whole numbers are read as doubles too, so 0 and 1 pass as the two ends of the range while
    // 1.01 and the text "0.5" fail.
    const double v = it->get<double>();
    return std::isfinite(v) && v >= 0.0 && v <= 1.0;
}

// Characters as a reader counts them: "é" written as e plus a combining accent is one.
std::size_t characterCount(const std::string& utf8)
{
    const QString s = QString::fromStdString(utf8);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    std::size_t count = 0;
    // The finder starts at position 0 and each step lands on the end of one character, so "abc"
    // steps to 1, 2, 3 and then -1, giving 3.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

}  // namespace

Value RemoteCommandDispatcher::commandAck(const std::string& commandID, const char* status, const std::string& message)
{
    Value ack = Value::object();
    ack["type"] = "commandAck";
    ack["commandID"] = commandID;
    ack["status"] = status;
    ack["message"] = message;
    return ack;
}

std::string RemoteCommandDispatcher::textOrEmpty(const Value& message, const char* key)
{
    return text(message, key).value_or(std::string());
}

std::string RemoteCommandDispatcher::commandID(const Value& message) { return textOrEmpty(message, "commandID"); }

RemoteCommandDispatcher::Plan RemoteCommandDispatcher::plan(const Value& message)
{
    Plan plan;
    const std::string id = commandID(message);
    auto refuse = [&](const char* reason) {
        plan.route = Route::answerNow;
        plan.answer = commandAck(id, "error", reason);
        return plan;
    };
    // Bytes first: a character may be any number of combining marks, so the character count
    // alone lets an id of any size through (and costs time proportional to it).
    if (id.empty() || id.size() > kMaximumCommandIDBytes || characterCount(id) > kMaximumCommandIDLength)
        return refuse("A valid command ID is required.");
    const std::string action = textOrEmpty(message, "action");
    // A missing or unknown action takes this way out as well; it is fieldsError that turns it
    // down.
    if (action != "mixerSetFader" && action != "mixerSetMute") {
        plan.route = Route::qlabQueue;
        return plan;
    }
    const std::string fader = textOrEmpty(message, "id");
    if (fader.empty())
        return refuse("A mixer fader ID is required.");
    // Built afresh from checked fields, so whatever else the device put in its message does not
    // reach the console.
    Value command = Value::object();
    command["action"] = action;
    command["id"] = fader;
    if (action == "mixerSetMute") {
        const auto muted = message.find("muted");
        if (muted == message.end() || !muted->is_boolean())
            return refuse("A mute state is required.");
        command["muted"] = muted->get<bool>();
    } else {
        if (!unitNumber(message, "value"))
            return refuse("Fader value must be between 0 and 1.");
        // The key is known to exist here because unitNumber found it; the lookup on a const
        // message relies on that.
        command["value"] = message["value"];
    }
    plan.route = Route::console;
    plan.mixerCommand = std::move(command);
    return plan;
}

std::optional<std::string> RemoteCommandDispatcher::fieldsError(const Value& message)
{
    // The workspace must be non-empty text, while cue and command just have to be text.
    const std::string action = textOrEmpty(message, "action");
    const bool workspace = !textOrEmpty(message, "workspaceID").empty();
    const bool cue = text(message, "cue").has_value();
    const bool command = text(message, "command").has_value();
    if (action == "workspaceCommand")
        return workspace && command ? std::nullopt
                                    : std::optional<std::string>("Workspace ID and transport command are required.");
    if (action == "cueCommand")
        return workspace && cue && command
            ? std::nullopt
            : std::optional<std::string>("Workspace ID, cue and cue command are required.");
    if (action == "goToCue" || action == "startCue")
        return workspace && cue ? std::nullopt : std::optional<std::string>("Workspace ID and cue are required.");
    if (action == "systemAudioSetVolume")
        return unitNumber(message, "volume") ? std::nullopt
                                             : std::optional<std::string>("Volume must be a number between 0 and 1.");
    if (action == "systemAudioGetStatus")
        return std::nullopt;
    return std::string("Unsupported remote command.");
}

Value RemoteCommandDispatcher::mixerAnswer(const std::string& commandID, const Value& consoleError)
{
    // Null from the console means success; anything else is read as the error text.
    if (consoleError.is_null())
        return commandAck(commandID, "success", "Mixer command completed.");
    return commandAck(commandID, "error", consoleError.get<std::string>());
}

}  // namespace vantorel::shell
