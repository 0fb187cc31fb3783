/*
 * Keeps the console's picture of QLab's active and selected cues, and sends the operator's cue
 * commands over a direct method channel. A refresh asks for the active cues, then for the selected
 * one; when the picture changed it signals the views and publishes the same picture to the remote
 * devices. A timer ages the last answer, so the picture turns stale and then lost while QLab is
 * silent. Commands end in an action message to the operator. The coroutines that touch the
 * controller after a wait test a guard first, or wait through it, because the controller may be
 * gone by then.
 */
#include "console/qlab/qlab_control.h"

#include "channels/log.h"
#include "channels/platform_words.h"
#include "console/main/controller_guard.h"
#include "console/main/settings_keys.h"
#include "console/main/vantorel_home_state.h"
#include "console/workspace/document_lifecycle.h"
#include "console/workspace/json_identity.h"

#include <QPointer>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>
#include <variant>

namespace vantorel::console {

// Fire and forget: nobody awaits the publication, so it reports its own failures.
struct ActiveCuePublication {
    // Static, and given a weak pointer, because the call may finish after the control is gone; the
    // control is tested before its members are used. A failure is logged only when its text
    // differs from the last one, and a success forgets that text. Ten publications failing alike
    // thus log once, and the same failure after a recovery is logged again.
    static QCoro::Task<> publish(QPointer<QLabControl> control, channels::MethodChannel channel,
                                 channels::Value payload)
    {
        QString failure;
        try {
            const channels::MethodResult r = co_await channel.invokeMethod("updateActiveCues", std::move(payload));
            if (!r.isSuccess())
                failure = QString::fromStdString(r.errorText());
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!control)
            co_return;
        if (failure.isEmpty()) {
            control->_lastPublishFailure.clear();
        } else if (failure != control->_lastPublishFailure) {
            control->_lastPublishFailure = failure;
            log::debug(QStringLiteral("Could not publish active QLab cues: ") + failure);
        }
    }
};

using channels::MethodResult;
using channels::Value;

namespace {

const QString kDash = QStringLiteral(" – ");
const QString kSelectWorkspaceFirst = QStringLiteral("Select a QLab workspace in Administration first.");
const QString kSelectWorkspaceStatus = QStringLiteral("Select a QLab workspace in Administration.");
const QString kMonitorUnavailable = QStringLiteral("QLab monitor unavailable");

QString errorText(const MethodResult& r) { return QString::fromStdString(r.errorText()); }

Value arguments(std::initializer_list<std::pair<const char*, QString>> entries)
{
    Value v = Value::object();
    for (const auto& [key, value] : entries)
        v[key] = value.toStdString();
    return v;
}

// The refresh also compares this text with the status on display, so it must depend on the count
// alone. 1 gives "1 active cue", 3 gives "3 active cues".
QString activeCueStatus(std::size_t count)
{
    if (count == 0)
        return QStringLiteral("Connected • No active cues");
    return QStringLiteral("Connected • %1 active cue%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// What comparing the compact encodings answers, without writing them out every second.
bool sameEncoding(const std::vector<Json>& a, const std::vector<Json>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!writesTheSame(a[i], b[i]))
            return false;
    return true;
}

// Two absent values are the same and an absent one differs from a present one. The contents are
// compared only when both are there, so neither optional is dereferenced while empty.
bool sameEncoding(const std::optional<Json>& a, const std::optional<Json>& b)
{
    return a.has_value() == b.has_value() && (!a || writesTheSame(*a, *b));
}

// Thrown inside a refresh when the bridge answered something that is not a usable record.
struct UnusableAnswer { };

}  // namespace

QLabControl::QLabControl(VantorelHomeState& home)
    : QObject(&home)
    , _controller(home)
{
    // The handler is given a weak pointer because the channel may call it after this object is
    // destroyed; handleShellCall accepts a null one.
    QPointer<QLabControl> weak(this);
    _controller.qlabDirectChannel.setMethodCallHandler(
        [weak](channels::MethodCall c) { return handleShellCall(weak, std::move(c)); });
    // A refresh that hangs on a silent QLab answers nothing for a while: the age still counts.
    _freshnessTick = new QTimer(this);
    // Kept at 1 ms or more: a QTimer with interval 0 would fire on every pass of the event loop.
    _freshnessTick->setInterval(std::max(1, _controller.timing.activeCuePollMs));
    connect(_freshnessTick, &QTimer::timeout, this, [this] {
        // Unwatched, nobody asks QLab: its silence then is not QLab's, so the age starts again.
        if (!_controller.activeCuePollDue()) {
            _watching = false;
            return;
        }
        // The first watched tick after a gap sets the last answer to now, so the unwatched time
        // does not count as silence. A lost monitor is left out: only a real answer makes it fresh
        // again, not the operator coming back to look.
        if (!std::exchange(_watching, true) && _lastAnswer && freshness != Freshness::Lost)
            _lastAnswer = now();
        updateFreshness();
    });
    _freshnessTick->start();
}

QString QLabControl::ageText() const
{
    if (!_lastAnswer)
        return {};
    return noAnswerText(now() - *_lastAnswer);
}

// Only ever makes the state worse; going back to fresh is left to a real answer. The limits are
// counted in polls: with a 1000 ms poll, 3 polls for stale and 10 for lost, an age of 4 s is stale
// and one of 10 s is lost. Without a last answer there is no age, and the state stays as others
// set it.
void QLabControl::updateFreshness()
{
    if (!_controller.mounted() || !_lastAnswer)
        return;
    const auto poll = std::chrono::milliseconds(std::max(1, _controller.timing.activeCuePollMs));
    const auto age = now() - *_lastAnswer;
    const Freshness was = freshness;
    if (age >= poll * _controller.timing.qlabLostAfterPolls) {
        freshness = Freshness::Lost;
        // The reason of the latest failed refresh is shown if there is one. A refresh that simply
        // hangs leaves no reason, hence the general sentence.
        clearMonitor(_failure.isEmpty() ? QStringLiteral("QLab is not answering.") : _failure);
    } else if (age >= poll * _controller.timing.qlabStaleAfterPolls && freshness != Freshness::Lost) {
        freshness = Freshness::Stale;
    }
    const QString shown = freshness == Freshness::Fresh ? QString() : ageText();
    // This runs on every watched tick, so the views are told only when the state or the age text
    // they show has changed.
    if (freshness != was || shown != _shownAge) {
        _shownAge = shown;
        emit monitorChanged();
    }
}

// Once QLab has answered, a failure does not clear the monitor by itself. Its reason is kept and
// the age decides, so one failed refresh leaves the cues on display until the lost limit is
// reached.
void QLabControl::refreshFailed(const QString& failure)
{
    _failure = failure;
    // Never answered: there is nothing shown to keep, and no age to give.
    if (!_lastAnswer) {
        freshness = Freshness::Lost;
        clearMonitor(failure);
        return;
    }
    updateFreshness();
}

// Sends one operator command and shows a notice if no answer came within pressWaitNoticeMs. The
// flag is shared with the timer, which may fire after this coroutine has ended and its locals are
// gone. It is set on an answer and on an exception alike, so no notice appears after the press is
// over. Exceptions go on to the caller, who words the message.
QCoro::Task<MethodResult> QLabControl::pressCall(std::string method, Value args)
{
    const ControllerGuard guard(&_controller, this);
    auto answered = std::make_shared<bool>(false);
    QTimer::singleShot(_controller.timing.pressWaitNoticeMs, this, [this, answered] {
        if (!*answered && _controller.mounted())
            _controller.showActionMessage(QStringLiteral("Waiting for QLab…"));
    });
    try {
        MethodResult r = co_await _controller.qlabDirectChannel.invokeMethod(method, std::move(args));
        *answered = true;
        co_return r;
    } catch (...) {
        *answered = true;
        throw;
    }
}

QCoro::Task<MethodResult> QLabControl::handleShellCall(QPointer<QLabControl> control, channels::MethodCall call)
{
    if (call.method != "qlabChanged")
        co_return MethodResult::notImplemented();
    // Pushed changes show at once, whenever the poll would look; the 1 s poll goes on for
    // elapsed time.
    if (control && control->_controller.activeCuePollDue()) {
        // A refresh under way may have asked QLab before this change, so it cannot be relied on to
        // show it. The flag makes it run once more when it ends; several pushes in the meantime
        // still cost only one extra refresh.
        if (control->isRefreshingActiveCues)
            control->_refreshAgain = true;
        else
            control->refreshActiveCues();
    }
    co_return MethodResult::success();
}

// Reads the passcode from the secure store and, on the way, moves an older clear-text copy out of
// the settings. The result is unreadable when the store cannot be read, absent when neither place
// has a passcode, and found otherwise.
QCoro::Task<SecretRead> QLabControl::readQLabPasscode()
{
    // Both are taken into locals before the first wait, so nothing after it reads a member of this
    // object.
    auto secure = _controller.platform.secureStore;
    auto settings = _controller.platform.settings;
    const SecretRead stored = co_await secure->read(settings_keys::kQLabPasscode);
    // A store that could not be read says nothing about the passcode: the clear-text copy, if
    // any, stays where it is until the store can be read and the copy moved without a loss.
    if (stored.isUnreadable())
        co_return stored;
    const auto legacy = settings->value(settings_keys::kQLabPasscode);
    if (!legacy)
        co_return stored;
    QString legacyText;
    // The old copy may be held as text or as an integer: 1234 becomes "1234".
    if (const auto* text = std::get_if<QString>(&*legacy))
        legacyText = *text;
    else if (const auto* number = std::get_if<qint64>(&*legacy))
        legacyText = QString::number(*number);
    // When both places hold a passcode the secure store's wins, and the clear-text copy is dropped
    // without being compared.
    if (stored.isFound()) {
        settings->remove(settings_keys::kQLabPasscode);
        co_return stored;
    }
    // The clear-text copy goes only once the secure store holds the passcode; a failed write
    // keeps it where it is rather than losing it.
    const bool moved = co_await secure->write(settings_keys::kQLabPasscode, legacyText);
    if (moved)
        settings->remove(settings_keys::kQLabPasscode);
    else
        log::debug(QStringLiteral("Could not move the QLab passcode to the secure store."));
    // The passcode is handed back even when the move failed, so QLab can be connected now; the
    // copy is still in the settings and the next read tries the move again.
    co_return SecretRead::found(legacyText);
}

// Hands host, port and passcode to the channel. When the passcode cannot be read it returns before
// the configured flag is set, and that is what makes the next connection check come here again.
QCoro::Task<> QLabControl::configureQLabConnection()
{
    const ControllerGuard guard(&_controller, this);
    const QString host = _controller.settings().getString(settings_keys::kQLabHost).value_or(QString()).trimmed();
    // VANTOREL_QLAB_OSC_PORT moves the default, as scripts/run moves its stand-in; a setting wins.
    bool moved = false;
    const int movedPort = qEnvironmentVariableIntValue("VANTOREL_QLAB_OSC_PORT", &moved);
    // A stored port comes first, then the environment variable, then the default. With the
    // variable at 54000 and no stored port the result is 54000; a variable that is not a number,
    // or is 0 or less, is passed over.
    const qint64 port = _controller.settings()
                            .getInt(settings_keys::kQLabPort)
                            .value_or(moved && movedPort > 0 ? movedPort : settings_keys::kQLabDefaultPort);
    try {
        const SecretRead passcode = co_await guard(readQLabPasscode());
        if (passcode.isUnreadable()) {
            // Connecting without it would only be refused by a protected workspace, and read as a
            // wrong passcode; the next need for QLab asks the store again.
            log::debug(QStringLiteral("The QLab passcode could not be read (") + passcode.reason
                       + QStringLiteral("); QLab is not connected until it can be."));
            co_return;
        }
        Value args = Value::object();
        args["host"] = host.toStdString();
        args["port"] = port;
        args["passcode"] = passcode.value.toStdString();
        const MethodResult r
            = co_await guard(_controller.qlabDirectChannel.invokeMethod("configureConnection", std::move(args)));
        // Set once the call has been answered, even with an error. It records that the settings
        // were handed over, not that QLab was reached.
        _connectionConfigured = true;
        if (r.isError())
            log::debug(QStringLiteral("Could not set up the QLab connection: ") + errorText(r));
    } catch (const ControllerGone&) {
        // quietly: nobody is left to tell
    }
}

// An unset and a blank workspace ID both come back empty, so callers need only one test for "none
// chosen".
QString QLabControl::selectedWorkspaceID() const
{
    const QString* id = _controller.qlabSettings().get(QStringLiteral("workspaceID"));
    return id ? id->trimmed() : QString();
}

// Accepts a number or text holding one, and drops the fraction: 75.9 gives "01:15", "3725" gives
// "01:02:05". Null, negative values and text that is no number give "00:00". Hours appear only
// from one hour on.
QString QLabControl::formatCueElapsed(const Json& value)
{
    double seconds = 0;
    if (value.is_number()) {
        seconds = value.get<double>();
    } else if (!value.is_null()) {
        bool ok = false;
        const double parsed = QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump())
                                  .trimmed()
                                  .toDouble(&ok);
        seconds = ok ? parsed : 0;
    }
    if (!std::isfinite(seconds))
        seconds = seconds > 0 ? 999999 : 0;
    // The clamp must come before the cast, because converting a double beyond the range of qint64
    // is undefined.
    const qint64 whole = static_cast<qint64>(std::clamp(std::floor(seconds), 0.0, 999999.0));
    const qint64 hours = whole / 3600;
    const qint64 minutes = (whole % 3600) / 60;
    const qint64 secs = whole % 60;
    auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours < 1)
        return two(minutes) + QLatin1Char(':') + two(secs);
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(secs);
}

// Does nothing when the monitor is already empty with this status. updateFreshness calls it on
// every watched tick while QLab is lost, and without this test each tick would signal and publish
// again.
void QLabControl::clearMonitor(const QString& status)
{
    if (activeCues.empty() && !selectedCue && qlabStatus == status)
        return;
    activeCues.clear();
    selectedCue.reset();
    qlabStatus = status;
    emit monitorChanged();
    // Devices keep the last monitor they were sent: a QLab that stopped answering must reach
    // them too, or they go on showing its cues as running.
    publishMonitor();
}

void QLabControl::publishMonitor()
{
    Value payload = Value::object();
    Value list = Value::array();
    for (const auto& cue : activeCues)
        list.push_back(cue);
    payload["cues"] = std::move(list);
    // No selection is sent as an explicit null, so the key is present in each payload and a device
    // can tell that the selection has ended.
    payload["selectedCue"] = selectedCue ? *selectedCue : Value(nullptr);
    payload["status"] = qlabStatus.toStdString();
    ActiveCuePublication::publish(QPointer<QLabControl>(this), _controller.remoteDiscoveryChannel, std::move(payload));
}

// Only one refresh runs at a time; a second call returns at once. Both answers are collected in
// locals and reach the members only after both calls succeeded, so the views never see new cues
// beside an old selection.
QCoro::Task<> QLabControl::refreshActiveCues()
{
    if (isRefreshingActiveCues || !_controller.mounted())
        co_return;
    const QString workspaceID = selectedWorkspaceID();
    if (workspaceID.isEmpty()) {
        // With no workspace there is nothing to wait for. Clearing the last answer keeps the
        // freshness tick from ageing the monitor into a lost one.
        freshness = Freshness::Unknown;
        _lastAnswer.reset();
        // The poll may come here again and again; once this state is shown it is not signalled or
        // published a second time.
        if (activeCues.empty() && qlabStatus == kSelectWorkspaceStatus)
            co_return;
        activeCues.clear();
        selectedCue.reset();
        qlabStatus = kSelectWorkspaceStatus;
        emit monitorChanged();
        publishMonitor();
        co_return;
    }

    const ControllerGuard guard(&_controller);
    isRefreshingActiveCues = true;
    const Value args = arguments({{"workspaceID", workspaceID}});
    std::optional<QString> failure;  // the status text of a failed refresh
    std::vector<Json> cues;
    std::optional<Json> selected;
    try {
        const MethodResult active = co_await guard(_controller.qlabDirectChannel.invokeMethod("getActiveCues", args));
        if (active.isError())
            throw active;
        // Null is a valid answer and means no active cues. Any other value that is not an array
        // fails the whole refresh, while entries inside the array that are not objects are merely
        // left out below.
        if (!active.isSuccess() || !(active.value().is_null() || active.value().is_array()))
            throw UnusableAnswer{};
        if (active.value().is_array())
            for (const auto& entry : active.value())
                if (entry.is_object())
                    cues.push_back(entry);

        const MethodResult sel = co_await guard(_controller.qlabDirectChannel.invokeMethod("getSelectedCue", args));
        if (sel.isError())
            throw sel;
        if (!sel.isSuccess() || !(sel.value().is_null() || sel.value().is_object()))
            throw UnusableAnswer{};
        const Value& s = sel.value();
        // An object with "selected" set to false says that no cue is selected. An object without
        // that key is taken as the selected cue.
        if (s.is_object() && !(s.contains("selected") && s["selected"] == false))
            selected = s;
    } catch (const ControllerGone&) {
        // Ahead of the catch-all below, which would take it for a failed refresh.
        co_return;
    } catch (const MethodResult& error) {
        // The error's own message becomes the status text; a missing or empty one gives way to the
        // general text.
        const std::optional<std::string>& message = error.message();
        failure = message && !message->empty() ? QString::fromStdString(*message) : kMonitorUnavailable;
    } catch (...) {
        failure = kMonitorUnavailable;
    }
    // The catch-all above also ends here, so the guard is tested before the first member is
    // written.
    if (!guard)
        co_return;
    // Cleared before the signal: runWorkspaceTransport waits for that signal and then refreshes,
    // and a flag still set would make its refresh return without asking QLab.
    isRefreshingActiveCues = false;
    emit activeCuesRefreshed();
    // Run from the event loop, so this refresh finishes first. Taking the flag and clearing it in
    // one step makes a push lead to one further refresh and not to an endless chain.
    if (std::exchange(_refreshAgain, false))
        QTimer::singleShot(0, this, [this] { refreshActiveCues(); });
    if (!_controller.mounted())
        co_return;

    if (failure) {
        // Remote devices keep the last state that was published; failures are not sent.
        refreshFailed(*failure);
        co_return;
    }

    _lastAnswer = now();
    _failure.clear();
    // Remembered before the state is overwritten. If the cues are unchanged but the monitor was
    // not fresh, the views still need a signal to drop the age text. Nothing is published then,
    // because the payload carries no freshness.
    const bool wasOld = freshness != Freshness::Fresh;
    freshness = Freshness::Fresh;
    _shownAge.clear();
    const QString status = activeCueStatus(cues.size());
    if (sameEncoding(cues, activeCues) && sameEncoding(selected, selectedCue) && status == qlabStatus) {
        if (wasOld)
            emit monitorChanged();
        co_return;
    }
    activeCues = std::move(cues);
    selectedCue = std::move(selected);
    qlabStatus = status;
    emit monitorChanged();
    publishMonitor();
}

// Checks whether QLab answers and has the chosen workspace open, and sets the monitor's state to
// match. The connection is configured first if that has not been done, as the later calls rely on
// it. Only an open workspace leads on to a refresh.
QCoro::Task<> QLabControl::checkDirectQLabConnection()
{
    const ControllerGuard guard(&_controller);
    try {
        if (!_connectionConfigured) {
            co_await guard(configureQLabConnection());
        }
        MethodResult r = co_await guard(_controller.qlabDirectChannel.invokeMethod("getWorkspaces"));
        if (!_controller.mounted())
            co_return;
        if (!r.isSuccess()) {
            activeCues.clear();
            selectedCue.reset();
            freshness = Freshness::Lost;
            // Forgetting the last answer stops the freshness tick from replacing this more exact
            // status with its own.
            _lastAnswer.reset();
            qlabStatus = QStringLiteral("QLab connection unavailable: ") + errorText(r);
            emit monitorChanged();
            co_return;
        }
        const Value& list = r.value();
        const QString workspaceID = selectedWorkspaceID();
        bool open = false;
        bool anyListed = false;
        if (list.is_array()) {
            anyListed = !list.empty();
            for (const auto& entry : list)
                if (!workspaceID.isEmpty() && entry.is_object() && entry.contains("uniqueID")
                    && configuration::jsonText(entry["uniqueID"]) == workspaceID)
                    open = true;
        }
        if (open) {
            _lastAnswer = now();
            _failure.clear();
            freshness = Freshness::Fresh;
            // Differs from every status with a cue count, so the refresh that follows finds a
            // change and publishes even when the cues are the same as before.
            qlabStatus = QStringLiteral("Connected to QLab.");
            emit monitorChanged();
            co_await refreshActiveCues();
            co_return;
        }
        activeCues.clear();
        selectedCue.reset();
        // QLab answered, but what the monitor would show is not there; with no workspace chosen
        // there is nothing to look at yet.
        freshness = workspaceID.isEmpty() && anyListed ? Freshness::Unknown : Freshness::Lost;
        _lastAnswer.reset();
        // Three cases: a workspace is chosen but not among the open ones, none is chosen and QLab
        // has none open, or none is chosen though some are open.
        if (!workspaceID.isEmpty())
            qlabStatus = QString::fromUtf8(platform::kWords.workspaceNotOpenStatus);
        else if (!anyListed)
            qlabStatus = QStringLiteral("Open QLab to connect.");
        else
            qlabStatus = kSelectWorkspaceStatus;
        emit monitorChanged();
    } catch (const ControllerGone&) {
        // quietly: nobody is left to tell
    }
}

// Reports only through action messages; the monitor and its freshness are left alone. Two calls
// must succeed: the test itself, then the workspace list that gives the count.
QCoro::Task<> QLabControl::testDirectQLabConnection()
{
    const ControllerGuard guard(&_controller);
    try {
        const QString prefix = QStringLiteral("QLab connection test failed: ");
        // With a workspace the shell also joins it and says which rights the passcode gives there.
        Value testArgs = nullptr;
        if (!selectedWorkspaceID().isEmpty())
            testArgs = arguments({{"workspaceID", selectedWorkspaceID()}});
        const MethodResult test
            = co_await guard(_controller.qlabDirectChannel.invokeMethod("testConnection", std::move(testArgs)));
        if (!test.isSuccess()) {
            _controller.showActionMessage(prefix + errorText(test));
            co_return;
        }
        std::optional<QString> version;
        if (test.value().is_object() && test.value().contains("version") && !test.value()["version"].is_null())
            version = configuration::jsonText(test.value()["version"]);
        // Over the network the answer also names the host and the rights granted.
        QString reach;
        if (test.value().is_object() && test.value().contains("host") && test.value()["host"].is_string()) {
            const QString host = QString::fromStdString(test.value()["host"].get<std::string>());
            // An empty host stands for this computer. For host "booth" with rights "view" and
            // "control" the message ends in " • booth • rights: view, control"; an empty rights
            // list is stated as "no rights".
            reach = QStringLiteral(" • ") + (host.isEmpty() ? QStringLiteral("this computer") : host);
            if (test.value().contains("rights") && test.value()["rights"].is_array()) {
                QStringList rights;
                for (const auto& right : test.value()["rights"])
                    if (right.is_string())
                        rights << QString::fromStdString(right.get<std::string>());
                reach += rights.isEmpty() ? QStringLiteral(" • no rights")
                                          : QStringLiteral(" • rights: ") + rights.join(QStringLiteral(", "));
            }
        }
        const MethodResult workspaces = co_await guard(_controller.qlabDirectChannel.invokeMethod("getWorkspaces"));
        if (!workspaces.isSuccess()) {
            _controller.showActionMessage(prefix + errorText(workspaces));
            co_return;
        }
        const std::size_t count = workspaces.value().is_array() ? workspaces.value().size() : 0;
        _controller.showActionMessage(QStringLiteral("Direct QLab connection successful. %1 • %2 open workspace(s)%3.")
                                          .arg(version.value_or(QStringLiteral("QLab 5")))
                                          .arg(count)
                                          .arg(reach));
    } catch (const ControllerGone&) {
        // quietly: nobody is left to tell
    }
}

// Writes the choice to the settings first and then carries it into the show's configuration; if
// the first step fails the second is not tried. The closing message asks for the show file to be
// saved because that is not done here.
QCoro::Task<> QLabControl::saveQLabWorkspace()
{
    const QString workspaceID = selectedWorkspaceID();
    if (workspaceID.isEmpty()) {
        _controller.showActionMessage(QStringLiteral("Select an open QLab workspace first."));
        co_return;
    }
    if (!_controller.settings().setString(settings_keys::kQLabSelectedWorkspaceId, workspaceID)) {
        _controller.showActionMessage(QStringLiteral("Could not save QLab workspace selection: ")
                                      + _controller.settings().lastWriteError());
        co_return;
    }
    const ControllerGuard guard(&_controller);
    std::optional<QString> failure;
    try {
        co_await _controller.documents->_synchroniseNativeWorkspaceConfiguration();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error.");
    }
    // A failure may have been caught after the controller went away, so its text waits in a local
    // until the guard has been tested.
    if (!guard)
        co_return;
    if (failure) {
        _controller.showActionMessage(QStringLiteral("Could not save QLab workspace selection: ") + *failure);
        co_return;
    }
    _controller.showActionMessage(
        QStringLiteral("QLab workspace selection saved to this show. Save the show file to keep it."));
    co_await refreshActiveCues();
}

// The button's own cue number wins; without one the cue mapped to its label is used. The workspace
// is checked before the cue, so with both missing the operator is told about the workspace. The
// result is worded in a local and shown only if the controller is still there.
QCoro::Task<> QLabControl::triggerMainCue(MainCueButton button)
{
    const QString label = button.label.trimmed();
    QString cue = button.cue.trimmed();
    if (cue.isEmpty()) {
        const QString* mapped = _controller.cueMappings().get(label);
        cue = mapped ? mapped->trimmed() : QString();
    }
    const QString workspaceID = selectedWorkspaceID();
    if (workspaceID.isEmpty()) {
        _controller.showActionMessage(kSelectWorkspaceFirst);
        co_return;
    }
    if (cue.isEmpty()) {
        _controller.showActionMessage(label + kDash + QStringLiteral("No QLab cue number configured."));
        co_return;
    }
    // The case of the action does not matter, and a button without one means GO. GO, like any
    // action not matched below, keeps the startCue call prepared next.
    const QString action = button.action.value_or(QStringLiteral("GO")).toUpper();

    std::string method = "startCue";
    Value args = arguments({{"workspaceID", workspaceID}, {"cue", cue}});
    QString success = label + kDash + QStringLiteral("QLab cue ") + cue + QStringLiteral(" started.");
    if (action == QStringLiteral("GO TO")) {
        method = "goToCue";
        success = label + kDash + QStringLiteral("playhead moved to cue ") + cue + QLatin1Char('.');
    } else if (action == QStringLiteral("PAUSE") || action == QStringLiteral("RESUME")
               || action == QStringLiteral("STOP") || action == QStringLiteral("HARD STOP")) {
        method = "cueCommand";
        // Two actions have a different name on the channel: RESUME is sent as "start" and HARD
        // STOP as "hardStop". PAUSE and STOP are only put in lower case.
        const QString command = action == QStringLiteral("RESUME") ? QStringLiteral("start")
            : action == QStringLiteral("HARD STOP")                ? QStringLiteral("hardStop")
                                                                   : action.toLower();
        args["action"] = command.toStdString();
        success = label + kDash + action + QStringLiteral(" sent to cue ") + cue + QLatin1Char('.');
    }

    const ControllerGuard guard(&_controller);
    QString message;
    try {
        const MethodResult r = co_await pressCall(method, std::move(args));
        if (r.isSuccess())
            message = success;
        else if (r.isError())
            message = label + kDash + QStringLiteral("QLab command failed: ") + errorText(r);
        else
            message = label + kDash + QStringLiteral("Command failed: ") + errorText(r);
    } catch (const std::exception& e) {
        message = label + kDash + QStringLiteral("Command failed: ") + QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return;
    _controller.showActionMessage(message);
}

// Starts the cue mapped to a key. Unlike triggerMainCue it has no number of its own to prefer and
// no other action; the key also serves as the label in the messages.
QCoro::Task<> QLabControl::triggerCue(QString mappingKey)
{
    const QString* mapped = _controller.cueMappings().get(mappingKey);
    const QString cue = mapped ? mapped->trimmed() : QString();
    const QString workspaceID = selectedWorkspaceID();
    if (workspaceID.isEmpty()) {
        _controller.showActionMessage(kSelectWorkspaceFirst);
        co_return;
    }
    if (cue.isEmpty()) {
        _controller.showActionMessage(mappingKey + kDash + QStringLiteral("No QLab cue number configured."));
        co_return;
    }
    const ControllerGuard guard(&_controller);
    QString message;
    try {
        Value args = arguments({{"workspaceID", workspaceID}, {"cue", cue}});
        const MethodResult r = co_await pressCall("startCue", std::move(args));
        if (r.isSuccess())
            message = mappingKey + kDash + QStringLiteral("QLab cue ") + cue + QStringLiteral(" started.");
        else if (r.isError())
            message = mappingKey + kDash + errorText(r);
        else
            message = mappingKey + kDash + QStringLiteral("Command failed: ") + errorText(r);
    } catch (const std::exception& e) {
        message = mappingKey + kDash + QStringLiteral("Command failed: ") + QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return;
    _controller.showActionMessage(message);
}

// The mapping key is used only when the button has no cue number. With neither, the button goes
// through triggerMainCue, which still looks for a cue mapped to its label and otherwise reports
// that none is configured.
QCoro::Task<> QLabControl::triggerAnnouncementButton(AnnouncementButton button)
{
    const QString label = button.label.trimmed();
    const QString cue = button.cue.trimmed();
    const QString mappingKey = button.mappingKey.trimmed();
    if (!cue.isEmpty() || mappingKey.isEmpty()) {
        MainCueButton main;
        main.label = label;
        main.cue = cue;
        co_await triggerMainCue(std::move(main));
        co_return;
    }
    co_await triggerCue(mappingKey);
}

// Sends a command to the whole workspace; the action goes to QLab as given, and the label is only
// for the messages. The result is shown before the monitor is refreshed, so the operator does not
// wait for that, and a command that failed causes no refresh.
QCoro::Task<> QLabControl::runWorkspaceTransport(QString action, QString label)
{
    const QString workspaceID = selectedWorkspaceID();
    if (workspaceID.isEmpty()) {
        _controller.showActionMessage(kSelectWorkspaceFirst);
        co_return;
    }
    const ControllerGuard guard(&_controller);
    const QString prefix = QStringLiteral("QLab ") + label;
    bool sent = false;
    QString message;
    try {
        Value args = arguments({{"workspaceID", workspaceID}, {"action", action}});
        const MethodResult r = co_await pressCall("workspaceCommand", std::move(args));
        sent = r.isSuccess();
        message
            = sent ? prefix + QStringLiteral(" command sent.") : prefix + QStringLiteral(" failed: ") + errorText(r);
    } catch (const std::exception& e) {
        message = prefix + QStringLiteral(" failed: ") + QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return;
    _controller.showActionMessage(message);
    if (!sent)
        co_return;
    try {
        // What the command changed shows before this returns, even when a refresh that began
        // before it is still under way.
        if (isRefreshingActiveCues)
            co_await guard(qCoro(this, &QLabControl::activeCuesRefreshed, std::chrono::seconds(3)));
        // The wait above ends after 3 seconds at the latest. If the earlier refresh is still
        // running then, this call returns at once and the monitor changes when that one ends.
        co_await refreshActiveCues();
    } catch (const ControllerGone&) {
        // quietly: nobody is left to tell
    }
}

}  // namespace vantorel::console
