/*
 * Decides what a datagram is worth: it parses the JSON, checks the passcode and sorts the message
 * by its type field. Flows that have not registered go through the guard, which keeps the back-off
 * per address; registered flows are compared with the passcode directly. The order of the checks
 * decides which refusal a device gets.
 */
#include "shell/remote/remote_datagram_handler.h"

#include "shell/remote/remote_json.h"

namespace vantorel::shell {

using channels::Value;

namespace {
std::string textField(const Value& message, const char* key)
{
    const auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}
RemoteDatagramHandler::Verdict byType(Value message)
{
    using Outcome = RemoteDatagramHandler::Outcome;
    const std::string type = textField(message, "type");
    if (type == "hello")
        return {Outcome::hello, std::move(message)};
    if (type == "command")
        return {Outcome::command, std::move(message)};
    // The object is dropped here, so an unsupported verdict carries no message.
    return {Outcome::unsupported, nullptr};
}
}  // namespace

RemoteDatagramHandler::Verdict RemoteDatagramHandler::classify(const QByteArray& datagram, RemotePasscodeGuard& guard,
                                                               const QString& passcode, const QString& address,
                                                               bool registered)
{
    // Tested before the guard, so an empty datagram ends the flow even while its address backs
    // off.
    if (datagram.isEmpty())
        return {Outcome::endFlow, nullptr};
    if (registered) {
        auto message = remotejson::parseObject(
            std::string_view(datagram.constData(), static_cast<std::size_t>(datagram.size())));
        if (!message)
            return {Outcome::endFlow, nullptr};
        const QString received = QString::fromStdString(textField(*message, "passcode"));
        // With no passcode in force, a registered flow passes whatever it sends in that field.
        if (passcode.isEmpty() || RemotePasscodeGuard::passcodesEqual(passcode, received))
            return byType(std::move(*message));
        // A wrong passcode falls through to the path for strangers, where the guard books the
        // attempt or finds the address already backing off.
        return classify(datagram, guard, passcode, address, false);
    }
    // An address that is backing off is refused before anything it sent is looked at.
    if (guard.backingOff(address))
        return {Outcome::unauthorized, nullptr};
    auto message
        = remotejson::parseObject(std::string_view(datagram.constData(), static_cast<std::size_t>(datagram.size())));
    if (!message)
        return {Outcome::endFlow, nullptr};
    const QString received = QString::fromStdString(textField(*message, "passcode"));
    if (guard.check(address, passcode, received) != RemotePasscodeGuard::Verdict::accepted)
        return {Outcome::unauthorized, nullptr};
    return byType(std::move(*message));
}

}  // namespace vantorel::shell
