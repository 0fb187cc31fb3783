#pragma once

#include <stdexcept>
#include <string>

namespace vantorel::shell {

// A failure inside the QLab bridge. Its text reaches the console unchanged as the message of a
// "QLAB_DIRECT_ERROR"; the remote-device service raises it for its own failures as well.
class QLabError : public std::runtime_error {
public:
    explicit QLabError(const std::string& message)
        : std::runtime_error(message)
    {
    }

    static constexpr const char* domain = "QLabDirect";
    static constexpr int code = 1;
};

inline QLabError qlabError(const std::string& message) { return QLabError(message); }

}  // namespace vantorel::shell
