#include "shell/qlab/qlab_direct_bridge.h"

#include "shell/app_delegate.h"
#include "shell/qlab/qlab_error.h"
#include "shell/qlab/qlab_scripts.h"

#include <QHostAddress>
#include <QSemaphore>
#include <QThread>
#include <QUdpSocket>

#include <chrono>
#include <initializer_list>
#include <optional>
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
    std::vector<std::string> values;
    for (const char* key : keys) {
        auto it = arguments.find(key);
        if (it == arguments.end() || !it->is_string())
            return std::nullopt;
        values.push_back(it->get<std::string>());
    }
    return values;
}

// An operator waits on a press; the stand-in answers one in about a tenth of a millisecond, so
// the main thread waits that long in place rather than sleeping and being woken for the answer.
// Apple Events take longer and simply return to the event loop after it. The monitor's poll
// and the administration's reads are not waited on and never hold the main thread.
constexpr std::chrono::microseconds kPressWaitInPlace{500};

bool isOperatorCommand(const std::string& method)
{
    return method == "startCue" || method == "goToCue" || method == "cueCommand" || method == "stopCue"
        || method == "pauseCue" || method == "workspaceCommand";
}

const char* const kUnsafeWorkspaceID = "The QLab workspace ID contains unsupported characters.";

// Every script addressed to a workspace passes its id through here first.
const std::string& checkedWorkspaceID(const std::string& workspaceID)
{
    if (!scripts::isSafeWorkspaceID(workspaceID))
        throw qlabError(kUnsafeWorkspaceID);
    return workspaceID;
}

}  // namespace

QLabDirectBridge::QLabDirectBridge(AppDelegate& delegate)
    : QObject(&delegate)
    , _automation(makeDefaultQLabAutomation())
    , _oscPort(scripts::kQLabOscPort)
    , _qlabQueue(std::make_unique<channels::SerialQueue>(kQueueLabel))
{
    // Operator presses wait on this queue; keep it ahead of background work.
    _qlabQueue->thread()->setPriority(QThread::HighPriority);
}

QLabDirectBridge::~QLabDirectBridge()
{
    if (_automation) {
        QLabAutomation* automation = _automation.get();
        _qlabQueue->post([automation] { automation->shutdown(); });
    }
    _qlabQueue.reset();
    _automation.reset();
}

void QLabDirectBridge::setAutomation(std::unique_ptr<QLabAutomation> automation)
{
    QSemaphore done;
    _qlabQueue->post([this, &automation, &done] {
        if (_automation)
            _automation->shutdown();
        _automation = std::move(automation);
        done.release();
    });
    done.acquire();
}

QCoro::Task<MethodResult> QLabDirectBridge::handle(QPointer<AppDelegate> delegate, MethodCall call)
{
    if (!delegate || !delegate->qlabBridge)
        co_return AppDelegate::appUnavailable();
    QLabDirectBridge* bridge = delegate->qlabBridge;
    // The bridge outlives this job: its destructor drains the queue before anything is freed.
    // The job is a local: g++ 12 destroys a lambda built inside the co_await expression twice.
    const std::chrono::microseconds waitInPlace
        = isOperatorCommand(call.method) ? kPressWaitInPlace : std::chrono::microseconds::zero();
    auto job = [bridge, call = std::move(call)] { return bridge->perform(call); };
    auto awaiter = bridge->_qlabQueue->run(std::move(job), waitInPlace);
    co_return co_await awaiter;
}

MethodResult QLabDirectBridge::perform(const MethodCall& call)
{
    // While the destructor drains the queue the pointer is already cleared.
    Q_ASSERT(!_qlabQueue || _qlabQueue->isCurrent());
    const std::string& m = call.method;
    const Value& a = call.arguments;
    try {
        if (m == "getWorkspaces")
            return MethodResult::success(qlabWorkspaces());
        if (m == "testConnection") {
            Value answer = Value::object();
            answer["connected"] = true;
            answer["version"] = runQLabScript(scripts::versionScript());
            return MethodResult::success(std::move(answer));
        }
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
        return failure(e.what());
    }
}

std::string QLabDirectBridge::runQLabScript(const std::string& source)
{
    if (!_automation || !_automation->isQLabRunning())
        throw qlabError("QLab 5 is not currently running. Open QLab and try again.");
    ScriptOutcome outcome = _automation->executeScript(source);
    switch (outcome.kind) {
    case ScriptOutcome::Kind::NotCompiled:
        throw qlabError("Could not compile the QLab AppleScript command.");
    case ScriptOutcome::Kind::ExecutionError:
        if (outcome.errorMessage && !outcome.errorMessage->empty())
            throw qlabError(*outcome.errorMessage);
        throw qlabError("QLab Apple Events request failed.");
    case ScriptOutcome::Kind::Result:
        break;
    }
    return std::move(outcome.text);
}

Value QLabDirectBridge::qlabWorkspaces()
{
    return scripts::parseWorkspaces(runQLabScript(scripts::workspacesScript()));
}

Value QLabDirectBridge::qlabActiveCues(const std::string& workspaceID)
{
    return scripts::parseActiveCues(runQLabScript(scripts::activeCuesScript(checkedWorkspaceID(workspaceID))));
}

Value QLabDirectBridge::qlabSelectedCue(const std::string& workspaceID)
{
    return scripts::parseSelectedCue(runQLabScript(scripts::selectedCueScript(checkedWorkspaceID(workspaceID))));
}

void QLabDirectBridge::qlabWorkspaceCommand(const std::string& action, const std::string& workspaceID)
{
    if (!scripts::isSupportedWorkspaceAction(action))
        throw qlabError("Unsupported workspace transport command.");
    if (action == "fadeAndStop") {
        qlabWorkspacePanicInTime(workspaceID, 3.0f);
        return;
    }
    runQLabScript(
        scripts::workspaceTargetedScript(checkedWorkspaceID(workspaceID), *scripts::workspaceCommandWord(action)));
}

void QLabDirectBridge::qlabCueCommand(const std::string& command, const std::string& workspaceID,
                                      const std::string& cue)
{
    if (!scripts::isSupportedCueCommand(command))
        throw qlabError("Unsupported cue command.");
    if (!scripts::isValidCueNumber(cue))
        throw qlabError("The cue number contains unsupported characters.");
    runQLabScript(
        scripts::workspaceTargetedScript(checkedWorkspaceID(workspaceID), scripts::cueCommandLine(command, cue)));
}

void QLabDirectBridge::qlabGoToCue(const std::string& workspaceID, const std::string& cue)
{
    if (!scripts::isValidCueNumber(cue))
        throw qlabError("The cue number contains unsupported characters.");
    runQLabScript(scripts::workspaceTargetedScript(checkedWorkspaceID(workspaceID), scripts::goToCueCommandLine(cue)));
}

void QLabDirectBridge::qlabWorkspacePanicInTime(const std::string& workspaceID, float seconds)
{
    const auto packet = scripts::panicInTimePacket(workspaceID, seconds);
    if (!packet)
        throw qlabError("The QLab workspace ID cannot be used in an OSC address.");
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0))
        throw qlabError("Could not open the local QLab OSC connection.");
    const qint64 sent = socket.writeDatagram(*packet, QHostAddress(QHostAddress::LocalHost), _oscPort.load());
    socket.close();
    if (sent != packet->size())
        throw qlabError("Could not send the 3-second fade command to QLab on OSC port 53000. Check that QLab OSC "
                        "controls are enabled and listening on port 53000.");
}

}  // namespace vantorel::shell
