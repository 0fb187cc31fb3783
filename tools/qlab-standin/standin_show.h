#pragma once

#include "channels/value.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qlabstandin {

using Json = vantorel::channels::Value;

// A workspace's rights, as QLab grants them to a passcode (or to no passcode).
enum Right : unsigned { kView = 1, kEdit = 2, kControl = 4 };
using Rights = unsigned;
// "view|edit|control" in QLab's order; "" for none.
std::string rightsText(Rights rights);
// Parses "view|control", "view,control" or "none"; nullopt for an unknown word.
std::optional<Rights> parseRights(const std::string& text);

struct Passcode {
    std::string code;
    Rights rights = 0;
};

// A cue, a group or a cue list: QLab treats all three as cues with a unique id.
struct Cue {
    std::string uniqueID;
    std::string number;
    std::string name;
    std::string type;
    std::string notes;
    std::string colorName = "none";
    bool flagged = false;
    bool armed = true;
    double duration = 0;                // the action's length; a group's is its longest child's
    std::string parentID;               // the group or list that holds it; empty for a list
    std::vector<std::string> children;  // a group's or list's cues, in order

    bool isContainer() const { return type == "Group" || type == "Cue List"; }
    // The name shown in the list: QLab's `listName` and `displayName`.
    std::string listName() const { return name.empty() ? "Untitled " + type + " Cue" : name; }
};

// An action that runs on the show clock.
struct Playing {
    double elapsedAtAnchor = 0;  // show seconds of action elapsed when `anchor` was taken
    double anchor = 0;           // show clock when the cue last started or resumed
    bool paused = false;
    std::optional<double> stopsAt;  // a panic's fade ends here
};

struct Workspace {
    std::string uniqueID;
    std::string displayName;
    std::vector<Passcode> passcodes;
    Rights rightsWithoutPasscode = 0;
    double panicDuration = 1.0;
    bool open = true;

    std::map<std::string, Cue> cues;           // by unique id, lists and groups included
    std::vector<std::string> cueLists;         // the lists' ids, in order
    std::map<std::string, std::string> heads;  // playhead per list: list id -> cue id ("" at the end)
    // The list GO acts on; its playhead is also the selection, as QLab's playhead follows it.
    std::string currentList;
    std::map<std::string, Playing> playing;  // leaf cues that run or are paused, by id
    std::vector<std::string> startOrder;     // ids in `playing`, oldest first

    const Cue* cue(const std::string& id) const;
    const Cue* cueByNumber(const std::string& number) const;
    std::string listOf(const std::string& id) const;
    std::string selectedID() const
    {
        auto it = heads.find(currentList);
        return it == heads.end() ? std::string() : it->second;
    }
};

// What a change touched, so the wire side can tell subscribers.
struct Change {
    enum class Kind { Cue, Playhead, Closed, Reloaded };
    Kind kind;
    std::string workspaceID;
    std::string cueID;   // Cue: the cue; Playhead: the list
    std::string headID;  // Playhead: the cue now under the playhead, or ""
};

// QLab 5's workspaces as far as its OSC API shows them: cue lists and groups, playheads and
// selection, cues that run for their duration on the show clock, pause, resume and panic.
class Show {
public:
    // Throws std::runtime_error with a readable message when the file is not a usable show.
    static Show fromJson(const Json& json);

    // Seconds on a monotonic clock; the show clock runs `speed` times faster (tests).
    void setClock(std::function<double()> now, double speed);
    double now() const { return _now ? _now() * _speed : 0.0; }

    std::vector<Workspace>& workspaces() { return _workspaces; }
    const std::vector<Workspace>& workspaces() const { return _workspaces; }
    Workspace* workspace(const std::string& id);
    std::string version = "5.5.3";

    // Cue states as QLab reports them; a container takes them from its children.
    bool isRunning(const Workspace& w, const std::string& id) const;
    bool isPaused(const Workspace& w, const std::string& id) const;
    double elapsed(const Workspace& w, const std::string& id) const;

    // Operations; each reports what it touched through `changes`.
    // start, stop, pause, resume, hardStop or panic
    void cueAction(Workspace& w, const std::string& id, const std::string& action);
    void go(Workspace& w);
    void setPlayhead(Workspace& w, const std::string& id);
    void workspaceAction(Workspace& w, const std::string& action);  // pause resume stop hardStop panic
    void panicInTime(Workspace& w, double seconds);
    void setText(Workspace& w, const std::string& id, const std::string& key, const std::string& value);
    void setOpen(Workspace& w, bool open);
    // Ends cues whose action or fade is over.
    void sweep();

    // Changes since the last call.
    std::vector<Change> takeChanges() { return std::exchange(_changes, {}); }

private:
    void startLeaf(Workspace& w, const std::string& id);
    void stopLeaf(Workspace& w, const std::string& id);
    void leaves(const Workspace& w, const std::string& id, std::vector<std::string>& out) const;
    void touched(const Workspace& w, const std::string& id);

    std::vector<Workspace> _workspaces;
    std::function<double()> _now;
    double _speed = 1.0;
    std::vector<Change> _changes;
};

}  // namespace qlabstandin
