/*
 * Decodes OSC packets, checks the sender's rights and answers from the show. A packet passes from
 * handle to dispatch and, for workspace messages, on to workspaceRequest; replies leave through
 * the _send callback. Each client has a session holding its reply settings and the rights granted
 * per workspace, which connect fills in. Changes collected by the show are sent to subscribers by
 * publish after each message and on each tick. tick must be called regularly, as it also ends
 * cues, repeats updates and forgets silent UDP clients.
 */
#include "request_handler.h"

#include "channels/limited_json_reader.h"
#include "osc/osc_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qlabstandin {

using vantorel::osc::OscArgumentView;
using vantorel::osc::OscCodec;
using vantorel::osc::OscMessageView;

namespace {

// Past this many remembered wrong-passcode streaks the oldest knowledge is dropped, so a peer
// cycling through addresses cannot grow the map without end.
constexpr std::size_t kMaxFailureRecords = 1024;
// valuesForKeys names a handful of keys; its JSON text is outside input.
constexpr vantorel::channels::JsonLimits kKeyListLimits{64 * 1024, 4};

const char* const kOk = "ok";
const char* const kError = "error";
const char* const kDenied = "denied";

// Compares without an early exit, so the time taken says nothing about how much matched.
bool sameSecret(const std::string& a, const std::string& b)
{
    // Runs over the longer text and counts missing bytes as 0. The unequal lengths are already in
    // diff, so "a" does not match "a" followed by a zero byte.
    const std::size_t n = std::max(a.size(), b.size());
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>((i < a.size() ? a[i] : 0) ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

// "/cue/1/name" gives cue, 1, name. "/go/" gives go and an empty part; that makes two parts, so it
// is not taken for "/go".
std::vector<std::string> split(const std::string& rest)
{
    // `rest` starts with '/'; an empty segment (a doubled or trailing slash) is kept and fails.
    std::vector<std::string> out;
    std::size_t at = 1;
    while (at <= rest.size()) {
        const std::size_t end = std::min(rest.find('/', at), rest.size());
        out.push_back(rest.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Accepts integer and floating-point arguments. Text is not converted, so "1" sent as a string
// gives nothing.
std::optional<double> number(const OscArgumentView& a)
{
    if (const auto* i = std::get_if<std::int32_t>(&a))
        return *i;
    if (const auto* f = std::get_if<double>(&a))
        return *f;
    return std::nullopt;
}

bool isCueAction(const std::string& s)
{
    return s == "start" || s == "stop" || s == "pause" || s == "resume" || s == "hardStop" || s == "panic";
}

// Guards cueValue, which takes a key it does not test for to be percentActionElapsed. A new key
// has to be added in both places.
bool isReadableKey(const std::string& k)
{
    static const char* const keys[] = {"uniqueID",
                                       "number",
                                       "name",
                                       "displayName",
                                       "listName",
                                       "type",
                                       "parent",
                                       "actionElapsed",
                                       "percentActionElapsed",
                                       "duration",
                                       "currentDuration",
                                       "isPaused",
                                       "isRunning",
                                       "notes",
                                       "colorName",
                                       "flagged",
                                       "armed"};
    return std::find(std::begin(keys), std::end(keys), k) != std::end(keys);
}

}  // namespace

// One message on its way through the handler, alive only during handle(). `session` refers into
// _sessions, so that entry must not be erased while the request is served. Text arguments are
// views and have to be copied to be kept.
struct RequestHandler::Request {
    ClientID client;
    Session& session;
    std::string sent;  // the address as the client wrote it
    const OscMessageView& message;
};

RequestHandler::RequestHandler(Show& show, HandlerSettings settings, std::function<double()> now, Send send)
    : _show(show)
    , _settings(settings)
    , _now(std::move(now))
    , _send(std::move(send))
{
}

// The caller owns the id's lifetime and ends it with closeClient; unlike UDP sessions, these are
// not dropped by tick.
ClientID RequestHandler::openTcpClient(const std::string& host)
{
    const ClientID id = _nextID++;
    Session& s = _sessions[id];
    s.host = host;
    s.lastHeard = _now();
    return id;
}

// Finds the session for this host or opens one. Returns 0 when the limit of UDP clients is
// reached, so callers must test for it.
ClientID RequestHandler::udpClient(const std::string& host)
{
    std::size_t udp = 0;
    for (const auto& [id, s] : _sessions) {
        if (s.udp && s.host == host)
            return id;
        udp += s.udp ? 1 : 0;
    }
    if (udp >= _settings.maxUdpClients)
        return 0;
    const ClientID id = _nextID++;
    Session& s = _sessions[id];
    s.udp = true;
    s.host = host;
    // The default until the client sends /udpReplyPort.
    s.replyPort = _settings.udpReplyPort;
    s.lastHeard = _now();
    return id;
}

void RequestHandler::closeClient(ClientID id) { _sessions.erase(id); }

// An unknown id counts as not UDP, which sends the caller to its table of TCP connections.
bool RequestHandler::isUdp(ClientID id) const
{
    auto it = _sessions.find(id);
    return it != _sessions.end() && it->second.udp;
}

std::string RequestHandler::host(ClientID id) const
{
    auto it = _sessions.find(id);
    return it == _sessions.end() ? std::string() : it->second.host;
}

std::uint16_t RequestHandler::replyPort(ClientID id) const
{
    auto it = _sessions.find(id);
    return it == _sessions.end() ? 0 : it->second.replyPort;
}

// Order matters here: the repeat test comes before decoding, ended cues are cleared before the
// request sees the show, and updates go out after the reply.
void RequestHandler::handle(ClientID from, QByteArrayView packet)
{
    auto it = _sessions.find(from);
    if (it == _sessions.end())
        return;
    Session& session = it->second;
    const double now = _now();
    // Set before the repeat test, so a dropped repeat still counts as a sign of life from a UDP
    // client.
    session.lastHeard = now;
    // QLab drops a repeat of the same message that follows too closely, without a word.
    if (_settings.duplicateInterval > 0 && now - session.lastPacketAt < _settings.duplicateInterval
        && QByteArrayView(session.lastPacket) == packet) {
        if (onEvent)
            onEvent("duplicate dropped");
        return;
    }
    // Only a message that was let through moves the time. With an interval of 0.1 s and copies at
    // 0, 0.06 and 0.12 s, the second is dropped and the third is handled, being 0.12 s after the
    // first.
    session.lastPacket = packet.toByteArray();
    session.lastPacketAt = now;

    OscMessageView message;
    try {
        message = OscCodec::decodeView(packet);
    } catch (const std::exception&) {
        // Not an OSC message QLab could read: there is no address to answer to.
        if (onEvent)
            onEvent("malformed packet dropped");
        return;
    }
    if (message.address.empty() || message.address.front() != '/') {
        // Not an OSC address at all: nothing to answer to either.
        if (onEvent)
            onEvent("malformed packet dropped");
        return;
    }
    _show.sweep();
    Request r{from, session, std::string(message.address), message};
    dispatch(r);
    publish();
}

void RequestHandler::reply(Request& r, const Workspace* w, const std::string& jsonAddress, const char* status,
                           const Json* data)
{
    // The OSC address echoes what the client wrote, while the JSON names the workspace in full.
    // "/cue/1/start" is answered at "/reply/cue/1/start" with "/workspace/<id>/cue/1/start" in the
    // body.
    Json body = Json::object();
    if (w)
        body["workspace_id"] = w->uniqueID;
    body["address"] = jsonAddress;
    body["status"] = status;
    if (data)
        body["data"] = *data;
    // Invalid UTF-8 from a peer or a show file is replaced; with the default setting dump() would
    // throw.
    const std::string dumped = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    // QLab's JSON writer escapes every '/', which only ever appears inside strings.
    std::string text;
    text.reserve(dumped.size() + 16);
    for (char c : dumped) {
        if (c == '/')
            text += '\\';
        text += c;
    }
    _send(r.client, OscCodec::encode("/reply" + r.sent, {Json(text)}));
}

// Success without data is silent unless the client asked for /alwaysReply. Errors and denials go
// through reply() and are sent regardless.
void RequestHandler::acknowledge(Request& r, const Workspace* w, const std::string& jsonAddress)
{
    if (r.session.alwaysReply)
        reply(r, w, jsonAddress, kOk);
}

// Tries the application's own addresses first, then a named workspace, then passes the address to
// each open workspace. With two of them open, a client can get two replies to one message.
void RequestHandler::dispatch(Request& r)
{
    const std::string& a = r.sent;
    const auto& args = r.message.arguments;
    // This and /workspaces need no connection, so a client can look around before it connects.
    if (a == "/version") {
        const Json data = _show.version;
        reply(r, nullptr, a, kOk, &data);
        return;
    }
    if (a == "/workspaces") {
        Json list = Json::array();
        for (const auto& w : _show.workspaces()) {
            if (!w.open)
                continue;
            list.push_back({{"uniqueID", w.uniqueID},
                            {"displayName", w.displayName},
                            {"port", _settings.port},
                            {"udpReplyPort", _settings.udpReplyPort},
                            {"version", _show.version}});
        }
        reply(r, nullptr, a, kOk, &list);
        return;
    }
    if (a == "/alwaysReply" || a == "/updates" || a == "/forgetMeNot" || a == "/udpReplyPort") {
        // Exactly one numeric argument is required by these four; a missing, textual or infinite
        // one is an error.
        const std::optional<double> value = args.size() == 1 ? number(args.front()) : std::nullopt;
        if (!value || !std::isfinite(*value)) {
            reply(r, nullptr, a, kError);
            return;
        }
        // Confirmed in either direction, also when replies are being switched off.
        if (a == "/alwaysReply") {
            r.session.alwaysReply = *value != 0;
            reply(r, nullptr, a, kOk);
        } else if (a == "/updates") {
            // View rights on a single workspace are enough to subscribe, since sendUpdates checks
            // the rights again for the workspace of each change. Switching updates off needs no
            // rights.
            const bool mayView = std::any_of(r.session.connected.begin(), r.session.connected.end(),
                                             [](const auto& c) { return (c.second & kView) != 0; });
            if (*value != 0 && !mayView) {
                reply(r, nullptr, a, kDenied);
                return;
            }
            r.session.updates = *value != 0;
            acknowledge(r, nullptr, a);
        } else if (a == "/forgetMeNot") {
            r.session.forgetMeNot = *value != 0;
            acknowledge(r, nullptr, a);
        } else {
            // Tested before the cast below, as converting a number that does not fit is undefined.
            if (*value < 1 || *value > 65535) {
                reply(r, nullptr, a, kError);
                return;
            }
            // A TCP client gets its replies on its own connection, so the setting is acknowledged
            // but has no effect there.
            if (r.session.udp)
                r.session.replyPort = static_cast<std::uint16_t>(*value);
            acknowledge(r, nullptr, a);
        }
        return;
    }
    const std::string prefix = "/workspace/";
    if (a.rfind(prefix, 0) == 0) {
        // For "/workspace/W1/go" the prefix is 11 long and the slash is found at 13, which gives
        // the id W1 and the rest "/go".
        const std::size_t slash = a.find('/', prefix.size());
        const std::string id
            = a.substr(prefix.size(), slash == std::string::npos ? std::string::npos : slash - prefix.size());
        Workspace* w = _show.workspace(id);
        // An address that stops after the id, with or without a final slash, is an error, as are
        // an unknown and a closed workspace.
        if (slash == std::string::npos || slash + 1 >= a.size() || !w || !w->open) {
            reply(r, nullptr, a, kError);
            return;
        }
        workspaceRequest(r, *w, a.substr(slash));
        return;
    }
    // Without a workspace in the address the message reaches every open workspace.
    for (auto& w : _show.workspaces())
        if (w.open)
            workspaceRequest(r, w, a);
}

// Grants the session rights on one workspace. It takes no argument or one text, the passcode.
void RequestHandler::connect(Request& r, Workspace& w)
{
    const std::string address = "/workspace/" + w.uniqueID + "/connect";
    const auto& args = r.message.arguments;
    const std::string_view* given = args.size() == 1 ? std::get_if<std::string_view>(&args.front()) : nullptr;
    if (args.size() > 1 || (args.size() == 1 && !given)) {
        reply(r, &w, address, kError);
        return;
    }
    const double now = _now();
    // Streaks are counted per workspace and host, so opening a new connection does not shorten the
    // wait.
    const std::string key = w.uniqueID + '\n' + r.session.host;
    auto failed = _failures.find(key);
    // While the wait lasts even the right passcode is denied. Such an attempt neither lengthens
    // the wait nor touches rights granted earlier.
    if (failed != _failures.end() && now < failed->second.until) {
        reply(r, &w, address, kDenied);
        return;
    }
    const std::string passcode = given ? std::string(*given) : std::string();
    std::optional<Rights> rights;
    // A workspace that has no passcodes ignores the one it was sent and gives its open rights.
    if (passcode.empty() || w.passcodes.empty()) {
        rights = w.rightsWithoutPasscode;
    } else {
        // Goes through the whole list without stopping at a match. If two entries hold the same
        // code, the later one's rights count.
        for (const auto& p : w.passcodes)
            if (sameSecret(p.code, passcode))
                rights = p.rights;
    }
    if (!rights) {
        // A wrong passcode also takes away the rights an earlier connect gave.
        r.session.connected.erase(w.uniqueID);
        // A host already on record adds no entry, so the map is emptied only when a new one would
        // exceed the limit.
        if (_failures.size() >= kMaxFailureRecords && failed == _failures.end())
            _failures.clear();
        Failures& f = _failures[key];
        ++f.count;
        // Observed: about 0.25 s, 0.85 s, 1.8 s… which is 0.25 s times the streak to the power 1.8.
        f.until = now + _settings.badpassDelay * std::pow(static_cast<double>(f.count), 1.8);
        // The refusal travels as data with status "ok", so a client has to read the data to notice
        // it.
        const Json data = "badpass";
        reply(r, &w, address, kOk, &data);
        return;
    }
    // An accepted connect ends the streak; the next wrong passcode starts again from the first
    // delay.
    if (failed != _failures.end())
        _failures.erase(failed);
    // Replaces earlier rights and does not add to them. Rights of 0 still leave an entry, and the
    // client counts as connected.
    r.session.connected[w.uniqueID] = *rights;
    const Json data = _settings.plainOk ? std::string("ok") : "ok:" + rightsText(*rights);
    reply(r, &w, address, kOk, &data);
}

// Handles one message for one open workspace in four steps: recognise it and the right it needs,
// check that right, find the cue, act. Unknown addresses therefore give "error" and missing rights
// "denied", in that order.
void RequestHandler::workspaceRequest(Request& r, Workspace& w, const std::string& rest)
{
    const std::string address = "/workspace/" + w.uniqueID + rest;
    const auto& args = r.message.arguments;
    if (rest == "/connect") {
        connect(r, w);
        return;
    }
    // Being connected and having rights are separate: /thump asks only for the connection.
    auto granted = r.session.connected.find(w.uniqueID);
    const bool isConnected = granted != r.session.connected.end();
    const Rights rights = isConnected ? granted->second : 0;
    // Acknowledged even if the client was not connected.
    if (rest == "/disconnect") {
        r.session.connected.erase(w.uniqueID);
        acknowledge(r, &w, address);
        return;
    }
    if (rest == "/thump") {
        if (!isConnected) {
            reply(r, &w, address, kDenied);
            return;
        }
        const Json data = "thump";
        reply(r, &w, address, kOk, &data);
        return;
    }

    // Recognise the message first: an unknown address is an error whoever sends it.
    const std::vector<std::string> parts = split(rest);
    if (parts.empty()) {
        reply(r, &w, address, kError);
        return;
    }
    const std::string& head = parts.front();
    // The bits the client must hold. The branches below either set this or answer with an error.
    Rights need = 0;
    std::string cueRef;  // a number, "selected", or a unique id when byID
    bool byID = false;
    std::string key;
    if (parts.size() == 1
        && (head == "go" || head == "pause" || head == "resume" || head == "stop" || head == "hardStop"
            || head == "panic" || head == "panicInTime")) {
        need = _settings.actionRight;
    } else if ((head == "runningOrPausedCues" || head == "runningCues" || head == "selectedCues" || head == "cueLists")
               && (parts.size() == 1 || (parts.size() == 2 && parts[1] == "shallow"))) {
        need = kView;
    } else if (parts.size() == 2 && !parts[1].empty()
               && (head == "playhead" || head == "playheadID" || head == "select" || head == "select_id")) {
        need = _settings.actionRight;
        cueRef = parts[1];
        byID = head == "playheadID" || head == "select_id";
    } else if (parts.size() == 3 && (head == "cue" || head == "cue_id") && !parts[1].empty()) {
        cueRef = parts[1];
        byID = head == "cue_id";
        key = parts[2];
        // The order counts: name and notes with an argument are writes and need edit. Without one
        // they fall through to the readable keys and need view.
        if (isCueAction(key))
            need = _settings.actionRight;
        else if (key == "valuesForKeys")
            need = kView;
        else if ((key == "name" || key == "notes") && !args.empty())
            need = kEdit;
        else if (isReadableKey(key))
            need = kView;
        else {
            reply(r, &w, address, kError);
            return;
        }
    } else {
        reply(r, &w, address, kError);
        return;
    }
    // All the needed bits must be held. This comes before the cue lookup, so a client without
    // rights is denied whether or not the cue exists.
    if (!isConnected || (rights & need) != need) {
        reply(r, &w, address, kDenied);
        return;
    }

    const Cue* cue = nullptr;
    if (!cueRef.empty()) {
        // "selected" has its special meaning only where a cue number is expected; after /cue_id it
        // is looked up as an id.
        if (!byID && cueRef == "selected")
            cue = w.cue(w.selectedID());
        else
            cue = byID ? w.cue(cueRef) : w.cueByNumber(cueRef);
        // From here on, a message that names a cue has a non-null `cue`.
        if (!cue) {
            reply(r, &w, address, kError);
            return;
        }
    }

    if (head == "go") {
        if (!args.empty()) {
            // A cue number for GO must be a text; QLab reads no number from an int or float.
            const auto* number = args.size() == 1 ? std::get_if<std::string_view>(&args.front()) : nullptr;
            const Cue* target = number ? w.cueByNumber(std::string(*number)) : nullptr;
            if (!target) {
                reply(r, &w, address, kError);
                return;
            }
            // GO with a number is two steps: the playhead moves to that cue, then GO runs from
            // there.
            _show.setPlayhead(w, target->uniqueID);
        }
        _show.go(w);
        acknowledge(r, &w, address);
    } else if (head == "panicInTime") {
        // A missing, negative or infinite time is an error, and the show is left alone.
        const std::optional<double> seconds = args.size() == 1 ? number(args.front()) : std::nullopt;
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0) {
            reply(r, &w, address, kError);
            return;
        }
        _show.panicInTime(w, *seconds);
        if (onEvent) {
            char line[64];
            // Three decimals, so 2.5 is reported as "2.500".
            std::snprintf(line, sizeof line, " %.3f", *seconds);
            onEvent("panicInTime " + w.uniqueID + line);
        }
        acknowledge(r, &w, address);
    } else if (parts.size() == 1 && need == _settings.actionRight) {
        _show.workspaceAction(w, head);
        acknowledge(r, &w, address);
    } else if (head == "playhead" || head == "playheadID" || head == "select" || head == "select_id") {
        _show.setPlayhead(w, cue->uniqueID);
        acknowledge(r, &w, address);
    } else if (cue && isCueAction(key)) {
        _show.cueAction(w, cue->uniqueID, key);
        acknowledge(r, &w, address);
    } else if (cue && key == "valuesForKeys") {
        const std::string_view* text = args.size() == 1 ? std::get_if<std::string_view>(&args.front()) : nullptr;
        // Without a text argument an empty result stands in; the test below sees the null `text`
        // first.
        const auto keys
            = text ? vantorel::channels::readJsonLimited(*text, kKeyListLimits) : vantorel::channels::JsonReadResult{};
        if (!text || !keys.ok() || !keys.value.is_array()
            || !std::all_of(keys.value.begin(), keys.value.end(), [](const Json& k) { return k.is_string(); })) {
            reply(r, &w, address, kError);
            return;
        }
        Json data = Json::object();
        // Keys that cannot be read are left out of the answer and do not make the request fail.
        for (const auto& k : keys.value) {
            const std::string name = k.get<std::string>();
            if (isReadableKey(name))
                data[name] = cueValue(w, *cue, name);
        }
        reply(r, &w, address, kOk, &data);
    } else if (cue && need == kEdit) {
        // Takes exactly one text; a number is not turned into a name.
        const std::string_view* text = args.size() == 1 ? std::get_if<std::string_view>(&args.front()) : nullptr;
        if (!text) {
            reply(r, &w, address, kError);
            return;
        }
        _show.setText(w, cue->uniqueID, key, std::string(*text));
        acknowledge(r, &w, address);
    } else if (cue) {
        const Json data = cueValue(w, *cue, key);
        reply(r, &w, address, kOk, &data);
    } else {
        // The lists: running (or paused) cues, the selection, or the cue lists themselves.
        const bool deep = parts.size() == 1;
        Json list = Json::array();
        if (head == "cueLists") {
            for (const auto& id : w.cueLists)
                list.push_back(cueDictionary(w, w.cues.at(id), deep));
        } else if (head == "selectedCues") {
            // With nothing selected the answer is an empty list, not an error.
            if (const Cue* selected = w.cue(w.selectedID()))
                list.push_back(cueDictionary(w, *selected, deep));
        } else {
            // Each running cue once, its groups before it, in the order they started.
            std::vector<std::string> seen;
            for (const auto& leaf : w.startOrder) {
                // Built from the started cue upwards, outermost group first, without the cue list.
                // `seen` keeps a group with two started children from being listed twice.
                std::vector<std::string> chain;
                for (std::string at = leaf; !at.empty(); at = w.cues.at(at).parentID)
                    if (w.cues.at(at).type != "Cue List")
                        chain.insert(chain.begin(), at);
                for (const auto& id : chain) {
                    if (std::find(seen.begin(), seen.end(), id) != seen.end())
                        continue;
                    // /runningCues leaves out paused cues, which /runningOrPausedCues keeps.
                    if (head == "runningCues" && !(_show.isRunning(w, id) && !_show.isPaused(w, id)))
                        continue;
                    seen.push_back(id);
                    list.push_back(cueDictionary(w, w.cues.at(id), deep));
                }
            }
        }
        reply(r, &w, address, kOk, &list);
    }
}

Json RequestHandler::cueDictionary(const Workspace& w, const Cue& cue, bool deep, int depth) const
{
    Json d = {{"uniqueID", cue.uniqueID},   {"number", cue.number}, {"name", cue.name},
              {"listName", cue.listName()}, {"type", cue.type},     {"colorName", cue.colorName},
              {"flagged", cue.flagged},     {"armed", cue.armed}};
    // Only the deep form has "cues". Nesting stops at depth 64, where the array stays empty, so
    // the recursion is bounded. Ids in children must exist in w.cues, since at() throws otherwise.
    if (deep) {
        Json children = Json::array();
        if (depth < 64)
            for (const auto& id : cue.children)
                children.push_back(cueDictionary(w, w.cues.at(id), true, depth + 1));
        d["cues"] = std::move(children);
    }
    return d;
}

// `key` must have passed isReadableKey. Running and paused exclude each other here: a paused cue
// reports isRunning false.
Json RequestHandler::cueValue(const Workspace& w, const Cue& cue, const std::string& key) const
{
    if (key == "uniqueID")
        return cue.uniqueID;
    if (key == "number")
        return cue.number;
    if (key == "name")
        return cue.name;
    if (key == "displayName" || key == "listName")
        return cue.listName();
    if (key == "type")
        return cue.type;
    // A cue without a parent, such as a cue list, answers with the name "__root__" so that the
    // value is not empty.
    if (key == "parent")
        return cue.parentID.empty() ? std::string("__root__") : cue.parentID;
    if (key == "notes")
        return cue.notes;
    if (key == "colorName")
        return cue.colorName;
    if (key == "flagged")
        return cue.flagged;
    if (key == "armed")
        return cue.armed;
    if (key == "duration" || key == "currentDuration")
        return cue.duration;
    if (key == "isRunning")
        return _show.isRunning(w, cue.uniqueID) && !_show.isPaused(w, cue.uniqueID);
    if (key == "isPaused")
        return _show.isPaused(w, cue.uniqueID);
    // Two keys are left, and both need the elapsed time. At 2 s into an 8 s cue the percentage is
    // 0.25 with scale 1 and 25 with scale 100; a cue without duration gives 0.
    const double elapsed = _show.elapsed(w, cue.uniqueID);
    if (key == "actionElapsed")
        return elapsed;
    // percentActionElapsed
    return cue.duration > 0 ? elapsed / cue.duration * _settings.percentScale : 0.0;
}

// Sends the changes in order, each encoded once for all its receivers. `repeated` marks the second
// round, in which only cue changes are sent.
void RequestHandler::sendUpdates(const std::vector<Change>& changes, bool repeated)
{
    for (const Change& c : changes) {
        QByteArray packet;
        const std::string base = "/update/workspace/" + c.workspaceID;
        switch (c.kind) {
        case Change::Kind::Cue:
            packet = OscCodec::encode(base + "/cue_id/" + c.cueID);
            break;
        case Change::Kind::Playhead:
            if (repeated)
                continue;
            // Without an argument the message says that the list has no playhead.
            packet = c.headID.empty()
                ? OscCodec::encode(base + "/cueList/" + c.cueID + "/playbackPosition")
                : OscCodec::encode(base + "/cueList/" + c.cueID + "/playbackPosition", {Json(c.headID)});
            break;
        case Change::Kind::Closed:
            if (repeated)
                continue;
            packet = OscCodec::encode(base + "/disconnect");
            break;
        case Change::Kind::Reloaded:
            continue;  // nobody is connected to a workspace that has just opened
        }
        for (auto& [id, s] : _sessions) {
            auto granted = s.connected.find(c.workspaceID);
            const bool subscribed = s.updates && granted != s.connected.end() && (granted->second & kView);
            // A closing also reaches a subscriber without view rights, provided it was connected
            // to that workspace.
            if (subscribed || (c.kind == Change::Kind::Closed && granted != s.connected.end() && s.updates))
                _send(id, packet);
        }
        // Done after the sending loop, because that loop finds its receivers through the same
        // entries. A client must connect again once the workspace reopens.
        if (c.kind == Change::Kind::Closed)
            for (auto& [id, s] : _sessions)
                s.connected.erase(c.workspaceID);
    }
}

void RequestHandler::publish()
{
    // Takes the changes out of the show, so each batch is sent from here once and the list has to
    // be kept for the repeat.
    std::vector<Change> changes = _show.takeChanges();
    if (changes.empty())
        return;
    sendUpdates(changes, false);
    if (_settings.updateRepeat > 0) {
        // Playhead and closing messages are not repeated, so they are dropped from the stored
        // batch.
        std::erase_if(changes, [](const Change& c) { return c.kind != Change::Kind::Cue; });
        if (!changes.empty())
            _repeats.push_back({_now() + _settings.updateRepeat, std::move(changes)});
    }
}

void RequestHandler::tick()
{
    const double now = _now();
    _show.sweep();
    publish();
    // Due batches are moved out of _repeats first and sent afterwards, so nothing is sent while
    // the list is being rearranged.
    std::vector<Repeat> due;
    std::erase_if(_repeats, [&](Repeat& r) {
        if (r.due > now)
            return false;
        due.push_back(std::move(r));
        return true;
    });
    for (const auto& r : due)
        sendUpdates(r.changes, true);
    // Only UDP clients are forgotten, as they have no connection whose end could be noticed.
    // /forgetMeNot exempts a client, and any packet from it restarts the time.
    std::erase_if(_sessions, [&](const auto& entry) {
        const Session& s = entry.second;
        return s.udp && !s.forgetMeNot && now - s.lastHeard >= _settings.udpForgetAfter;
    });
}

// Closes the workspaces and tells subscribers straight away. It does not go through publish(),
// since no tick will follow to send a repeat. The caller still has to flush the sockets.
void RequestHandler::quit()
{
    for (auto& w : _show.workspaces())
        _show.setOpen(w, false);
    sendUpdates(_show.takeChanges(), false);
}

}  // namespace qlabstandin
