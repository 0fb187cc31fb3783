#pragma once

#include <QtGlobal>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vantorel::shell {

// Where device commands wait before they reach a serial queue the operator also uses (the QLab
// queue, the system-audio queue, the console): at most `inFlight` of them are on that queue at
// once, and the devices take turns. The console's own work posted to the same queue thus waits
// behind at most `inFlight` device commands however many devices send, and one busy device
// cannot hold another's command behind its own. How many wait here is bounded before they come
// (the discovery queue admits a few per device). Safe on any thread.
class RemoteCommandGate : public std::enable_shared_from_this<RemoteCommandGate> {
public:
    // A job runs on the queue and calls `done` once when it is over (at once or later).
    using Job = std::function<void(std::function<void()> done)>;
    // Hands a job to the queue: e.g. SerialQueue::post.
    using Post = std::function<void(std::function<void()>)>;

    static std::shared_ptr<RemoteCommandGate> create(Post post, int inFlight = 1);

    void submit(quint64 device, Job job);
    // Jobs waiting here, not yet posted (tests, benchmarks).
    int waiting() const;

private:
    RemoteCommandGate(Post post, int inFlight);
    void releaseNext();

    Post _post;
    const int _inFlight;
    mutable std::mutex _mutex;
    int _running = 0;
    std::map<quint64, std::deque<Job>> _waiting;
    std::deque<quint64> _turns;  // devices with waiting jobs, in the order they get their turn
};

}  // namespace vantorel::shell
