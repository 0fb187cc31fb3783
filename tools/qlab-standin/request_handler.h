#pragma once

#include "standin_show.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace qlabstandin {

// The behaviours the public material marks as only observed or unsure are settings here, so a
// client can be tried against each reading.
struct HandlerSettings {
    double duplicateInterval = 0.1;      // an identical message this soon after the last is dropped; 0: off
    double badpassDelay = 0.25;          // the first wrong passcode's delay; later ones grow; 0: off
    double updateRepeat = 0.1;           // a cue's updates are sent again this much later; 0: once
    bool plainOk = false;                // `/connect` answers "ok" instead of "ok:" and the rights
    Rights actionRight = kControl;       // the right that GO, start, stop, playhead, panic… need
    double percentScale = 1.0;           // percentActionElapsed: 1 for a fraction, 100 for a percentage
    double udpForgetAfter = 61;          // seconds of silence after which a UDP client is forgotten
    std::uint16_t port = 53000;          // what `/workspaces` names as the workspaces' port
    std::uint16_t udpReplyPort = 53001;  // where UDP replies go unless `/udpReplyPort` says otherwise
    std::size_t maxUdpClients = 64;
};

using ClientID = std::uint64_t;

// QLab 5's OSC API without sockets: a packet in, the replies and updates it causes out through
// `send`. One session per TCP connection and per UDP host (QLab answers a UDP client at its
// address on a fixed port, whatever port it sent from). Not thread-safe.
class RequestHandler {
public:
    using Send = std::function<void(ClientID, const QByteArray& packet)>;

    RequestHandler(Show& show, HandlerSettings settings, std::function<double()> now, Send send);

    ClientID openTcpClient(const std::string& host);
    // The session of a UDP host, made on its first message; 0 when too many are remembered.
    ClientID udpClient(const std::string& host);
    void closeClient(ClientID id);
    bool isUdp(ClientID id) const;
    std::string host(ClientID id) const;
    std::uint16_t replyPort(ClientID id) const;
    std::size_t clientCount() const { return _sessions.size(); }

    void handle(ClientID from, QByteArrayView packet);
    // Ends finished cues, sends repeated updates, forgets silent UDP clients. Call often.
    void tick();
    // Sends the updates of changes made to the show directly (QLab's own window).
    void publish();
    // QLab quits: every subscriber hears that its workspaces close.
    void quit();

    // One line per event worth a test's or a person's eye (a fade, a dropped message).
    std::function<void(const std::string&)> onEvent;

private:
    struct Session {
        bool udp = false;
        std::string host;
        std::uint16_t replyPort = 0;
        double lastHeard = 0;
        bool forgetMeNot = false;
        bool alwaysReply = false;
        bool updates = false;
        std::map<std::string, Rights> connected;  // workspace id -> rights granted
        QByteArray lastPacket;
        double lastPacketAt = -std::numeric_limits<double>::infinity();
    };
    struct Failures {
        int count = 0;
        double until = 0;
    };
    struct Repeat {
        double due;
        std::vector<Change> changes;
    };
    struct Request;

    void dispatch(Request& r);
    void workspaceRequest(Request& r, Workspace& w, const std::string& rest);
    void connect(Request& r, Workspace& w);
    void reply(Request& r, const Workspace* w, const std::string& jsonAddress, const char* status,
               const Json* data = nullptr);
    void acknowledge(Request& r, const Workspace* w, const std::string& jsonAddress);
    Json cueDictionary(const Workspace& w, const Cue& cue, bool deep, int depth = 0) const;
    Json cueValue(const Workspace& w, const Cue& cue, const std::string& key) const;
    void sendUpdates(const std::vector<Change>& changes, bool repeated);

    Show& _show;
    HandlerSettings _settings;
    std::function<double()> _now;
    Send _send;
    ClientID _nextID = 1;
    std::map<ClientID, Session> _sessions;
    std::map<std::string, Failures> _failures;  // by workspace and client host
    std::vector<Repeat> _repeats;
};

}  // namespace qlabstandin
