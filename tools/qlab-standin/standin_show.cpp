/*
 * Builds a show of workspaces and cues from JSON and plays it against a clock, without any media.
 * Loading checks the input and throws on the first error. Afterwards actions are carried down to
 * the leaf cues, whose state lives in two parallel records per workspace, `playing` and
 * `startOrder`, which must name the same cues. A group has no playing state of its own: it is
 * worked out from its leaves on each query. Playback, playhead and text edits append to
 * `_changes`, and cues whose time is up stay in `playing` until `sweep` is called.
 */
#include "standin_show.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace qlabstandin {

namespace {

// Groups inside groups: deeper than any show, shallow enough for every recursive walk.
constexpr int kMaxGroupDepth = 32;

// A missing or null key gives the fallback, but an empty text is returned as it is. Any other type
// throws.
std::string text(const Json& object, const char* key, const std::string& fallback = {})
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw std::runtime_error(std::string("\"") + key + "\" must be a text");
    return it->get<std::string>();
}

// QLab's unique ids are upper-case, and an id becomes part of an OSC address.
void checkID(const std::string& id, const std::string& what)
{
    if (id.empty() || id.find_first_of("/ #*,?[]{}") != std::string::npos
        || std::any_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        throw std::runtime_error(what + " id \"" + id
                                 + "\" must be upper-case, without spaces or OSC pattern characters");
}

// Only a missing or null key gives the fallback; "none" or an empty text is an explicit grant of
// no rights.
Rights rightsOf(const Json& object, const char* key, Rights fallback)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw std::runtime_error(std::string("\"") + key + "\" must be a text such as \"view|edit|control\"");
    const auto rights = parseRights(it->get<std::string>());
    if (!rights)
        throw std::runtime_error(std::string("\"") + key + "\" names a right other than view, edit and control");
    return *rights;
}

// One loader serves all the lists of a workspace, so numbers and generated ids stay unique across
// its lists.
struct Loader {
    Workspace& w;
    std::set<std::string>& numbers;
    int generated = 0;

    // Adds a cue and, recursively, its children, and returns its id. A throw can leave the
    // workspace half filled, which is harmless because `fromJson` then drops it.
    std::string add(const Json& c, const std::string& parentID, const std::string& fallbackType, int depth)
    {
        if (!c.is_object())
            throw std::runtime_error("every cue must be an object");
        // A cue list has depth 0, so a cue at depth 32 is still accepted. The upward walks below
        // rely on this limit.
        if (depth > kMaxGroupDepth)
            throw std::runtime_error("groups are nested too deeply");
        Cue cue;
        cue.type = text(c, "type", fallbackType);
        cue.number = text(c, "number");
        cue.name = text(c, "name");
        cue.notes = text(c, "notes");
        cue.colorName = text(c, "colorName", "none");
        cue.flagged = c.value("flagged", false);
        // The counter advances even when the cue brings its own id, since the fallback is built
        // first. A list loaded first therefore uses up 1, and its first child without an id ends
        // in "-CUE-2".
        cue.uniqueID = text(c, "uniqueID", w.uniqueID + "-CUE-" + std::to_string(++generated));
        cue.parentID = parentID;
        checkID(cue.uniqueID, "cue");
        // Unlike the text fields, an explicit null is not replaced by the default here; it fails
        // the number check.
        const Json duration = c.value("duration", Json(0.0));
        if (!duration.is_number() || duration.get<double>() < 0)
            throw std::runtime_error("cue \"" + cue.number + "\" needs a duration of 0 or more seconds");
        cue.duration = duration.get<double>();
        // Cues without a number are left out of the set, so there may be many of them.
        if (!cue.number.empty() && !numbers.insert(cue.number).second)
            throw std::runtime_error("cue number \"" + cue.number + "\" is used twice in " + w.displayName);
        if (w.cues.count(cue.uniqueID))
            throw std::runtime_error("cue id \"" + cue.uniqueID + "\" is used twice");
        // The parent enters the map before its children, so a child that repeats the id of its own
        // group is caught as a duplicate.
        const std::string id = cue.uniqueID;
        const bool container = cue.isContainer();
        w.cues.emplace(id, cue);
        if (c.contains("cues") && !container)
            throw std::runtime_error("cue \"" + cue.number + "\" holds cues but is no group");
        // A container's duration is that of its longest direct child and replaces any value in the
        // JSON. Nested groups already have theirs when `add` returns: children of 3, 8 and a group
        // of 5 seconds give 8, and an empty group gets 0.
        if (container) {
            double longest = 0;
            for (const Json& child : c.value("cues", Json::array())) {
                const std::string childID = add(child, id, "Audio", depth + 1);
                w.cues[id].children.push_back(childID);
                longest = std::max(longest, w.cues[childID].duration);
            }
            w.cues[id].duration = longest;
        }
        return id;
    }
};

}  // namespace

// The words come in a fixed order, so view and control give "view|control". No rights give an
// empty text, which `parseRights` reads back as none.
std::string rightsText(Rights rights)
{
    std::string out;
    for (auto [right, word] : {std::pair{kView, "view"}, {kEdit, "edit"}, {kControl, "control"}})
        if (rights & right)
            out += (out.empty() ? "" : "|") + std::string(word);
    return out;
}

// Accepts "|" or "," between words. Matching is exact: capitals, spaces around a word or an
// unknown word make the whole text invalid.
std::optional<Rights> parseRights(const std::string& text)
{
    if (text == "none" || text.empty())
        return Rights{0};
    Rights rights = 0;
    std::size_t at = 0;
    // The `<=` lets an empty last word be seen. "view|edit" ends with `at` at 10, past its size of
    // 9, while "view|" comes round once more at 5, finds an empty word and is rejected.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("|,", at), text.size());
        const std::string word = text.substr(at, end - at);
        if (word == "view")
            rights |= kView;
        else if (word == "edit")
            rights |= kEdit;
        else if (word == "control")
            rights |= kControl;
        else
            return std::nullopt;
        at = end + 1;
    }
    return rights;
}

const Cue* Workspace::cue(const std::string& id) const
{
    auto it = cues.find(id);
    return it == cues.end() ? nullptr : &it->second;
}

// Without the check for an empty number, the first unnumbered cue would match.
const Cue* Workspace::cueByNumber(const std::string& number) const
{
    if (number.empty())
        return nullptr;
    for (const auto& [id, c] : cues)
        if (c.number == number)
            return &c;
    return nullptr;
}

// Climbs the parents to the top and returns that id if it is a cue list. An unknown id gives an
// empty text.
std::string Workspace::listOf(const std::string& id) const
{
    std::string at = id;
    // The deepest cue allowed has 33 ids on its path, itself and the list included, and the guard
    // allows 34 steps, so only a broken parent chain can run out of them.
    for (int guard = 0; guard <= kMaxGroupDepth + 1; ++guard) {
        const Cue* c = cue(at);
        if (!c)
            return {};
        if (c->parentID.empty())
            return c->type == "Cue List" ? at : std::string();
        at = c->parentID;
    }
    return {};
}

Show Show::fromJson(const Json& json)
{
    if (!json.is_object() || !json.contains("workspaces") || !json["workspaces"].is_array())
        throw std::runtime_error("the show needs a \"workspaces\" list");
    Show show;
    show.version = text(json, "version", show.version);
    std::set<std::string> workspaceIDs;
    for (const Json& j : json["workspaces"]) {
        if (!j.is_object())
            throw std::runtime_error("every workspace must be an object");
        Workspace w;
        w.uniqueID = text(j, "uniqueID");
        // "name" is read even when "displayName" is present, so it must be a text or null in
        // either case.
        w.displayName = text(j, "displayName", text(j, "name"));
        checkID(w.uniqueID, "workspace");
        if (!workspaceIDs.insert(w.uniqueID).second)
            throw std::runtime_error("workspace id \"" + w.uniqueID + "\" is used twice");
        for (const Json& p : j.value("passcodes", Json::array())) {
            if (!p.is_object())
                throw std::runtime_error("every passcode must be an object");
            // A passcode that names no rights grants all three.
            Passcode passcode{text(p, "passcode"), rightsOf(p, "rights", kView | kEdit | kControl)};
            if (passcode.code.empty())
                throw std::runtime_error("a passcode of " + w.displayName + " is empty");
            w.passcodes.push_back(std::move(passcode));
        }
        // A new QLab 5 workspace grants nothing without a passcode; one without passcodes, all.
        w.rightsWithoutPasscode
            = rightsOf(j, "rightsWithoutPasscode", w.passcodes.empty() ? kView | kEdit | kControl : 0);
        const Json panic = j.value("panicDuration", Json(1.0));
        if (!panic.is_number() || panic.get<double>() < 0)
            throw std::runtime_error("\"panicDuration\" must be 0 or more seconds");
        w.panicDuration = panic.get<double>();

        std::set<std::string> numbers;
        Loader loader{w, numbers};
        int lists = 0;
        // Each list is copied so that the defaults below can be written into it without altering
        // the caller's JSON.
        for (Json l : j.value("cueLists", Json::array())) {
            if (!l.is_object())
                throw std::runtime_error("every cue list must be an object");
            // Overrides whatever type the JSON gives, because `listOf` and `go` recognise a list
            // by this text.
            l["type"] = "Cue List";
            if (!l.contains("name"))
                l["name"] = "Main Cue List";
            // This counter advances only for lists without an id, unlike the one for cues.
            if (!l.contains("uniqueID"))
                l["uniqueID"] = w.uniqueID + "-LIST-" + std::to_string(++lists);
            const std::string id = loader.add(l, "", "Cue List", 0);
            w.cueLists.push_back(id);
            const Cue& list = w.cues[id];
            // The playhead starts on the first child; an empty text means that there is no next
            // cue.
            w.heads[id] = list.children.empty() ? std::string() : list.children.front();
        }
        if (!w.cueLists.empty())
            w.currentList = w.cueLists.front();
        // The selected cue is given by its number, not its id, and it overrides the default of the
        // first list.
        const std::string selected = text(j, "selectedCue");
        if (!selected.empty()) {
            const Cue* c = w.cueByNumber(selected);
            if (!c)
                throw std::runtime_error("selected cue \"" + selected + "\" is not in " + w.displayName);
            w.currentList = w.listOf(c->uniqueID);
            w.heads[w.currentList] = c->uniqueID;
        }
        show._workspaces.push_back(std::move(w));
    }
    return show;
}

void Show::setClock(std::function<double()> now, double speed)
{
    _now = std::move(now);
    _speed = speed;
}

Workspace* Show::workspace(const std::string& id)
{
    for (auto& w : _workspaces)
        if (w.uniqueID == id)
            return &w;
    return nullptr;
}

// Appends the playable cues below an id, depth first in child order; a cue that is no container
// yields itself. `out` is not cleared, and an unknown id adds nothing.
void Show::leaves(const Workspace& w, const std::string& id, std::vector<std::string>& out) const
{
    const Cue* c = w.cue(id);
    if (!c)
        return;
    if (!c->isContainer()) {
        out.push_back(id);
        return;
    }
    for (const auto& child : c->children)
        leaves(w, child, out);
}

// A paused cue keeps its entry in `playing`, so it counts as running too.
bool Show::isRunning(const Workspace& w, const std::string& id) const
{
    std::vector<std::string> ids;
    leaves(w, id, ids);
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& leaf) { return w.playing.count(leaf) > 0; });
}

// True when at least one leaf is playing and all the playing ones are paused. Idle leaves don't
// count: one paused and one idle leaf make a paused group, one paused and one running don't.
bool Show::isPaused(const Workspace& w, const std::string& id) const
{
    std::vector<std::string> ids;
    leaves(w, id, ids);
    bool any = false;
    for (const auto& leaf : ids) {
        auto it = w.playing.find(leaf);
        if (it == w.playing.end())
            continue;
        if (!it->second.paused)
            return false;
        any = true;
    }
    return any;
}

double Show::elapsed(const Workspace& w, const std::string& id) const
{
    std::vector<std::string> ids;
    leaves(w, id, ids);
    double longest = 0;
    for (const auto& leaf : ids) {
        auto it = w.playing.find(leaf);
        if (it == w.playing.end())
            continue;
        const Playing& p = it->second;
        // With 2 seconds at an anchor of 10, a clock of 13 gives 5. A duration of 4 caps that at
        // 4, since a finished leaf stays in `playing` until the next sweep.
        const double e = p.paused ? p.elapsedAtAnchor : p.elapsedAtAnchor + (now() - p.anchor);
        longest = std::max(longest, std::min(e, w.cues.at(leaf).duration));
    }
    return longest;
}

// Records a change for the cue and all its ancestors, because a group's state follows from its
// leaves.
void Show::touched(const Workspace& w, const std::string& id)
{
    auto add = [&](const std::string& cueID) {
        // A change still waiting in the list is not added again. When two leaves of one group stop
        // together, the second adds only itself.
        for (const auto& c : _changes)
            if (c.kind == Change::Kind::Cue && c.workspaceID == w.uniqueID && c.cueID == cueID)
                return;
        _changes.push_back({Change::Kind::Cue, w.uniqueID, cueID, {}});
    };
    std::string at = id;
    for (int guard = 0; guard <= kMaxGroupDepth + 1 && !at.empty(); ++guard) {
        add(at);
        const Cue* c = w.cue(at);
        at = c ? c->parentID : std::string();
    }
    // No cue can have this id, as `checkID` refuses lower-case letters.
    add("__root__");
}

// The id must belong to a cue of this workspace, or `at` throws.
void Show::startLeaf(Workspace& w, const std::string& id)
{
    const Cue& cue = w.cues.at(id);
    auto it = w.playing.find(id);
    if (it != w.playing.end()) {
        // Starting a paused cue resumes it; a running cue keeps running.
        if (it->second.paused) {
            it->second.paused = false;
            // A new anchor keeps the time spent paused out of the elapsed time.
            it->second.anchor = now();
        }
        return;
    }
    // Recorded before the duration is checked, so that a cue which completes at once still causes
    // an update.
    touched(w, id);
    if (cue.duration <= 0)
        return;  // a cue without duration completes the moment it starts
    // Both records are filled together; `sweep` looks up each id of `startOrder` in `playing` with
    // `at`, which throws if the entry is missing.
    w.playing[id] = Playing{0.0, now(), false, std::nullopt};
    w.startOrder.push_back(id);
}

// Stopping a cue that isn't playing records nothing. The id must not refer to an element of
// `startOrder`, which is edited here, so callers pass ids from their own copies.
void Show::stopLeaf(Workspace& w, const std::string& id)
{
    if (w.playing.erase(id) == 0)
        return;
    std::erase(w.startOrder, id);
    touched(w, id);
}

// Applies an action to each leaf below the cue. Unknown ids are ignored, and leaves that aren't
// playing respond only to "start".
void Show::cueAction(Workspace& w, const std::string& id, const std::string& action)
{
    const Cue* cue = w.cue(id);
    if (!cue)
        return;
    // Starting a list doesn't start all its cues: it makes the list current and fires the cue at
    // its playhead.
    if (cue->type == "Cue List" && action == "start") {
        w.currentList = id;
        go(w);
        return;
    }
    std::vector<std::string> ids;
    leaves(w, id, ids);
    // One clock reading for all leaves keeps a group's cues in step when they pause, resume or
    // fade together.
    const double t = now();
    for (const auto& leaf : ids) {
        if (action == "start") {
            startLeaf(w, leaf);
            continue;
        }
        auto it = w.playing.find(leaf);
        if (it == w.playing.end())
            continue;
        Playing& p = it->second;
        if (action == "pause" && !p.paused) {
            // Banks the time run so far: 2 seconds at anchor 10, paused at 13, become 5. The old
            // anchor is then ignored until resuming sets a new one.
            p.elapsedAtAnchor += t - p.anchor;
            p.paused = true;
            touched(w, leaf);
        } else if (action == "resume" && p.paused) {
            p.paused = false;
            p.anchor = t;
            touched(w, leaf);
        } else if (action == "stop" || action == "hardStop") {
            // This erases the entry that `p` refers to, so `p` must not be used afterwards.
            stopLeaf(w, leaf);
        } else if (action == "panic") {
            // A second panic while the first still fades stops at once, as in QLab.
            if (p.stopsAt || w.panicDuration <= 0)
                stopLeaf(w, leaf);
            else
                p.stopsAt = t + w.panicDuration;
        }
    }
}

void Show::setPlayhead(Workspace& w, const std::string& id)
{
    const std::string list = w.listOf(id);
    if (list.empty())
        return;
    // The list becomes current even when its playhead is already on the cue, in which case no
    // change is recorded.
    w.currentList = list;
    if (w.heads[list] == id)
        return;
    w.heads[list] = id;
    _changes.push_back({Change::Kind::Playhead, w.uniqueID, list, id});
}

// Starts the cue at the current list's playhead, then advances it. Without a current list or a
// playhead nothing happens.
void Show::go(Workspace& w)
{
    if (w.currentList.empty())
        return;
    const std::string id = w.heads[w.currentList];
    if (id.empty())
        return;
    // A group at the playhead starts all its leaves at once, and the playhead then moves past the
    // whole group.
    cueAction(w, id, "start");
    // The playhead moves on to the next cue; past a group's last child it leaves the group.
    std::string at = id;
    std::string next;
    // In a list of A, a group of B and C, and D, the playhead on C finds no sibling after it,
    // climbs to the group and lands on D. After D it stays empty, and a further GO does nothing
    // until the playhead is set.
    for (int guard = 0; guard <= kMaxGroupDepth + 1; ++guard) {
        const Cue* c = w.cue(at);
        if (!c || c->parentID.empty())
            break;
        const Cue& parent = w.cues.at(c->parentID);
        auto it = std::find(parent.children.begin(), parent.children.end(), at);
        if (it != parent.children.end() && ++it != parent.children.end()) {
            next = *it;
            break;
        }
        if (parent.type == "Cue List")
            break;
        at = parent.uniqueID;
    }
    w.heads[w.currentList] = next;
    _changes.push_back({Change::Kind::Playhead, w.uniqueID, w.currentList, next});
}

// "start" becomes "resume" because starting a list would fire its next cue; here only paused cues
// go on.
void Show::workspaceAction(Workspace& w, const std::string& action)
{
    for (const auto& list : w.cueLists)
        cueAction(w, list, action == "start" ? "resume" : action);
}

// Sets a new stop time even for cues already fading, whereas a second "panic" in `cueAction` stops
// them at once.
void Show::panicInTime(Workspace& w, double seconds)
{
    const double t = now();
    // Iterates over a copy because `stopLeaf` removes ids from `startOrder`.
    std::vector<std::string> ids(w.startOrder);
    for (const auto& id : ids) {
        if (seconds <= 0)
            stopLeaf(w, id);
        else
            w.playing[id].stopsAt = t + seconds;
    }
}

// Any key other than "name" writes the notes.
void Show::setText(Workspace& w, const std::string& id, const std::string& key, const std::string& value)
{
    auto it = w.cues.find(id);
    if (it == w.cues.end())
        return;
    (key == "name" ? it->second.name : it->second.notes) = value;
    touched(w, id);
}

// Drops all playback with a single change for the workspace instead of one per cue. The playheads
// stay where they were.
void Show::setOpen(Workspace& w, bool open)
{
    if (w.open == open)
        return;
    w.open = open;
    w.playing.clear();
    w.startOrder.clear();
    _changes.push_back({open ? Change::Kind::Reloaded : Change::Kind::Closed, w.uniqueID, {}, {}});
}

void Show::sweep()
{
    const double t = now();
    for (auto& w : _workspaces) {
        std::vector<std::string> done;
        for (const auto& id : w.startOrder) {
            const Playing& p = w.playing.at(id);
            // A paused cue doesn't reach its end, but a panic's stop time ends it all the same.
            const bool ended = !p.paused && p.elapsedAtAnchor + (t - p.anchor) >= w.cues.at(id).duration;
            if (ended || (p.stopsAt && t >= *p.stopsAt))
                done.push_back(id);
        }
        // Stopping waits until the scan is over, since it shortens the `startOrder` being scanned.
        for (const auto& id : done)
            stopLeaf(w, id);
    }
}

}  // namespace qlabstandin
