/*
 * Sorts one incoming OSC packet by its address prefix and turns it into a reply, an update or
 * neither. readPacket decodes the message, then hands "/reply/" addresses to readReply and
 * "/update/workspace/" addresses to readUpdate. Both count on that prefix check, because they cut
 * the prefix off by length without looking at it again. No state is kept between packets, and the
 * result holds its own strings instead of views of the message.
 */
#include "shell/qlab/qlab_osc_reply.h"

#include "channels/limited_json_reader.h"
#include "osc/osc_codec.h"

#include <exception>
#include <string_view>
#include <variant>

namespace vantorel::shell::qlabosc {

namespace {

constexpr std::string_view kReplyPrefix = "/reply/";
constexpr std::string_view kUpdatePrefix = "/update/workspace/";

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size check comes first because the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<Reply> readReply(std::string_view address, const osc::OscArgumentViews& arguments)
{
    // A reply carries exactly one argument, a string of JSON; any other shape counts as
    // unreadable.
    if (arguments.size() != 1)
        return std::nullopt;
    const auto* json = std::get_if<std::string_view>(&arguments[0]);
    if (!json)
        return std::nullopt;
    channels::JsonReadResult parsed = channels::readJsonLimited(*json, {kMaxReplyJsonBytes, kMaxReplyJsonDepth});
    if (!parsed || !parsed.value.is_object())
        return std::nullopt;
    const channels::Value& body = parsed.value;
    const auto status = body.find("status");
    if (status == body.end() || !status->is_string())
        return std::nullopt;
    Reply reply;
    const std::string& word = status->get_ref<const std::string&>();
    if (word == "ok")
        reply.status = Reply::Status::Ok;
    else if (word == "error")
        reply.status = Reply::Status::Error;
    else if (word == "denied")
        reply.status = Reply::Status::Denied;
    else
        return std::nullopt;
    // The OSC path names what was asked; the JSON "address" is rewritten by QLab and not used.
    reply.repliedTo = std::string(address.substr(kReplyPrefix.size() - 1));
    // The slash that ends the prefix is kept above, so "/reply/version" answers "/version".
    // Missing data is no error and leaves the value as it was constructed.
    if (const auto data = body.find("data"); data != body.end())
        reply.data = *data;
    return reply;
}

std::optional<Update> readUpdate(std::string_view address)
{
    std::string_view rest = address.substr(kUpdatePrefix.size());
    const std::size_t slash = rest.find('/');
    Update update;
    update.workspaceID = std::string(rest.substr(0, slash));
    if (update.workspaceID.empty())
        return std::nullopt;
    // Without a further slash the whole rest is the id: "/update/workspace/ABC" means workspace
    // ABC itself changed.
    if (slash == std::string_view::npos) {
        update.kind = Update::Kind::Workspace;
        return update;
    }
    rest = rest.substr(slash);
    // The rest keeps its leading slash. "/cue_id/" is 8 characters, so a longer text is needed for
    // an id to follow.
    if (rest == "/disconnect")
        update.kind = Update::Kind::Disconnect;
    else if (rest.starts_with("/cue_id/") && rest.size() > 8)
        update.kind = Update::Kind::Cue;
    else if (rest.starts_with("/cueList/") && endsWith(rest, "/playbackPosition"))
        update.kind = Update::Kind::PlaybackPosition;
    else
        return std::nullopt;
    return update;
}

}  // namespace

Packet readPacket(QByteArrayView bytes)
{
    Packet packet;
    try {
        const osc::OscMessageView message = osc::OscCodec::decodeView(bytes);
        if (message.address.starts_with(kReplyPrefix)) {
            packet.reply = readReply(message.address, message.arguments);
            // A reply that fails to parse still names its address, which sets it apart from a
            // packet that is no reply at all.
            if (!packet.reply)
                packet.unreadableReplyTo = std::string(message.address.substr(kReplyPrefix.size() - 1));
        } else if (message.address.starts_with(kUpdatePrefix))
            packet.update = readUpdate(message.address);
    } catch (const std::exception&) {
        // Not an OSC message we can read: neither a reply nor an update.
    }
    return packet;
}

}  // namespace vantorel::shell::qlabosc
