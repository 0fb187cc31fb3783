/*
 * Answers the console's QLab calls, with AppleScript through an automation or with OSC messages
 * through a connection. A call enters at handle and moves to the serial QLab queue, where perform
 * picks the operation; the list of computers is gathered off that queue. The queue, not a lock,
 * guards `_automation` and `_osc`, so the setters post a job and wait for it. usesAppleEvents
 * picks the route for an operation, except for the timed fade, which goes over OSC. Operations
 * report trouble by throwing, and perform turns that into a failure result.
 */
#include "shell/qlab/qlab_direct_bridge.h"

#include "channels/check.h"
#include "shell/app_delegate.h"
#include "shell/qlab/qlab_computer_browser.h"
#include "shell/qlab/qlab_error.h"
#include "shell/qlab/qlab_scripts.h"

#include <QSemaphore>
#include <QThread>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel::shell {

using channels::MethodCall;
using channels::MethodResult;
using channels::Value;
namespace scripts = qlabscripts;

namespace {

const char* const kErrorCode = "QLAB_DIRECT_ERROR";
const QString kQueueLabel = QStringLiteral("org.vantorel.Vantorel.qlab");

MethodResult failure(const std::string& message) { return MethodResult::error(kErrorCode, message); }

// Given once a command has returned without throwing; what QLab itself replied is not passed on.
MethodResult executed()
{
    Value status = Value::object();
    status["status"] = "executed";
    return MethodResult::success(std::move(status));
}

// The string values of the given keys, or none when the argument is not a map or one of them is
// missing or not a string.
std::optional<std::vector<std::string>> stringArguments(const Value& arguments, std::initializer_list<const char*> keys)
{
    if (!arguments.is_object())
        return std::nullopt;
    // Values come back in the order of `keys`, so callers index them by the position they asked
    // for.
    std::vector<std::string> values;
    for (const char* key : keys) {
        auto it = arguments.find(key);
        if (it == arguments.end() || !it->is_string())
            return std::nullopt;
        values.push_back(it->get<std::string>());
    }
    return values;
}

constexpr std::chrono::milliseconds kFirstBrowse{1500};

const char* const kUnreadable = "QLab sent an answer that could not be read.";
const char* const kNotOscSegment = "The QLab workspace ID cannot be used in an OSC address.";
// A JSON array sent as one text argument. qlabActiveCues reads these names back: without
// `isRunning` and `isPaused` in the list, its filter would let finished children through.
const char* const kActiveCueKeys
    = R"(["number","name","type","actionElapsed","percentActionElapsed","duration","isPaused","isRunning"])";
const char* const kSelectedCueKeys = R"(["number","name","displayName","type","notes","uniqueID"])";

// QLab's numbers and names are texts; anything else is shown as written.
std::string text(const Value& object, const char* key)
{
    // A missing key and a null both give an empty text; a number 12 becomes "12".
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

double number(const Value& object, const char* key)
{
    // A missing value, or one that is not a number, counts as 0.
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Running cues in list order, a group's children after the group.
void flatten(const Value& list, std::vector<const Value*>& into)
{
    // A cue whose "cues" is not a list simply has no children. The collected pointers lead into
    // the parsed answer, which must outlive `into`. A list of A and a group G that holds A and B
    // comes out as A, G, A, B.
    if (!list.is_array())
        return;
    for (const auto& cue : list) {
        if (!cue.is_object())
            continue;
        into.push_back(&cue);
        if (const auto children = cue.find("cues"); children != cue.end())
            flatten(*children, into);
    }
}

const std::string& oscWorkspaceID(const std::string& workspaceID)
{
    // The id becomes part of an OSC address, so it has to be a single segment. The result is the
    // argument itself, not a copy, and lasts only as long as the caller's string.
    if (!scripts::isOscAddressSegment(workspaceID))
        throw qlabError(kNotOscSegment);
    return workspaceID;
}

const char* const kUnsafeWorkspaceID = "The QLab workspace ID contains unsupported characters.";

// Every script addressed to a workspace passes its id through here first.
const std::string& checkedWorkspaceID(const std::string& workspaceID)
{
    // The script route has a rule of its own, because here the id is written into AppleScript
    // source.
    if (!scripts::isSafeWorkspaceID(workspaceID))
        throw qlabError(kUnsafeWorkspaceID);
    return workspaceID;
}

}  // namespace

QLabDirectBridge::QLabDirectBridge(AppDelegate& delegate)
    : QObject(&delegate)
    , _automation(makeDefaultQLabAutomation())
    , _qlabQueue(std::make_unique<channels::SerialQueue>(kQueueLabel))
{
    // Operator presses wait on this queue; keep it ahead of background work.
    _qlabQueue->thread()->setPriority(QThread::HighPriority);
    // Creates `_osc` on the queue's thread and waits for it, so the setters and operations that
    // follow can use it without testing for null.
    setOscTiming({});
}

QLabDirectBridge::~QLabDirectBridge()
{
    // Posted last, so calls queued earlier still find the automation and the connection in place.
    _qlabQueue->post([this] {
        if (_automation)
            _automation->shutdown();
        // The socket belongs to the queue's thread and goes with it.
        _osc.reset();
    });
    // Returns when the queue has run dry, the cleanup above included; after that no job is left
    // that could use `_automation`.
    _qlabQueue.reset();
    _automation.reset();
}

void QLabDirectBridge::setAutomation(std::unique_ptr<QLabAutomation> automation)
{
    // The job refers to variables of this call, so the call must not return before the job has
    // run.
    QSemaphore done;
    _qlabQueue->post([this, &automation, &done] {
        // The old automation shuts down on the queue's thread, where its thread-bound resources
        // were made, before the new one takes its place.
        if (_automation)
            _automation->shutdown();
        _automation = std::move(automation);
        done.release();
    });
    done.acquire();
}

void QLabDirectBridge::setEndpoint(QLabOscEndpoint endpoint)
{
    // Waits as setAutomation does. When it returns, operations queued from then on use the new
    // endpoint.
    QSemaphore done;
    _qlabQueue->post([this, &endpoint, &done] {
        _osc->setEndpoint(std::move(endpoint));
        done.release();
    });
    done.acquire();
}

void QLabDirectBridge::setOscTiming(QLabOscTiming timing)
{
    QSemaphore done;
    _qlabQueue->post([this, timing, &done] {
        // The timing is fixed when a connection is made, so a change of timing means a new
        // connection. It inherits the endpoint of the old one; on the constructor's call there is
        // none yet and the endpoint starts empty.
        QLabOscEndpoint endpoint = _osc ? _osc->endpoint() : QLabOscEndpoint{};
        _osc = std::make_unique<QLabOscConnection>(timing);
        _osc->setEndpoint(std::move(endpoint));
        _osc->onChange = [this] {
            // Changes in quick succession share one notice: while one is posted and not yet
            // delivered, further ones return here.
            if (_notifyPosted.exchange(true))
                return;
            QMetaObject::invokeMethod(this, &QLabDirectBridge::notifyConsole, Qt::QueuedConnection);
        };
        done.release();
    });
    done.acquire();
}

void QLabDirectBridge::notifyConsole()
{
    // Cleared before the console is told, so a change that arrives from here on posts a notice of
    // its own.
    _notifyPosted = false;
    auto* delegate = qobject_cast<AppDelegate*>(parent());
    if (!delegate || !delegate->qlabDirectChannel)
        return;
    // Nobody waits for the answer; the console refreshes what it shows of QLab.
    delegate->qlabDirectChannel->invokeMethod("qlabChanged");
}

// Both parameters are taken by value because the coroutine can be suspended after its caller has
// returned; references could dangle by then.
QCoro::Task<MethodResult> QLabDirectBridge::handle(QPointer<AppDelegate> delegate, MethodCall call)
{
    if (!delegate || !delegate->qlabBridge)
        co_return AppDelegate::appUnavailable();
    QLabDirectBridge* bridge = delegate->qlabBridge;
    // Stays off the queue: the first browse waits for 1.5 seconds, and cue commands would have to
    // wait behind it.
    if (call.method == "getQLabComputers")
        co_return co_await qlabComputers(QPointer<QLabDirectBridge>(bridge));
    // The bridge outlives this job: its destructor drains the queue before anything is freed.
    // The job is a local: g++ 12 destroys a lambda built inside the co_await expression twice.
    const auto queuedAt = QLabOscConnection::Clock::now();
    // `queuedAt` was taken before the job lined up, so time spent waiting in the queue counts
    // against the answer's deadline. A call that waited 400 ms has 400 ms less left for QLab.
    auto job = [bridge, queuedAt, call = std::move(call)] { return bridge->perform(call, queuedAt); };
    auto awaiter = bridge->_qlabQueue->run(std::move(job));
    co_return co_await awaiter;
}

// Runs one call to its end on the queue's thread: checks the arguments, calls the matching
// operation and wraps its value. Unknown methods answer "not implemented".
MethodResult QLabDirectBridge::perform(const MethodCall& call,
                                       std::optional<QLabOscConnection::Clock::time_point> queuedAt)
{
    // While the destructor drains the queue the pointer is already cleared.
    if (!VANTOREL_CHECK(!_qlabQueue || _qlabQueue->isCurrent()))
        return failure("QLab operations run on the QLab queue only.");
    const std::string& m = call.method;
    const Value& a = call.arguments;
    _callQueuedAt = queuedAt;
    // Clears the queue time on each way out, returns and exceptions alike. Left in place, it would
    // give a later operation a deadline that may already have passed.
    struct Reset {
        std::optional<QLabOscConnection::Clock::time_point>& at;
        ~Reset() { at.reset(); }
    } reset{_callQueuedAt};
    try {
        if (m == "configureConnection") {
            // A missing key yields a null Value, which fails the type test, so missing and wrongly
            // typed arguments get the same answer.
            if (!a.is_object() || !a.value("host", Value()).is_string() || !a.value("port", Value()).is_number_integer()
                || !a.value("passcode", Value()).is_string())
                return failure("A QLab host, port and passcode are required.");
            const auto port = a["port"].get<std::int64_t>();
            // Tested at 64 bits, before the cast to quint16: 70000 would otherwise wrap to port
            // 4464.
            if (port < 1 || port > 65535)
                return failure("The QLab port must be between 1 and 65535.");
            // An empty host is accepted: where an automation exists, it switches the operations
            // back to Apple Events.
            _osc->setEndpoint(
                {a["host"].get<std::string>(), static_cast<quint16>(port), a["passcode"].get<std::string>()});
            return MethodResult::success();
        }
        if (m == "getWorkspaces")
            return MethodResult::success(qlabWorkspaces());
        if (m == "testConnection")
            return MethodResult::success(testConnection(a));
        if (m == "getActiveCues" || m == "getSelectedCue") {
            const auto args = stringArguments(a, {"workspaceID"});
            if (!args)
                return failure("A workspace ID is required.");
            return MethodResult::success(m == "getActiveCues" ? qlabActiveCues((*args)[0])
                                                              : qlabSelectedCue((*args)[0]));
        }
        if (m == "workspaceCommand") {
            const auto args = stringArguments(a, {"workspaceID", "action"});
            if (!args)
                return failure("A workspace ID and action are required.");
            qlabWorkspaceCommand((*args)[1], (*args)[0]);
            return executed();
        }
        if (m == "cueCommand") {
            const auto args = stringArguments(a, {"workspaceID", "cue", "action"});
            if (!args)
                return failure("A workspace ID, cue number and action are required.");
            // The operation takes the action first, while the values follow the order of the keys:
            // 0 is the workspace, 1 the cue and 2 the action.
            qlabCueCommand((*args)[2], (*args)[0], (*args)[1]);
            return executed();
        }
        if (m == "goToCue" || m == "startCue" || m == "stopCue" || m == "pauseCue") {
            const auto args = stringArguments(a, {"workspaceID", "cue"});
            if (!args)
                return failure("A workspace ID and cue number are required.");
            if (m == "goToCue")
                qlabGoToCue((*args)[0], (*args)[1]);
            else
                qlabCueCommand(m == "startCue" ? "start" : m == "stopCue" ? "stop" : "pause", (*args)[0], (*args)[1]);
            return executed();
        }
        return MethodResult::notImplemented();
    } catch (const std::exception& e) {
        // The operations' error texts reach the console word for word, so they are written for the
        // person at the desk.
        return failure(e.what());
    }
}

// Returns the script's text answer and throws for any other outcome, so callers have only a result
// to parse.
std::string QLabDirectBridge::runQLabScript(const std::string& source)
{
    if (!_automation || !_automation->isQLabRunning())
        throw qlabError("QLab 5 is not currently running. Open QLab and try again.");
    ScriptOutcome outcome = _automation->executeScript(source);
    switch (outcome.kind) {
    case ScriptOutcome::Kind::NotCompiled:
        throw qlabError("Could not compile the QLab AppleScript command.");
    case ScriptOutcome::Kind::ExecutionError:
        // The system's own text is preferred; the general message covers an error that came
        // without one or with an empty one.
        if (outcome.errorMessage && !outcome.errorMessage->empty())
            throw qlabError(*outcome.errorMessage);
        throw qlabError("QLab Apple Events request failed.");
    case ScriptOutcome::Kind::Result:
        break;
    }
    return std::move(outcome.text);
}

QCoro::Task<MethodResult> QLabDirectBridge::qlabComputers(QPointer<QLabDirectBridge> bridge)
{
    // Only the call that creates the browser waits for first answers. A later call, even one made
    // during that wait, returns at once with what has been found so far.
    if (!bridge->_computers) {
        // Owned by the bridge as its QObject parent. It is kept even when start fails, and a later
        // call then tries start again on the same object.
        bridge->_computers = new QLabComputerBrowser(bridge);
        if (const auto problem = bridge->_computers->start())
            co_return failure(problem->toStdString());
        // The first answers of a browse come within a moment.
        co_await QCoro::sleepFor(kFirstBrowse);
        // The bridge may have been destroyed during the sleep; the QPointer is null then, and
        // nothing of it may be touched.
        if (!bridge)
            co_return AppDelegate::appUnavailable();
    } else if (const auto problem = bridge->_computers->start()) {
        co_return failure(problem->toStdString());
    }
    Value list = Value::array();
    for (const auto& computer : bridge->_computers->computers()) {
        Value entry = Value::object();
        entry["name"] = computer.name.toStdString();
        entry["host"] = computer.host.toStdString();
        entry["port"] = computer.port;
        list.push_back(std::move(entry));
    }
    co_return MethodResult::success(std::move(list));
}

// With an automation and no OSC host, scripts are used. Setting a host moves the operations to
// OSC, and without an automation OSC is the only route.
bool QLabDirectBridge::usesAppleEvents() const { return _automation && _osc->endpoint().host.empty(); }

QLabOscConnection::Deadline QLabDirectBridge::deadline() const
{
    // Counted from the time the call was queued, so the requests of one call share a single
    // deadline: qlabActiveCues does not get a fresh wait for each cue. Without a queue time, each
    // request counts from the moment it is made.
    return _callQueuedAt.value_or(QLabOscConnection::Clock::now()) + _osc->timing().answerWait;
}

// The way to QLab for the OSC requests made here. An empty workspace id goes with requests to the
// application itself, such as its version; `need` states what the request requires of the
// connection.
Value QLabDirectBridge::oscSend(const std::string& workspaceID, const std::string& address,
                                const std::vector<Value>& arguments, QLabOscConnection::Need need)
{
    return _osc->send(workspaceID, address, arguments, need, deadline());
}

Value QLabDirectBridge::cueValues(const std::string& workspaceID, const std::string& uniqueID, const char* keys)
{
    // The id goes into the address unchecked here; callers test it with isOscAddressSegment first.
    Value values
        = oscSend(workspaceID, "/cue_id/" + uniqueID + "/valuesForKeys", {Value(keys)}, QLabOscConnection::Need::Read);
    if (!values.is_object())
        throw qlabError(kUnreadable);
    return values;
}

Value QLabDirectBridge::testConnection(const Value& arguments)
{
    Value answer = Value::object();
    // Can be set ahead of the test, because qlabVersion throws when QLab does not answer and this
    // object is then never returned.
    answer["connected"] = true;
    answer["version"] = qlabVersion();
    if (usesAppleEvents())
        return answer;
    answer["host"] = _osc->endpoint().host.empty() ? std::string() : _osc->endpoint().host;
    // The rights are a workspace's: named when the console says which one it uses.
    if (arguments.is_object() && arguments.value("workspaceID", Value()).is_string()) {
        // Must be a copy: oscWorkspaceID returns a reference to its argument, here a temporary
        // that is gone after this line.
        const std::string workspaceID = oscWorkspaceID(arguments["workspaceID"].get<std::string>());
        // Its answer is not used, but a refusal throws, so the rights below are read only after
        // the workspace has accepted a request.
        oscSend(workspaceID, "/thump", {}, QLabOscConnection::Need::Read);
        // No known rights become an empty list, not an error.
        const std::set<std::string> granted = _osc->rights(workspaceID).value_or(std::set<std::string>{});
        Value rights = Value::array();
        // Gives the console a fixed order and leaves out rights it has no name for.
        for (const char* right : {"view", "edit", "control"})
            if (granted.contains(right))
                rights.push_back(right);
        answer["rights"] = std::move(rights);
    }
    return answer;
}

std::string QLabDirectBridge::qlabVersion()
{
    if (usesAppleEvents())
        return runQLabScript(scripts::versionScript());
    // Asked of the application, not of a workspace, so the id is empty.
    const Value version = oscSend({}, "/version", {}, QLabOscConnection::Need::Session);
    if (!version.is_string())
        throw qlabError(kUnreadable);
    return version.get<std::string>();
}

Value QLabDirectBridge::qlabWorkspaces()
{
    if (usesAppleEvents())
        return scripts::parseWorkspaces(runQLabScript(scripts::workspacesScript()));
    const Value listed = oscSend({}, "/workspaces", {}, QLabOscConnection::Need::Session);
    if (!listed.is_array())
        throw qlabError(kUnreadable);
    Value workspaces = Value::array();
    for (const auto& entry : listed) {
        // Without an id a workspace cannot be addressed by later calls, so it is left out instead
        // of failing the whole list.
        if (!entry.is_object() || !entry.value("uniqueID", Value()).is_string())
            continue;
        Value info = Value::object();
        info["uniqueID"] = entry["uniqueID"];
        info["displayName"] = text(entry, "displayName");
        workspaces.push_back(std::move(info));
    }
    return workspaces;
}

// Over OSC this takes two steps: one request for the list of cues, then one request per cue for
// its values. The list is flattened, repeats are dropped, and cues that neither run nor are paused
// are filtered out.
Value QLabDirectBridge::qlabActiveCues(const std::string& workspaceID)
{
    if (usesAppleEvents())
        return scripts::parseActiveCues(runQLabScript(scripts::activeCuesScript(checkedWorkspaceID(workspaceID))));
    const std::string& ws = oscWorkspaceID(workspaceID);
    const Value listed = oscSend(ws, "/runningOrPausedCues", {}, QLabOscConnection::Need::Read);
    if (!listed.is_array())
        throw qlabError(kUnreadable);
    std::vector<const Value*> running;
    // `running` points into `listed`, which therefore has to stay alive and unchanged through the
    // loop.
    flatten(listed, running);
    Value cues = Value::array();
    std::vector<std::string> seen;
    for (const Value* entry : running) {
        const std::string uniqueID = text(*entry, "uniqueID");
        // The id becomes part of the next request's address; an entry whose id does not fit there
        // is skipped.
        if (!scripts::isOscAddressSegment(uniqueID))
            continue;
        // A running child is listed on its own and again inside its group, which lists all its
        // children: once is enough.
        if (std::find(seen.begin(), seen.end(), uniqueID) != seen.end())
            continue;
        // Noted before the cue is asked about, so one that has just ended is not asked about again
        // when it turns up inside its group.
        seen.push_back(uniqueID);
        Value values;
        try {
            values = cueValues(ws, uniqueID, kActiveCueKeys);
        } catch (const QLabError& e) {
            // A cue that ended between the two questions is no longer running.
            if (std::string_view(e.what()) == kQLabCommandFailed)
                continue;
            throw;
        }
        // A group's child that has finished, or never started, is inside the group all the same:
        // only what QLab says runs or is paused is an active cue.
        const auto isRunning = values.find("isRunning");
        const auto isPaused = values.find("isPaused");
        // Dropped only when QLab says plainly that the cue is not running and does not say it is
        // paused. When `isRunning` is missing or not a boolean, the cue stays in the list.
        if (isRunning != values.end() && isRunning->is_boolean() && !isRunning->get<bool>()
            && !(isPaused != values.end() && isPaused->is_boolean() && isPaused->get<bool>()))
            continue;
        const double elapsed = number(values, "actionElapsed");
        const double duration = number(values, "duration");
        const auto percent = values.find("percentActionElapsed");
        Value cue = Value::object();
        cue["number"] = text(values, "number");
        cue["name"] = text(values, "name");
        cue["type"] = text(values, "type");
        cue["elapsed"] = elapsed;
        // QLab's own fraction comes first. Failing that it is worked out: 3 s of 12 s gives 0.25,
        // 15 s of 12 s is held at 1.0, and a duration of 0 gives 0.0 without a division.
        cue["percent"] = percent != values.end() && percent->is_number() ? percent->get<double>()
            : duration > 0                                               ? std::clamp(elapsed / duration, 0.0, 1.0)
                                                                         : 0.0;
        const auto paused = values.find("isPaused");
        cue["paused"] = paused != values.end() && paused->is_boolean() && paused->get<bool>();
        cue["uniqueID"] = uniqueID;
        cue["listName"] = "";
        cues.push_back(std::move(cue));
    }
    return cues;
}

Value QLabDirectBridge::qlabSelectedCue(const std::string& workspaceID)
{
    if (usesAppleEvents())
        return scripts::parseSelectedCue(runQLabScript(scripts::selectedCueScript(checkedWorkspaceID(workspaceID))));
    const std::string& ws = oscWorkspaceID(workspaceID);
    const Value listed = oscSend(ws, "/selectedCues/shallow", {}, QLabOscConnection::Need::Read);
    if (!listed.is_array())
        throw qlabError(kUnreadable);
    Value cue = Value::object();
    // With several cues selected, the first in QLab's list is the one reported.
    const std::string uniqueID = listed.empty() || !listed[0].is_object() ? std::string() : text(listed[0], "uniqueID");
    // Without an id that fits an address, the answer is "nothing selected" and no second request
    // is made.
    if (!scripts::isOscAddressSegment(uniqueID)) {
        cue["selected"] = false;
        return cue;
    }
    const Value values = cueValues(ws, uniqueID, kSelectedCueKeys);
    const std::string displayName = text(values, "displayName");
    const std::string name = text(values, "name");
    cue["selected"] = true;
    cue["number"] = text(values, "number");
    // A cue without a name of its own is shown under its display name.
    cue["name"] = name.empty() ? displayName : name;
    cue["type"] = text(values, "type");
    cue["notes"] = text(values, "notes");
    cue["uniqueID"] = uniqueID;
    cue["displayName"] = displayName;
    return cue;
}

void QLabDirectBridge::qlabWorkspaceCommand(const std::string& action, const std::string& workspaceID)
{
    // This check comes before both routes: the OSC address is built from the action's text, and
    // the script route dereferences the command word without testing it.
    if (!scripts::isSupportedWorkspaceAction(action))
        throw qlabError("Unsupported workspace transport command.");
    // Handled ahead of the choice of route because the timed fade goes over OSC either way; here
    // it lasts 3 seconds.
    if (action == "fadeAndStop") {
        qlabWorkspacePanicInTime(workspaceID, 3.0f);
        return;
    }
    if (usesAppleEvents()) {
        runQLabScript(
            scripts::workspaceTargetedScript(checkedWorkspaceID(workspaceID), *scripts::workspaceCommandWord(action)));
        return;
    }
    oscSend(oscWorkspaceID(workspaceID), "/" + action, {}, QLabOscConnection::Need::Action);
}

void QLabDirectBridge::qlabCueCommand(const std::string& command, const std::string& workspaceID,
                                      const std::string& cue)
{
    if (!scripts::isSupportedCueCommand(command))
        throw qlabError("Unsupported cue command.");
    // The cue number is written into the script or the OSC address as it stands, so it is checked
    // before either is built.
    if (!scripts::isValidCueNumber(cue))
        throw qlabError("The cue number contains unsupported characters.");
    if (usesAppleEvents()) {
        runQLabScript(
            scripts::workspaceTargetedScript(checkedWorkspaceID(workspaceID), scripts::cueCommandLine(command, cue)));
        return;
    }
    // Starting cue 12 sends "/cue/12/start".
    cueAction(workspaceID, "/cue/" + cue + "/" + command, cue);
}

void QLabDirectBridge::qlabGoToCue(const std::string& workspaceID, const std::string& cue)
{
    if (!scripts::isValidCueNumber(cue))
        throw qlabError("The cue number contains unsupported characters.");
    if (usesAppleEvents()) {
        runQLabScript(
            scripts::workspaceTargetedScript(checkedWorkspaceID(workspaceID), scripts::goToCueCommandLine(cue)));
        return;
    }
    // Moves the playhead without starting anything: cue 12 gives "/playhead/12".
    cueAction(workspaceID, "/playhead/" + cue, cue);
}

// Sends a command aimed at one cue and replaces QLab's general refusal with a message that names
// the cue. Other errors, such as an unusable workspace id, pass through unchanged.
void QLabDirectBridge::cueAction(const std::string& workspaceID, const std::string& address, const std::string& cue)
{
    try {
        oscSend(oscWorkspaceID(workspaceID), address, {}, QLabOscConnection::Need::Action);
    } catch (const QLabError& e) {
        // QLab answers a cue command with an error when the workspace has no such cue.
        if (std::string_view(e.what()) == kQLabCommandFailed)
            throw qlabError("QLab has no cue " + cue + " in this workspace.");
        throw;
    }
}

void QLabDirectBridge::qlabWorkspacePanicInTime(const std::string& workspaceID, float seconds)
{
    // Over OSC even where Apple Events drive the rest: no script fades everything out in time.
    oscSend(oscWorkspaceID(workspaceID), "/panicInTime", {Value(static_cast<double>(seconds))},
            QLabOscConnection::Need::Action);
}

#ifndef __APPLE__
// With no automation, usesAppleEvents is false and the operations go over OSC, whether or not a
// host has been set.
std::unique_ptr<QLabAutomation> makeDefaultQLabAutomation() { return nullptr; }
#endif

}  // namespace vantorel::shell
