#pragma once

#include "channels/value.h"

#include <QByteArrayView>

#include <optional>
#include <string>

// Readers of what QLab sends back over OSC: replies to our messages and pushed updates. Pure
// functions over one packet, so every shape a peer may send can be tried without a socket.
namespace vantorel::shell::qlabosc {

struct Reply {
    enum class Status { Ok, Error, Denied };
    std::string repliedTo;  // the OSC address we sent, exactly as QLab echoes it after "/reply"
    Status status = Status::Ok;
    channels::Value data;  // null when QLab sent none
};

struct Update {
    enum class Kind {
        Workspace,         // reload the cue lists
        Cue,               // one cue (or a group) changed
        PlaybackPosition,  // a list's playhead moved
        Disconnect,        // the workspace is closing
    };
    Kind kind = Kind::Workspace;
    std::string workspaceID;
};

struct Packet {
    std::optional<Reply> reply;
    std::optional<Update> update;
    // A reply to this address came but could not be read (not JSON, too deep, no known status).
    std::optional<std::string> unreadableReplyTo;
};

// Replies are JSON from the network: bounded in size and depth before anything walks them.
inline constexpr std::size_t kMaxReplyJsonBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxReplyJsonDepth = 32;

// One packet as QLab sends it: a reply, an update, or neither (not OSC, not a form we know, a
// reply whose JSON is not an object with a known status). Never throws.
Packet readPacket(QByteArrayView packet);

}  // namespace vantorel::shell::qlabosc
