#pragma once

#include "shell/qlab/qlab_automation.h"

#include <QMutex>
#include <QMutexLocker>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace vtest {

// Stands in for QLab in unit tests: records every script the bridge runs and answers with canned
// outcomes, first from the queue given with `answerNext`, then from `answer` (an empty result
// by default). Called on the bridge's QLab queue, read from the test's thread.
class FakeQLabAutomation : public vantorel::shell::QLabAutomation {
public:
    using Outcome = vantorel::shell::ScriptOutcome;

    bool isQLabRunning() override
    {
        QMutexLocker lock(&_mutex);
        return _running;
    }

    Outcome executeScript(const std::string& source) override
    {
        std::function<Outcome(const std::string&)> responder;
        {
            QMutexLocker lock(&_mutex);
            _scripts.push_back(source);
            if (!_next.empty()) {
                Outcome o = _next.front();
                _next.pop_front();
                return o;
            }
            responder = _responder;
        }
        return responder ? responder(source) : Outcome::result("");
    }

    void setRunning(bool running)
    {
        QMutexLocker lock(&_mutex);
        _running = running;
    }
    void answerNext(Outcome outcome)
    {
        QMutexLocker lock(&_mutex);
        _next.push_back(std::move(outcome));
    }
    void answer(std::function<Outcome(const std::string&)> responder)
    {
        QMutexLocker lock(&_mutex);
        _responder = std::move(responder);
    }
    std::vector<std::string> scripts() const
    {
        QMutexLocker lock(&_mutex);
        return _scripts;
    }
    void clear()
    {
        QMutexLocker lock(&_mutex);
        _scripts.clear();
        _next.clear();
    }

private:
    mutable QMutex _mutex;
    bool _running = true;
    std::vector<std::string> _scripts;
    std::deque<Outcome> _next;
    std::function<Outcome(const std::string&)> _responder;
};

}  // namespace vtest
