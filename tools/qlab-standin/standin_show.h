#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qlabstandin {

using Json = nlohmann::ordered_json;

struct Cue {
    std::string number;
    std::string name;
    std::string type;
    double duration = 0;
    std::string notes;
    std::string uniqueID;

    std::string displayName() const { return name.empty() ? "Untitled " + type + " Cue" : name; }
};

struct CueList {
    std::string name;
    std::vector<Cue> cues;
};

struct RunningCue {
    std::string uniqueID;
    double elapsedAtAnchor = 0;  // show seconds of action elapsed when `anchor` was taken
    double anchor = 0;           // show clock when the cue last started or resumed
    bool paused = false;
};

struct Workspace {
    std::string uniqueID;
    std::string name;
    std::vector<CueList> cueLists;
    std::string selectedCueID;        // also the playhead of the first (current) cue list
    std::vector<RunningCue> running;  // in start order
    std::optional<double> fadeEndsAt;
};

// What one script produced.
struct Reply {
    enum class Kind { Result, Error, CompileError };
    Kind kind = Kind::Result;
    std::string text;
};

// A small QLab 5 as far as the bridge can see: workspaces with cue lists, one selected cue each,
// cues that run for their duration on the show clock, and exactly the bridge's scripts.
class Show {
public:
    // Throws std::runtime_error with a readable message when the file is not a usable show.
    static Show fromJson(const Json& json);

    // `speed` makes the show clock run faster than the wall clock (tests).
    void setSpeed(double speed) { _speed = speed; }
    void startClock() { _clock.start(); }
    double now() const { return _clock.isValid() ? _clock.nsecsElapsed() / 1e9 * _speed : 0.0; }

    Reply run(const std::string& script);
    // A datagram from the OSC port; answers a line for the log, or nothing when ignored.
    std::optional<std::string> receiveOsc(const QByteArray& datagram);
    // Ends finished cues and finished fades, whoever notices first (a script or the timer).
    void sweep();
    // Hears each workspace whose fade has ended and stopped its cues.
    void setFadeFinishedHandler(std::function<void(const Workspace&)> handler) { _fadeFinished = std::move(handler); }
    // Seconds of show time until the next cue or fade ends, if anything runs.
    std::optional<double> nextEvent() const;

    const std::vector<Workspace>& workspaces() const { return _workspaces; }
    std::string version = "5.4.1";

private:
    Workspace* workspaceByID(const std::string& id);
    const Cue* cueByID(const Workspace& w, const std::string& id) const;
    const Cue* cueByNumber(const Workspace& w, const std::string& number) const;
    double elapsedOf(const RunningCue& r) const;
    void startCue(Workspace& w, const Cue& cue);
    void stopAll(Workspace& w);
    Reply workspaceCommand(Workspace& w, const std::string& command);
    Reply cueCommand(Workspace& w, const std::string& command, const std::string& number);
    std::string activeCuesText(const Workspace& w) const;
    std::string selectedCueText(const Workspace& w) const;

    std::vector<Workspace> _workspaces;
    QElapsedTimer _clock;
    double _speed = 1.0;
    std::function<void(const Workspace&)> _fadeFinished;
};

}  // namespace qlabstandin
