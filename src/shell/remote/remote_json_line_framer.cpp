/*
 * Splits a byte stream at newlines into JSON objects and turns one object into a line. append()
 * keeps an unfinished last line in the buffer between calls, so a message may arrive in several
 * pieces. A refused line ends the call with FramingError, and encode() applies the same size limit
 * on the way out.
 */
#include "shell/remote/remote_json_line_framer.h"

#include "shell/remote/remote_json.h"

namespace vantorel::shell {

using channels::Value;

const char* FramingError::what() const noexcept
{
    if (_case == invalidJSON)
        return "A remote message contained invalid JSON.";
    if (_limit == 1048576)
        return "A remote message exceeded the 1 MB limit.";
    // Built in a member because the returned pointer must outlive this call.
    _text = "A remote message exceeded the " + std::to_string(_limit) + "-byte limit.";
    return _text.c_str();
}

std::vector<Value> RemoteJSONLineFramer::append(const QByteArray& data)
{
    _buffer.append(data);
    std::vector<Value> objects;
    qsizetype start = 0;
    for (;;) {
        const qsizetype newline = _buffer.indexOf('\n', start);
        if (newline < 0)
            break;
        qsizetype length = newline - start;
        // Measured before a trailing carriage return is cut, so that byte counts: with a limit of
        // 10, ten characters plus a carriage return are refused.
        if (length > maximumMessageSize) {
            _buffer.clear();
            throw FramingError(FramingError::messageTooLarge, maximumMessageSize);
        }
        const char* line = _buffer.constData() + start;
        if (length > 0 && line[length - 1] == '\r')
            --length;
        const qsizetype next = newline + 1;
        if (length == 0) {
            start = next;
            continue;
        }
        auto object = remotejson::parseObject(std::string_view(line, static_cast<std::size_t>(length)));
        if (!object) {
            // Consumed lines go, the bad one with them; what follows it stays for the owner to drop.
            _buffer.remove(0, next);
            throw FramingError(FramingError::invalidJSON);
        }
        objects.push_back(std::move(*object));
        start = next;
    }
    _buffer.remove(0, start);
    // What remains has no newline yet; without this check a peer that sends none would make the
    // buffer grow without end.
    if (_buffer.size() > maximumMessageSize) {
        _buffer.clear();
        throw FramingError(FramingError::messageTooLarge, maximumMessageSize);
    }
    return objects;
}

QByteArray RemoteJSONLineFramer::encode(const Value& object) const
{
    if (!object.is_object() || !remotejson::allNumbersFinite(object))
        throw FramingError(FramingError::invalidJSON);
    const std::string text = object.dump();
    // The limit covers the text without the newline added below, which append() does not count
    // either.
    if (static_cast<std::int64_t>(text.size()) > maximumMessageSize)
        throw FramingError(FramingError::messageTooLarge, maximumMessageSize);
    QByteArray line(text.data(), static_cast<qsizetype>(text.size()));
    line.append('\n');
    return line;
}

}  // namespace vantorel::shell
