#pragma once

#include "request_handler.h"
#include "standin_show.h"

#include <functional>
#include <string>
#include <string_view>

namespace qlabstandin {

// Commands on standard input, one a line, for what happens in QLab's own window: a cue started
// there, a workspace closed, the rights without a passcode changed. Each answers one line,
// "ok" or "error: …". README.md lists them.
class ControlChannel {
public:
    ControlChannel(Show& show, RequestHandler& handler)
        : _show(show)
        , _handler(handler)
    {
    }

    void feed(std::string_view bytes);
    std::string run(const std::string& line);

    std::function<void(const std::string&)> onLine;
    std::function<void()> onQuit;

private:
    Show& _show;
    RequestHandler& _handler;
    std::string _pending;
};

}  // namespace qlabstandin
