// The Linux automation client's exchange against a scripted peer on a local socket: what a
// late, broken, split or doubled answer turns into, and that nothing of one script's answer is
// taken for the next one's.
#include "shell/qlab/local_socket_qlab_automation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vantorel;
using Kind = shell::ScriptOutcome::Kind;

namespace {

// What the peer does with one request line: the chunks it writes (with a pause before each),
// then whether it hangs up.
struct Answer {
    std::vector<std::pair<int, std::string>> chunks;  // pause in ms, bytes
    bool hangUp = false;
};

// Accepts connections one after another and answers each request line through `script`, which
// gets the connection's and the request's numbers (from 0) and the script text.
class ScriptedPeer {
public:
    using Script = std::function<Answer(int connection, int request, const std::string& line)>;

    explicit ScriptedPeer(Script script)
        : _script(std::move(script))
    {
        path = _dir.path().toStdString() + "/peer.socket";
        _listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        EXPECT_EQ(::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(_listener, 4), 0);
        _thread = std::thread([this] { serve(); });
    }
    ~ScriptedPeer()
    {
        _stop = true;
        _thread.join();
        ::close(_listener);
    }

    std::string path;
    std::atomic<int> connections{0};

private:
    bool readable(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        while (!_stop)
            if (::poll(&p, 1, 10) > 0)
                return true;
        return false;
    }
    // Each connection on a thread of its own, so one held up does not hold up the next.
    void serve()
    {
        std::vector<std::thread> served;
        while (readable(_listener)) {
            const int fd = ::accept(_listener, nullptr, nullptr);
            served.emplace_back([this, fd, connection = connections++] { answer(fd, connection); });
        }
        for (auto& t : served)
            t.join();
    }
    void answer(int fd, int connection)
    {
        {
            std::string pending;
            int request = 0;
            bool open = true;
            while (open && readable(fd)) {
                char buffer[4096];
                const ssize_t n = ::read(fd, buffer, sizeof(buffer));
                if (n <= 0)
                    break;
                pending.append(buffer, static_cast<std::size_t>(n));
                std::size_t newline;
                while (open && (newline = pending.find('\n')) != std::string::npos) {
                    const Answer answer = _script(connection, request++, pending.substr(0, newline));
                    pending.erase(0, newline + 1);
                    for (const auto& [pause, bytes] : answer.chunks) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                    }
                    open = !answer.hangUp;
                }
            }
        }
        ::close(fd);
    }

    QTemporaryDir _dir;
    Script _script;
    int _listener = -1;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

std::string result(const std::string& text) { return R"({"result":")" + text + "\"}\n"; }

// The script's own text comes back as its result, so an answer that went to the wrong script shows.
std::string echo(const std::string& line)
{
    const auto start = line.find("\":\"") + 3;
    return result(line.substr(start, line.size() - start - 2));
}

}  // namespace

TEST(LocalSocketExchange, answersTimeOutsAndBrokenConnections)
{
    const std::string notRunning = "QLab 5 is not currently running. Open QLab and try again.";
    const struct {
        const char* name;
        ScriptedPeer::Script script;
        std::vector<std::pair<std::string, std::string>> expected;  // script → result, or "error: ..."
    } cases[] = {
        {"an answer in pieces and two in one write",
         [](int, int request, const std::string& line) {
             if (request == 0)
                 return Answer{{{0, R"({"resu)"}, {20, R"(lt":"one"})"}, {20, "\n"}}};
             if (request == 1)
                 return Answer{{{0, result("two") + result("three")}}};
             return Answer{};  // the third answer was already sent with the second
         },
         {{"a", "one"}, {"b", "two"}, {"c", "three"}}},
        {"a late answer is not taken for the next script's",
         [](int connection, int, const std::string& line) {
             return Answer{{{connection == 0 ? 300 : 0, echo(line)}}};
         },
         {{"slow", "error: AppleEvent timed out."}, {"next", "next"}}},
        {"a peer that restarted is reached again on a fresh connection",
         [](int connection, int, const std::string& line) {
             return connection == 0 ? Answer{{}, true} : Answer{{{0, echo(line)}}};
         },
         {{"first", "first"}, {"second", "second"}}},
        {"a peer that hangs up on every connection is not running",
         [](int, int, const std::string&) {
             return Answer{{{0, R"({"resu)"}}, true};
         },
         {{"first", "error: " + notRunning}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.script);
        shell::LocalSocketQLabAutomation client(QString::fromStdString(peer.path));
        client.setAnswerTimeoutMs(150);
        ASSERT_TRUE(client.isQLabRunning());
        for (const auto& [script, expected] : c.expected) {
            const shell::ScriptOutcome outcome = client.executeScript(script);
            const std::string got
                = outcome.kind == Kind::Result ? outcome.text : "error: " + outcome.errorMessage.value_or("");
            EXPECT_EQ(got, expected) << script;
        }
    }
}

TEST(LocalSocketExchange, nobodyListeningIsNotRunningAndAPeerThatLeftIsNoticedBeforeUse)
{
    QTemporaryDir dir;
    shell::LocalSocketQLabAutomation nobody(dir.path() + QStringLiteral("/none.socket"));
    EXPECT_FALSE(nobody.isQLabRunning());

    auto peer = std::make_unique<ScriptedPeer>([](int, int, const std::string& line) {
        return Answer{{{0, echo(line)}}};
    });
    const std::string path = peer->path;
    shell::LocalSocketQLabAutomation client(QString::fromStdString(path));
    ASSERT_TRUE(client.isQLabRunning());
    EXPECT_EQ(client.executeScript("x").text, "x");
    peer.reset();
    EXPECT_FALSE(client.isQLabRunning()) << "the closed connection must not count as a running QLab";
    EXPECT_EQ(client.executeScript("y").errorMessage.value_or(""),
              "QLab 5 is not currently running. Open QLab and try again.");
}
