#include "standin_show.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

namespace qlabstandin {

namespace {

// The scripts this stand-in understands, written out here on their own rather than taken from
// the bridge, so a change on either side shows up as a script the stand-in refuses.
const std::string kTell = "tell application id \"com.figure53.QLab.5\"";
const std::string kTarget = "\n  set targetWorkspace to first workspace whose unique id is ";
const std::string kVersion = kTell + " to get version";
const std::string kWorkspaces = kTell
    + "\n  set outputText to \"\""
      "\n  repeat with w in workspaces"
      "\n    set outputText to outputText & (unique id of w as text) & tab & (name of w as text) & linefeed"
      "\n  end repeat"
      "\n  return outputText"
      "\nend tell";
const std::string kActiveCuesRest
    = "\n  set outputText to \"\""
      "\n  tell targetWorkspace"
      "\n    set runningCues to active cues"
      "\n    repeat with c in runningCues"
      "\n      set outputText to outputText & (q number of c as text) & tab & (q display name of c as text) & tab & "
      "(q type of c as text) & tab & (action elapsed of c as text) & tab & (percent action elapsed of c as text) & tab "
      "& "
      "(paused of c as text) & tab & (uniqueID of c as text) & linefeed"
      "\n    end repeat"
      "\n  end tell"
      "\n  return outputText"
      "\nend tell";
const std::string kReplaceTabs = "on replaceTabs(theText)"
                                 "\n  set AppleScript's text item delimiters to tab"
                                 "\n  set textParts to text items of theText"
                                 "\n  set AppleScript's text item delimiters to \" \""
                                 "\n  set joinedText to textParts as text"
                                 "\n  set AppleScript's text item delimiters to \"\""
                                 "\n  return joinedText"
                                 "\nend replaceTabs\n";
const std::string kSelectedCueRest
    = "\n  tell targetWorkspace"
      "\n    set selectedCues to selected"
      "\n    if (count of selectedCues) is 0 then return \"\""
      "\n    set c to item 1 of selectedCues"
      "\n    set cueNumber to (q number of c as text)"
      "\n    set cueName to my replaceTabs(q name of c as text)"
      "\n    set cueDisplayName to my replaceTabs(q display name of c as text)"
      "\n    set cueType to (q type of c as text)"
      "\n    set cueNotes to my replaceTabs(notes of c as text)"
      "\n    set cueID to (uniqueID of c as text)"
      "\n    set recordSeparator to (character id 30)"
      "\n    return cueNumber & recordSeparator & cueName & recordSeparator & cueType & recordSeparator & cueNotes & "
      "recordSeparator & cueID & recordSeparator & cueDisplayName"
      "\n  end tell"
      "\nend tell";
const std::string kCommandOpen = "\n  tell targetWorkspace\n    ";
const std::string kCommandClose = "\n  end tell\nend tell";
const std::string kGoTo = "set playback position of current cue list to cue ";

const char* const kSyntaxError = "Syntax Error: Expected end of line, etc. but found unknown token.";

bool startsWith(const std::string& s, std::size_t at, const std::string& prefix)
{
    return s.compare(at, prefix.size(), prefix) == 0;
}

// Reads an AppleScript string literal at `pos`: only \\ and \" are escapes.
bool readLiteral(const std::string& s, std::size_t& pos, std::string& out)
{
    if (pos >= s.size() || s[pos] != '"')
        return false;
    out.clear();
    for (std::size_t i = pos + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"'))
                return false;
            out += s[++i];
            continue;
        }
        out += c;
    }
    return false;
}

std::string number(double v, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

std::string replaceTabs(std::string text)
{
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

std::string appleScriptQuoted(const std::string& text) { return "\"" + text + "\""; }

std::string text(const Json& object, const char* key, const std::string& fallback = {})
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw std::runtime_error(std::string("\"") + key + "\" must be a text");
    return it->get<std::string>();
}

}  // namespace

Show Show::fromJson(const Json& json)
{
    if (!json.is_object() || !json.contains("workspaces") || !json["workspaces"].is_array())
        throw std::runtime_error("the show needs a \"workspaces\" list");
    Show show;
    show.version = text(json, "version", show.version);
    std::set<std::string> workspaceIDs;
    int generated = 0;
    for (const Json& w : json["workspaces"]) {
        if (!w.is_object())
            throw std::runtime_error("every workspace must be an object");
        Workspace workspace;
        workspace.uniqueID = text(w, "uniqueID");
        workspace.name = text(w, "name");
        if (workspace.uniqueID.empty() || !workspaceIDs.insert(workspace.uniqueID).second)
            throw std::runtime_error("workspace ids must be present and unique: \"" + workspace.uniqueID + "\"");
        std::set<std::string> numbers;
        std::set<std::string> cueIDs;
        for (const Json& l : w.value("cueLists", Json::array())) {
            CueList list;
            list.name = text(l, "name", "Main Cue List");
            for (const Json& c : l.value("cues", Json::array())) {
                Cue cue;
                cue.number = text(c, "number");
                cue.name = text(c, "name");
                cue.type = text(c, "type", "Audio");
                cue.notes = text(c, "notes");
                cue.uniqueID = text(c, "uniqueID", workspace.uniqueID + "-cue-" + std::to_string(++generated));
                const Json duration = c.value("duration", Json(0.0));
                if (!duration.is_number() || duration.get<double>() < 0)
                    throw std::runtime_error("cue \"" + cue.number + "\" needs a duration of 0 or more seconds");
                cue.duration = duration.get<double>();
                if (!cue.number.empty() && !numbers.insert(cue.number).second)
                    throw std::runtime_error("cue number \"" + cue.number + "\" is used twice in " + workspace.name);
                if (!cueIDs.insert(cue.uniqueID).second)
                    throw std::runtime_error("cue id \"" + cue.uniqueID + "\" is used twice");
                list.cues.push_back(std::move(cue));
            }
            workspace.cueLists.push_back(std::move(list));
        }
        const std::string selected = text(w, "selectedCue");
        if (!selected.empty()) {
            const Cue* cue = show.cueByNumber(workspace, selected);
            if (!cue)
                throw std::runtime_error("selected cue \"" + selected + "\" is not in " + workspace.name);
            workspace.selectedCueID = cue->uniqueID;
        }
        show._workspaces.push_back(std::move(workspace));
    }
    return show;
}

Workspace* Show::workspaceByID(const std::string& id)
{
    for (auto& w : _workspaces)
        if (w.uniqueID == id)
            return &w;
    return nullptr;
}

const Cue* Show::cueByID(const Workspace& w, const std::string& id) const
{
    for (const auto& l : w.cueLists)
        for (const auto& c : l.cues)
            if (c.uniqueID == id)
                return &c;
    return nullptr;
}

const Cue* Show::cueByNumber(const Workspace& w, const std::string& number) const
{
    if (number.empty())
        return nullptr;
    for (const auto& l : w.cueLists)
        for (const auto& c : l.cues)
            if (c.number == number)
                return &c;
    return nullptr;
}

double Show::elapsedOf(const RunningCue& r) const
{
    return r.paused ? r.elapsedAtAnchor : r.elapsedAtAnchor + (now() - r.anchor);
}

void Show::sweep()
{
    const double t = now();
    for (auto& w : _workspaces) {
        if (w.fadeEndsAt && t >= *w.fadeEndsAt) {
            w.running.clear();
            w.fadeEndsAt.reset();
            if (_fadeFinished)
                _fadeFinished(w);
            continue;
        }
        std::erase_if(w.running, [&](const RunningCue& r) {
            const Cue* cue = cueByID(w, r.uniqueID);
            return !cue || elapsedOf(r) >= cue->duration;
        });
    }
}

std::optional<double> Show::nextEvent() const
{
    std::optional<double> next;
    const double t = now();
    auto consider = [&](double at) { next = next ? std::min(*next, at) : at; };
    for (const auto& w : _workspaces) {
        if (w.fadeEndsAt)
            consider(*w.fadeEndsAt - t);
        for (const auto& r : w.running)
            if (!r.paused)
                if (const Cue* cue = cueByID(w, r.uniqueID))
                    consider(cue->duration - elapsedOf(r));
    }
    if (next)
        next = std::max(0.0, *next);
    return next;
}

void Show::startCue(Workspace& w, const Cue& cue)
{
    for (auto& r : w.running) {
        if (r.uniqueID != cue.uniqueID)
            continue;
        // Starting a paused cue resumes it; a running cue keeps running.
        if (r.paused) {
            r.paused = false;
            r.anchor = now();
        }
        return;
    }
    if (cue.duration <= 0)
        return;  // a cue without duration completes the moment it starts
    w.running.push_back({cue.uniqueID, 0.0, now(), false});
}

void Show::stopAll(Workspace& w)
{
    w.running.clear();
    w.fadeEndsAt.reset();
}

Reply Show::workspaceCommand(Workspace& w, const std::string& command)
{
    if (command == "go") {
        const Cue* cue = cueByID(w, w.selectedCueID);
        if (!cue)
            return {};
        startCue(w, *cue);
        // The playhead moves on to the next cue of the same list.
        for (const auto& l : w.cueLists) {
            for (std::size_t i = 0; i < l.cues.size(); ++i) {
                if (l.cues[i].uniqueID != cue->uniqueID)
                    continue;
                w.selectedCueID = i + 1 < l.cues.size() ? l.cues[i + 1].uniqueID : std::string();
                return {};
            }
        }
        return {};
    }
    if (command == "pause") {
        for (auto& r : w.running)
            if (!r.paused) {
                r.elapsedAtAnchor = elapsedOf(r);
                r.paused = true;
            }
        return {};
    }
    if (command == "start") {
        for (auto& r : w.running)
            if (r.paused) {
                r.paused = false;
                r.anchor = now();
            }
        return {};
    }
    // stop and hardStop: nothing here fades on stop.
    stopAll(w);
    return {};
}

Reply Show::cueCommand(Workspace& w, const std::string& command, const std::string& number)
{
    const Cue* cue = cueByNumber(w, number);
    if (!cue)
        return {Reply::Kind::Error,
                "QLab got an error: Can’t get cue " + appleScriptQuoted(number) + " of workspace id "
                    + appleScriptQuoted(w.uniqueID) + "."};
    if (command == "set playback position") {
        w.selectedCueID = cue->uniqueID;
        return {};
    }
    if (command == "start") {
        startCue(w, *cue);
        return {};
    }
    auto it = std::find_if(w.running.begin(), w.running.end(),
                           [&](const RunningCue& r) { return r.uniqueID == cue->uniqueID; });
    if (it == w.running.end())
        return {};
    if (command == "pause") {
        if (!it->paused) {
            it->elapsedAtAnchor = elapsedOf(*it);
            it->paused = true;
        }
        return {};
    }
    w.running.erase(it);  // stop, hardStop
    return {};
}

std::string Show::activeCuesText(const Workspace& w) const
{
    std::string out;
    for (const auto& r : w.running) {
        const Cue* cue = cueByID(w, r.uniqueID);
        if (!cue)
            continue;
        const double elapsed = std::min(elapsedOf(r), cue->duration);
        out += cue->number + '\t' + cue->displayName() + '\t' + cue->type + '\t' + number(elapsed, 3) + '\t'
            + number(cue->duration > 0 ? elapsed / cue->duration : 0.0, 4) + '\t' + (r.paused ? "true" : "false") + '\t'
            + cue->uniqueID + '\n';
    }
    return out;
}

std::string Show::selectedCueText(const Workspace& w) const
{
    const Cue* cue = cueByID(w, w.selectedCueID);
    if (!cue)
        return {};
    const std::string rs = "\x1e";
    return cue->number + rs + replaceTabs(cue->name) + rs + cue->type + rs + replaceTabs(cue->notes) + rs
        + cue->uniqueID + rs + replaceTabs(cue->displayName());
}

Reply Show::run(const std::string& script)
{
    sweep();
    if (script == kVersion)
        return {Reply::Kind::Result, version};
    if (script == kWorkspaces) {
        std::string out;
        for (const auto& w : _workspaces)
            out += w.uniqueID + '\t' + w.name + '\n';
        return {Reply::Kind::Result, out};
    }

    const bool selected = startsWith(script, 0, kReplaceTabs);
    std::size_t pos = selected ? kReplaceTabs.size() : 0;
    if (!startsWith(script, pos, kTell + kTarget))
        return {Reply::Kind::Error, kSyntaxError};
    pos += kTell.size() + kTarget.size();
    std::string workspaceID;
    if (!readLiteral(script, pos, workspaceID))
        return {Reply::Kind::Error, kSyntaxError};
    const std::string rest = script.substr(pos);

    // Recognise the whole script before touching the show.
    enum class Form { ActiveCues, SelectedCue, Workspace, Cue };
    Form form;
    std::string command;
    std::string cueNumber;
    if (selected) {
        if (rest != kSelectedCueRest)
            return {Reply::Kind::Error, kSyntaxError};
        form = Form::SelectedCue;
    } else if (rest == kActiveCuesRest) {
        form = Form::ActiveCues;
    } else {
        if (!startsWith(rest, 0, kCommandOpen) || rest.size() < kCommandOpen.size() + kCommandClose.size()
            || rest.compare(rest.size() - kCommandClose.size(), kCommandClose.size(), kCommandClose) != 0)
            return {Reply::Kind::Error, kSyntaxError};
        const std::string line
            = rest.substr(kCommandOpen.size(), rest.size() - kCommandOpen.size() - kCommandClose.size());
        static const char* const words[] = {"go", "pause", "start", "stop", "hardStop"};
        if (std::find(std::begin(words), std::end(words), line) != std::end(words)) {
            form = Form::Workspace;
            command = line;
        } else {
            std::size_t at = 0;
            if (startsWith(line, 0, kGoTo)) {
                command = "set playback position";
                at = kGoTo.size();
            } else {
                for (const char* c : {"start", "stop", "pause", "hardStop"}) {
                    const std::string prefix = std::string(c) + " cue ";
                    if (startsWith(line, 0, prefix)) {
                        command = c;
                        at = prefix.size();
                        break;
                    }
                }
            }
            if (command.empty() || !readLiteral(line, at, cueNumber) || at != line.size())
                return {Reply::Kind::Error, kSyntaxError};
            form = Form::Cue;
        }
    }

    Workspace* w = workspaceByID(workspaceID);
    if (!w)
        return {Reply::Kind::Error,
                "QLab got an error: Can’t get workspace 1 whose unique id = " + appleScriptQuoted(workspaceID)
                    + ". Invalid index."};
    switch (form) {
    case Form::ActiveCues:
        return {Reply::Kind::Result, activeCuesText(*w)};
    case Form::SelectedCue:
        return {Reply::Kind::Result, selectedCueText(*w)};
    case Form::Workspace:
        return workspaceCommand(*w, command);
    case Form::Cue:
        return cueCommand(*w, command, cueNumber);
    }
    return {Reply::Kind::Error, kSyntaxError};
}

std::optional<std::string> Show::receiveOsc(const QByteArray& datagram)
{
    // /workspace/{id}/panicInTime ,f <seconds>
    const qsizetype end = datagram.indexOf('\0');
    if (end <= 0)
        return std::nullopt;
    const std::string address = datagram.left(end).toStdString();
    const qsizetype tagAt = (end / 4 + 1) * 4;
    const std::string prefix = "/workspace/";
    const std::string suffix = "/panicInTime";
    if (address.size() <= prefix.size() + suffix.size() || address.rfind(prefix, 0) != 0
        || address.compare(address.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    if (datagram.size() != tagAt + 8 || datagram.mid(tagAt, 4) != QByteArray(",f\0\0", 4))
        return std::nullopt;
    for (qsizetype i = end; i < tagAt; ++i)
        if (datagram[i] != '\0')
            return std::nullopt;
    const std::string id = address.substr(prefix.size(), address.size() - prefix.size() - suffix.size());
    const quint32 bits = qFromBigEndian<quint32>(datagram.constData() + tagAt + 4);
    float seconds = 0;
    std::memcpy(&seconds, &bits, sizeof seconds);
    Workspace* w = workspaceByID(id);
    if (!w || !std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    sweep();
    w->fadeEndsAt = now() + seconds;
    return "panicInTime " + id + " " + number(seconds, 3);
}

}  // namespace qlabstandin
