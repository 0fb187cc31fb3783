#pragma once

#include "channels/value.h"

#include <QByteArray>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace vantorel::shell {

// The two ways a remote TCP stream can be refused; compared by case.
class FramingError : public std::exception {
public:
    enum Case { messageTooLarge, invalidJSON };

    // `limit`: the framer's line limit, which the description of messageTooLarge names.
    explicit FramingError(Case c, std::int64_t limit = 1048576)
        : _case(c)
        , _limit(limit)
    {
    }
    Case value() const { return _case; }
    const char* what() const noexcept override;
    bool operator==(const FramingError& other) const { return _case == other._case; }

private:
    Case _case;
    std::int64_t _limit;
    mutable std::string _text;
};

// Cuts one TCP connection's byte stream into JSON objects, one per line, and writes one object
// as a line. One per connection, used only on the discovery queue; no locking of its own.
class RemoteJSONLineFramer {
public:
    // A connection that only carries small lines (the TCP connection test) gets a smaller limit.
    explicit RemoteJSONLineFramer(std::int64_t maximumMessageSize = 1048576)
        : maximumMessageSize(maximumMessageSize)
    {
    }

    const std::int64_t maximumMessageSize;

    // Every complete object now available, in arrival order; throws FramingError.
    std::vector<channels::Value> append(const QByteArray& data);
    // The line that carries the object, terminator included; throws FramingError, and passes on
    // the JSON writer's own errors.
    QByteArray encode(const channels::Value& object) const;
    void clear() { _buffer.clear(); }
    qsizetype bufferedBytes() const { return _buffer.size(); }

private:
    QByteArray _buffer;
};

}  // namespace vantorel::shell
