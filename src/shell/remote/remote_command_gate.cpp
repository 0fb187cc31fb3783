/*
 * Holds device jobs back and posts them to a shared queue a few at a time, one device after
 * another. Both submit and the end of a job call releaseNext, which posts at most one job, so a
 * free place is refilled as soon as it appears. With a1 and a2 waiting from one device and b1 from
 * another, the order is a1, b1, a2.
 */
#include "shell/remote/remote_command_gate.h"

namespace vantorel::shell {

std::shared_ptr<RemoteCommandGate> RemoteCommandGate::create(Post post, int inFlight)
{
    return std::shared_ptr<RemoteCommandGate>(new RemoteCommandGate(std::move(post), inFlight));
}

RemoteCommandGate::RemoteCommandGate(Post post, int inFlight)
    : _post(std::move(post))
    , _inFlight(std::max(1, inFlight))
{
}

int RemoteCommandGate::waiting() const
{
    std::lock_guard lock(_mutex);
    int n = 0;
    for (const auto& [device, jobs] : _waiting)
        n += static_cast<int>(jobs.size());
    return n;
}

void RemoteCommandGate::submit(quint64 device, Job job)
{
    {
        std::lock_guard lock(_mutex);
        auto& jobs = _waiting[device];
        // A device stands in line once however many jobs it has.
        if (jobs.empty())
            _turns.push_back(device);
        jobs.push_back(std::move(job));
    }
    releaseNext();
}

void RemoteCommandGate::releaseNext()
{
    Job job;
    {
        std::lock_guard lock(_mutex);
        if (_running >= _inFlight || _turns.empty())
            return;
        const quint64 device = _turns.front();
        _turns.pop_front();
        auto it = _waiting.find(device);
        job = std::move(it->second.front());
        it->second.pop_front();
        // The device goes to the back of the line; the others' commands come first.
        if (it->second.empty())
            _waiting.erase(it);
        else
            _turns.push_back(device);
        ++_running;
    }
    // Posted after the lock is released: a job that ran and finished at once would otherwise lock
    // the same mutex again.
    std::weak_ptr<RemoteCommandGate> weak = weak_from_this();
    _post([weak, job = std::move(job)] {
        auto once = std::make_shared<std::once_flag>();
        job([weak, once] {
            // A second call of done must not free a place twice.
            std::call_once(*once, [&] {
                if (auto gate = weak.lock()) {
                    {
                        std::lock_guard lock(gate->_mutex);
                        --gate->_running;
                    }
                    gate->releaseNext();
                }
            });
        });
    });
}

}  // namespace vantorel::shell
