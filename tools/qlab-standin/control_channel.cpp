/*
 * Turns bytes from an operator's input into text commands that act on the show. Bytes are gathered
 * into lines, each line is split into words and carried out, and its one-line answer goes to
 * onLine. Workspace, cue and action names are checked before the show is changed. After a command
 * that acts, the request handler publishes, so subscribed clients hear of the change at once.
 */
#include "control_channel.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace qlabstandin {

namespace {

// A line longer than any command is dropped rather than held.
constexpr std::size_t kMaxLine = 4096;

}  // namespace

void ControlChannel::feed(std::string_view bytes)
{
    for (char c : bytes) {
        if (c != '\n') {
            // The buffer stops growing at 4096 bytes, so input that brings no newline cannot fill
            // memory.
            if (_pending.size() < kMaxLine)
                _pending += c;
            continue;
        }
        // Emptied before run(), so the next line starts from nothing. A partial line stays in
        // _pending until a later call brings its newline.
        std::string line = std::exchange(_pending, {});
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::string answer = run(line);
        if (onLine && !answer.empty())
            onLine(answer);
    }
}

std::string ControlChannel::run(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.empty())
        return {};
    const std::string& command = words[0];
    if (command == "quit") {
        if (onQuit)
            onQuit();
        return "ok";
    }
    // quit is the one command without a workspace, so a lone unknown word ends here too.
    if (words.size() < 2)
        return "error: " + command + " needs a workspace id";
    Workspace* w = _show.workspace(words[1]);
    if (!w)
        return "error: no workspace " + words[1];
    auto cueArg = [&]() -> const Cue* { return words.size() >= 3 ? w->cueByNumber(words[2]) : nullptr; };
    // Lets cues whose time is up end first, so that state and the actions below see the show as it
    // is now.
    _show.sweep();
    if (command == "state" && words.size() == 2) {
        // What QLab's window shows as playing, for a checker to hold against what a client
        // shows: each running or paused cue once, its groups before it, in starting order.
        std::string out = "state " + w->uniqueID + (w->open ? " open" : " closed");
        std::vector<std::string> seen;
        for (const auto& leaf : w->startOrder) {
            // Walks from the started cue up through its parents and inserts at the front: cue c in
            // group g of a cue list gives g, c. The list itself is left out.
            std::vector<std::string> chain;
            for (std::string at = leaf; !at.empty(); at = w->cues.at(at).parentID)
                if (w->cues.at(at).type != "Cue List")
                    chain.insert(chain.begin(), at);
            for (const auto& id : chain) {
                if (std::find(seen.begin(), seen.end(), id) != seen.end())
                    continue;
                seen.push_back(id);
                out += " " + id + (_show.isPaused(*w, id) ? ":paused" : ":running");
            }
        }
        // Cues the sweep just ended are told to subscribers now, as the show clock would.
        _handler.publish();
        return out;
    }
    // The w->open tests let a closed workspace fall to the last branch, which then tells it apart
    // from an unknown command.
    if (command == "go" && words.size() == 2 && w->open) {
        _show.go(*w);
    } else if (command == "cue" && words.size() == 4 && w->open) {
        const Cue* cue = cueArg();
        if (!cue)
            return "error: no cue " + words[2];
        const std::string& action = words[3];
        if (action != "start" && action != "stop" && action != "pause" && action != "resume" && action != "hardStop"
            && action != "panic")
            return "error: unknown cue action " + action;
        _show.cueAction(*w, cue->uniqueID, action);
    } else if (command == "workspace" && words.size() == 3 && w->open) {
        const std::string& action = words[2];
        if (action != "pause" && action != "resume" && action != "stop" && action != "hardStop" && action != "panic")
            return "error: unknown workspace action " + action;
        _show.workspaceAction(*w, action);
    } else if (command == "select" && words.size() == 3 && w->open) {
        const Cue* cue = cueArg();
        if (!cue)
            return "error: no cue " + words[2];
        _show.setPlayhead(*w, cue->uniqueID);
    } else if ((command == "notes" || command == "name") && words.size() >= 3 && w->open) {
        const Cue* cue = cueArg();
        if (!cue)
            return "error: no cue " + words[2];
        // The rest of the line after the cue number, spaces kept.
        std::size_t at = 0;
        // Skips three words. In "notes W1 12 Stand by" the position goes 5, 8, 11, and the text
        // starts at 12. With nothing after the number the text becomes empty.
        for (int skip = 0; skip < 3 && at != std::string::npos; ++skip) {
            at = line.find_first_not_of(' ', at);
            at = at == std::string::npos ? at : line.find(' ', at);
        }
        _show.setText(*w, cue->uniqueID, command, at == std::string::npos ? std::string() : line.substr(at + 1));
    } else if (command == "rights" && words.size() == 3) {
        const auto rights = parseRights(words[2]);
        if (!rights)
            return "error: rights are view, edit, control, joined by |, or none";
        // Read at the next /connect; clients already connected keep the rights they were granted.
        w->rightsWithoutPasscode = *rights;
    } else if (command == "close" && words.size() == 2) {
        _show.setOpen(*w, false);
    } else if (command == "open" && words.size() == 2) {
        _show.setOpen(*w, true);
    } else {
        return w->open ? "error: unknown command: " + line : "error: workspace " + words[1] + " is not open";
    }
    _handler.publish();
    return "ok";
}

}  // namespace qlabstandin
