/*
 * Moves a show between its file, the open workspace and the settings store. Opening checks the
 * file on a worker, asks about unsaved changes, then writes the document's values into the
 * settings before the workspace manager adopts it. Saving runs the other way: the settings are
 * copied into the open workspace, its text is fixed on the main thread, and a single writer thread
 * puts it on disk. Coroutines can outlive the objects they use, so awaits go through a guard, and
 * a ControllerGone caught here ends the coroutine without a message. Counters of running writes
 * and opens, with their signals, tell others when the files are at rest.
 */
#include "console/workspace/document_lifecycle.h"

#include "channels/log.h"
#include "console/main/controller_guard.h"
#include "console/main/settings_keys.h"
#include "console/main/vantorel_home_state.h"
#include "console/platform/atomic_file.h"
#include "console/platform/run_on_pool.h"
#include "console/workspace/configuration_bridge.h"
#include "console/workspace/document_support.h"
#include "console/workspace/launch_screen.h"
#include "console/workspace/layout_library.h"
#include "console/workspace/show_layout.h"
#include "console/workspace/workspace_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vantorel::console {

namespace {
using namespace settings_keys;

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// The start of a message about saving the show called `name`.
QString couldNotSave(const QString& name)
{
    // An empty name would leave bare quotes in the message, so it gets the general wording; a show
    // named Gala gives: Could not save "Gala": with the error text to follow.
    return name.isEmpty() ? QStringLiteral("Could not save workspace: ")
                          : QStringLiteral("Could not save ") + quoted(name) + QStringLiteral(": ");
}

// The start of a message about opening the file at `path`, named as the operator picked it.
QString couldNotOpen(const QString& path)
{
    // Only the last path component is shown: /Shows/Gala.vtl gives "Gala.vtl".
    return QStringLiteral("Could not open ") + quoted(QFileInfo(path).fileName()) + QStringLiteral(": ");
}
}  // namespace

// Becomes a QObject child of `home` and keeps plain references to both arguments, so both must
// stay alive as long as this object does.
DocumentLifecycle::DocumentLifecycle(VantorelHomeState& home, LayoutLibrary& layouts)
    : QObject(&home)
    , askUnsavedChanges(askUnsavedChangesQuestion)
    , _controller(home)
    , _layouts(layouts)
{
    // One writer: saves of a file never overlap and land in the order they were made.
    _documentWrites.setMaxThreadCount(1);
}

// Blocks the calling thread until the queue is empty. A coroutine that was waiting for one of
// these writes finds its QPointer null when it resumes, and writeOnWriterThread then answers none.
DocumentLifecycle::~DocumentLifecycle()
{
    // A save still being written finishes before the program goes on (or quits).
    _documentWrites.waitForDone();
}

QWidget* DocumentLifecycle::_buildShowControlLaunchScreen(QWidget* parent)
{
    // The launch screen's buttons can be pressed after this object is gone, so the callbacks hold
    // a QPointer and test it instead of capturing `this`.
    QPointer<DocumentLifecycle> self(this);
    // The callbacks drop the tasks they start. A QCoro task begins at once and runs on without its
    // handle, so nobody is left to catch an exception; the methods called report their errors
    // themselves. The list of recent shows is read once, when the screen is built.
    return buildShowControlLaunchScreen(
        parent,
        [self] {
            if (self)
                self->_createNewShowControl();
        },
        [self] {
            if (self)
                self->_openExistingShowControl();
        },
        RecentShows(_controller.platform.directories.applicationSupport).shows(),
        [self](QString path) {
            if (self)
                self->_openVtlDocument(path);
        });
}

// --- settings helpers ------------------------------------------------------------------------

void DocumentLifecycle::rememberRecentShow(const QString& path)
{
    // A list that could not be written costs the launch screen a shortcut, not the open or save.
    if (const QString error = RecentShows(_controller.platform.directories.applicationSupport).remember(path);
        !error.isEmpty())
        log::debug(QStringLiteral("Could not update the recent shows: ") + error);
}

void DocumentLifecycle::storeSetting(const QString& key, const SettingValue& value)
{
    document_support::storeSetting(_controller.settings(), key, value);
}

void DocumentLifecycle::removeSetting(const QString& key)
{
    document_support::removeSetting(_controller.settings(), key);
}

void DocumentLifecycle::showDocumentMessage(const QString& text) { _controller.showDocumentMessage(text); }

const VtlWorkspace& DocumentLifecycle::document() const { return std::as_const(workspaceManager).workspace(); }

// Held as a local of the opening coroutine, whose frame may live longer than the lifecycle; hence
// the QPointer member.
DocumentLifecycle::OpenInFlight::OpenInFlight(DocumentLifecycle* lifecycle)
    : _lifecycle(lifecycle)
{
    ++lifecycle->_opensInFlight;
}

DocumentLifecycle::OpenInFlight::~OpenInFlight()
{
    // When the lifecycle is gone its counter went with it, and there is nobody to signal.
    if (!_lifecycle)
        return;
    // Counted down before the signal, so a slot that reads opensInFlight() no longer sees this
    // open.
    --_lifecycle->_opensInFlight;
    emit _lifecycle->documentOpenFinished();
}

// Gives callers one form of failure: an error text, whether `write` returned it or threw. They
// must test the optional first, because none means that `this` no longer exists.
QCoro::Task<std::optional<QString>> DocumentLifecycle::writeOnWriterThread(std::function<QString()> write)
{
    // Taken before the await, since `this` cannot be trusted to exist after it.
    QPointer<DocumentLifecycle> self(this);
    // Counted, so a recovery snapshot and quitting wait for it; saves land in the order queued.
    ++_writesInFlight;
    // Lives in the coroutine frame, so it can still be used after this object is destroyed.
    QString error;
    try {
        error = co_await runOnPool<QString>(&_documentWrites, std::move(write));
    } catch (const std::exception& e) {
        // Catching here, not in the caller, also makes sure that the count below goes down when
        // the write throws; otherwise whoever waits for zero would wait forever.
        error = errorText(e);
    }
    // No member may be touched before this test, not even the counter.
    if (!self)
        co_return std::nullopt;
    // Lowered before the signal: with two saves queued, the slot for the first one reads 1 and the
    // slot for the second reads 0.
    --_writesInFlight;
    emit documentWriteFinished();
    co_return error;
}

// --- configuration bridge --------------------------------------------------------------------

QCoro::Task<> DocumentLifecycle::_synchroniseNativeWorkspaceConfiguration()
{
    // Nothing in this coroutine suspends, so all the work is done by the time the call returns; an
    // exception still reaches the caller only through co_await.
    if (!hasOpenDocument())
        throw WorkspaceStateError("No native workspace is currently open.");
    const Json snapshot = settingsSnapshot(_controller.settings());
    // The cache spares parsing the JSON texts that have not changed since the last call.
    Json configuration = WorkspaceConfigurationBridge::configurationFromSettings(snapshot, &_decodedSettings);
    Json assets = Json::object();
    // A path that is unset, empty or points to no regular file counts as having no logo: `assets`
    // stays an empty object and the save goes on.
    if (const auto logo = _controller.settings().getString(kCustomLogoPath);
        logo && !logo->isEmpty() && QFileInfo(*logo).isFile()) {
        QFile file(*logo);
        // A logo that exists but cannot be read stops the operation, so the document is not
        // silently stored without it.
        if (!file.open(QIODevice::ReadOnly))
            throw WorkspaceFileSystemError(file.errorString(), *logo);
        // JSON has no binary type, so the image travels as base64, a third larger: 300 bytes
        // become 400 characters. applyDocumentToSettings reads it back under the same key.
        assets["logoBase64"] = file.readAll().toBase64().toStdString();
    }
    workspaceManager.synchroniseWorkspace(std::move(assets), std::move(configuration));
    co_return;
}

// Takes the document by value because a coroutine's frame keeps a reference parameter only as a
// reference, which could dangle.
QCoro::Task<QString> DocumentLifecycle::applyWorkspaceToSettings(VtlWorkspace workspace)
{
    co_return applyDocumentToSettings(workspace);
}

QString DocumentLifecycle::applyDocumentToSettings(const VtlWorkspace& workspace)
{
    // Opening a large show writes the settings file once, not once per key.
    SettingsTransaction transaction(_controller.settings());
    // Starts from the current settings, so `computed` also holds the keys the document says
    // nothing about; these are written back with the values they already had.
    const Json computed
        = WorkspaceConfigurationBridge::settingsFromWorkspace(workspace, settingsSnapshot(_controller.settings()));
    const QString logoNotice = document_support::applyCarriedLogo(_controller, workspace.assets, "logoBase64",
                                                                  QStringLiteral("workspace_custom_logo.png"));

    const auto& protectedKeys = WorkspaceConfigurationBridge::protectedKeys();
    // Two groups of keys are left as they are in the store: those that describe this Mac and those
    // the layouts treat as secret. A document that carries them has no effect on them.
    for (auto it = computed.begin(); it != computed.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (protectedKeys.contains(key) || ShowLayout::secretKeys().contains(key))
            continue;
        // A value outside the store's five kinds, such as null or a nested object, is passed over
        // and the store keeps what it has for that key.
        if (const auto value = settingValueFromJson(it.value()))
            storeSetting(key, *value);
    }
    // Stored after the loop, so the document's name wins over an older name that the snapshot
    // brought along under this key.
    storeSetting(ShowLayout::kLastOpenedLayoutKey, workspace.name);
    // The active layout name in memory changes only after the commit; a commit that throws leaves
    // it naming the previous show.
    document_support::commitSettings(_controller.settings(), transaction);
    _controller.setActiveLayoutName(workspace.name);
    return logoNotice;
}

// --- opening -----------------------------------------------------------------------------------

QCoro::Task<> DocumentLifecycle::_drainPendingVtlDocuments()
{
    // Fetches one path at a time and finishes that open, question about unsaved changes included,
    // before asking for the next. Two waiting files therefore never ask at the same time.
    const ControllerGuard guard(&_controller);
    try {
        while (true) {
            // A copy in this frame, so the object the call is made on stays alive during the
            // await.
            auto channel = _controller.documentsChannel;
            const auto answer = co_await guard(channel.invokeMethod("getPendingDocument"));
            if (!answer.isSuccess()) {
                // A failed request is only logged and ends the loop; asking again straight away
                // could repeat the failure without end.
                log::debug(QStringLiteral("Could not retrieve an opened VTL file: ")
                           + QString::fromStdString(answer.errorText()));
                co_return;
            }
            // This is the normal end of the loop. The type is tested first because reading a
            // string from another JSON type throws, and only ControllerGone is caught below.
            if (!answer.value().is_string() || answer.value().get<std::string>().empty())
                co_return;
            const QString path = QString::fromStdString(answer.value().get<std::string>());
            co_await guard(_openVtlDocument(path));
        }
    } catch (const ControllerGone&) {
    }
}

QCoro::Task<> DocumentLifecycle::_openExistingShowControl()
{
    const ControllerGuard guard(&_controller);
    try {
        const QStringList extensions{QStringLiteral("vtl")};
        const QString title = QStringLiteral("Open Show Control file");
        // Set before the picker is shown, so that it opens in the folder of the last show.
        _controller.platform.filePicker->startFolder
            = RecentShows(_controller.platform.directories.applicationSupport).lastFolder();
        const auto picked = co_await guard(_controller.platform.filePicker->pickFile(title, extensions));
        // None means the operator cancelled, which needs no message. An empty path is a different
        // case: something was picked but cannot be reached, and that is reported.
        if (!picked)
            co_return;
        if (picked->isEmpty())
            throw std::runtime_error("Could not access the selected file.");
        // Awaited without the guard: the callee reports its own errors, and nothing after it
        // touches a member.
        co_await _openVtlDocument(*picked);
    } catch (const ControllerGone&) {
    } catch (const std::exception& e) {
        guard.report(e, QStringLiteral("Could not open Show Control file: "),
                     QStringLiteral("Could not open show file: "),
                     std::bind_front(&DocumentLifecycle::showDocumentMessage, this));
    }
}

// Checks the file before the question about unsaved changes, so a missing or foreign file never
// makes the operator save or discard anything. `path` is taken by value because it is needed after
// several suspensions.
QCoro::Task<> DocumentLifecycle::_openVtlDocument(QString path)
{
    const ControllerGuard guard(&_controller);
    // Declared outside the try, so the open counts until the coroutine ends on whichever path:
    // success, refusal, error or a vanished controller.
    const OpenInFlight inFlight(this);
    try {
        // Read and parsed on a worker: a large show must not freeze the console meanwhile.
        std::function<bool()> check = [path] {
            if (!QFileInfo(path).isFile())
                throw std::runtime_error("The file could not be found.");
            const Json parsed = readJsonFile(path);
            // `find` is asked only of an object; for an array or plain value the iterator is
            // `end`, and the tests in the next line stop before it is dereferenced.
            const auto format = parsed.is_object() ? parsed.find("format") : parsed.end();
            const bool document = parsed.is_object() && format != parsed.end() && *format == VtlWorkspace::kFormat;
            if (!document && !ShowLayout::isSupportedLayout(parsed))
                throw std::runtime_error("This is not a supported show file.");
            return true;
        };
        // Runs on the global pool and not on the writer thread, so opening a file does not queue
        // behind saves. The check captures only the path, since it may not touch main-thread
        // objects.
        co_await guard(runOnPool<bool>(QThreadPool::globalInstance(), std::move(check)));
        const bool replace = co_await guard(_confirmWorkspaceReplacement());
        if (replace)
            co_await _openNativeWorkspaceDocument(path);
    } catch (const ControllerGone&) {
    } catch (const std::exception& e) {
        guard.report(e, QStringLiteral("Could not open VTL document: "), couldNotOpen(path),
                     std::bind_front(&DocumentLifecycle::showDocumentMessage, this));
    }
}

// Expects its caller to have settled unsaved changes, because it replaces the open document
// without asking. The file is read again here; if it changed or vanished since the check, the
// error is reported and the old document stays open.
QCoro::Task<> DocumentLifecycle::_openNativeWorkspaceDocument(QString path)
{
    const ControllerGuard guard(&_controller);
    try {
        // The file is read, parsed and checked on a worker; this thread only takes the result.
        std::function<VtlWorkspace()> read
            = [service = workspaceManager.fileService, path] { return service.openWorkspace(path); };
        VtlWorkspace opened = co_await guard(runOnPool<VtlWorkspace>(QThreadPool::globalInstance(), std::move(read)));
        // The settings first: a show whose settings could not be stored is not opened.
        const QString logoNotice = applyDocumentToSettings(opened);
        // Moves `opened` away, so the settings had to be applied from it before this line.
        workspaceManager.adoptOpenedWorkspace(std::move(opened), path);
        // Asked after the adoption, because the name comes from the manager's current document.
        const QString name = showName(workspaceManager);
        rememberRecentShow(path);
        _controller.markLayoutActive();
        co_await guard(document_support::reloadConfiguration(_controller));
        // The reload above suspends, and the console may have left the screen meanwhile.
        if (_controller.mounted()) {
            _controller.leaveLaunchScreen();
        }
        co_await guard(document_support::publishToRemote(_controller));
        _controller.showDocumentMessage(QStringLiteral("Opened workspace: ") + name
                                        + (logoNotice.isEmpty() ? QString() : QStringLiteral(" – ") + logoNotice));
    } catch (const ControllerGone&) {
    } catch (const std::exception& e) {
        guard.report(e, QStringLiteral("Could not open native workspace: "), couldNotOpen(path),
                     std::bind_front(&DocumentLifecycle::showDocumentMessage, this));
    }
}

// Answers whether the open document may be replaced. False also covers failures: if the changes
// cannot be determined, asked about or saved, the document stays.
QCoro::Task<bool> DocumentLifecycle::_confirmWorkspaceReplacement()
{
    const ControllerGuard guard(&_controller);
    if (!hasOpenDocument())
        co_return true;
    try {
        // The settings must be copied in before isDirty is read; edits made in the console live in
        // the settings and would otherwise go unnoticed.
        co_await _synchroniseNativeWorkspaceConfiguration();
    } catch (const std::exception& e) {
        guard.report(e, QStringLiteral("Could not synchronise workspace before switching: "),
                     QStringLiteral("Could not check unsaved changes: "),
                     std::bind_front(&DocumentLifecycle::showDocumentMessage, this));
        co_return false;
    }
    // The synchronisation was awaited without the guard, so the controller is tested by hand
    // before it or the manager is used.
    if (!guard)
        co_return false;
    if (!workspaceManager.isDirty)
        co_return true;
    // Without a mounted console there is nowhere to ask, and unsaved changes are not dropped
    // unasked.
    if (!_controller.mounted())
        co_return false;
    try {
        const QString name = showName(workspaceManager);
        const UnsavedChangesChoice choice = co_await guard(askUnsavedChanges(name));
        switch (choice) {
        case UnsavedChangesChoice::Discard:
            // Discarded changes must not be offered again later, so their recovery copy is
            // declared stale.
            emit recoverySnapshotStale();
            co_return true;
        case UnsavedChangesChoice::Save:
            // The answer is the save's own: a failed save, or a cancelled file dialog for a show
            // without a file, also stops the replacement.
            co_return co_await guard(_saveNativeWorkspace());
        case UnsavedChangesChoice::Cancel:
            break;
        }
    } catch (const ControllerGone&) {
    }
    // Reached by Cancel and by a controller that went away during the question.
    co_return false;
}

// --- new show ----------------------------------------------------------------------------------

QCoro::Task<> DocumentLifecycle::_createNewShowControl()
{
    const ControllerGuard guard(&_controller);
    try {
        const bool replace = co_await guard(_confirmWorkspaceReplacement());
        if (!replace)
            co_return;

        // Every key of the new show in one write: a failure leaves the old show's settings whole.
        SettingsTransaction transaction(_controller.settings());
        removeSetting(kQLabSelectedWorkspaceId);
        removeSetting(kCustomLogoPath);
        // The announcement buttons keep their labels, but nothing they fire comes from the old show.
        QSet<QString> announcementKeys;
        // Built-in and current buttons are both collected, so a mapping is found even if its
        // button is no longer in the current lists.
        for (const auto& list : {configuration::builtInShowStopButtons(), configuration::builtInShowDelayButtons(),
                                 _controller.showStopButtons(), _controller.showDelayButtons()})
            for (const auto& b : list)
                if (!b.mappingKey.isEmpty())
                    announcementKeys.insert(b.mappingKey);
        // Filters the cue mappings: with entries A and B, where A belongs to an announcement
        // button, only B is stored again. A text that is missing, unparsable or not an object is
        // left alone.
        if (auto mappings = configuration::parseJson(_controller.settings().getString(kCueMappings));
            mappings && mappings->is_object()) {
            Json kept = Json::object();
            for (auto it = mappings->begin(); it != mappings->end(); ++it)
                if (!announcementKeys.contains(QString::fromStdString(it.key())))
                    kept[it.key()] = it.value();
            storeSetting(kCueMappings, QString::fromStdString(compactJson(kept)));
        }
        // Copies are edited, so the controller's own lists do not change if a later step throws.
        AnnouncementButtonList stops = _controller.showStopButtons();
        AnnouncementButtonList delays = _controller.showDelayButtons();
        for (auto* list : {&stops, &delays})
            for (auto& b : *list)
                b.cue.clear();

        // Picks the first free name by exact comparison. With "show control" and "show control 2"
        // taken, the loop tries n = 2, finds it used, and stops at "show control 3".
        QSet<QString> taken;
        for (const auto& layout : _layouts._readSavedLayouts())
            if (const auto n = layout.find("name"); n != layout.end() && n->is_string())
                taken.insert(QString::fromStdString(n->get<std::string>()));
        QString name = QStringLiteral("show control");
        for (int n = 2; taken.contains(name); ++n)
            name = QStringLiteral("show control %1").arg(n);

        // The button's categoryId, the key in `transport`, the category list and the selected
        // category must all carry the same text, GENERAL, or the button and its transport controls
        // would belong to a category that does not exist.
        Json button = Json::object();
        button["label"] = "BUTTON 1";
        button["cue"] = "";
        button["color"] = "";
        button["categoryId"] = "GENERAL";
        button["action"] = "GO";
        Json transport = Json::object();
        transport["GENERAL"] = Json::array();
        for (const auto& id : configuration::fullTransportSet())
            transport["GENERAL"].push_back(id.toStdString());
        // The store has no kind for nested values, so they are kept as compact JSON text.
        const auto text = [](const Json& v) { return QString::fromStdString(compactJson(v)); };

        storeSetting(kAppDisplayTitle, name);
        storeSetting(QStringLiteral("main_cue_categories"), text(Json::array({"GENERAL"})));
        storeSetting(QStringLiteral("main_cue_selected_category"), QStringLiteral("GENERAL"));
        storeSetting(QStringLiteral("main_cue_buttons"), text(Json::array({button})));
        storeSetting(QStringLiteral("category_transport_controls"), text(transport));
        storeSetting(QStringLiteral("show_stop_buttons"), text(configuration::toJson(stops)));
        storeSetting(QStringLiteral("show_delay_buttons"), text(configuration::toJson(delays)));
        storeSetting(QStringLiteral("operator_tab_qlab"), true);
        storeSetting(QStringLiteral("operator_tab_sound"), true);
        storeSetting(QStringLiteral("operator_tab_announcements"), true);

        // The snapshot has to be taken after the keys above are stored; taken earlier, the new
        // document would carry the old show's buttons and title.
        const VtlWorkspace built
            = WorkspaceConfigurationBridge::workspaceFromSettings(settingsSnapshot(_controller.settings()), name);
        const Json layout = _layouts._captureCurrentLayout(name, false);
        const QString logoNotice = _layouts.applyLayoutToSettings(layout);
        document_support::commitSettings(_controller.settings(), transaction);

        // State in memory and the open document change only once the settings are committed. A
        // failure before this point leaves the old show open.
        _controller.setQLabWorkspaceID(QString());
        _controller.setCustomLogoPath(std::nullopt);
        // The new workspace must exist before the configuration built above can be put into it.
        workspaceManager.newWorkspace(name);
        workspaceManager.updateConfiguration(built.configuration);
        co_await guard(_layouts.finishLoadingLayout(logoNotice));
        if (_controller.mounted()) {
            _controller.leaveLaunchScreen();
            _controller.setDisplayTitle(name);
        }
    } catch (const ControllerGone&) {
    } catch (const std::exception& e) {
        guard.report(e, QStringLiteral("Could not create new Show Control: "),
                     QStringLiteral("Could not create show: "),
                     std::bind_front(&DocumentLifecycle::showDocumentMessage, this));
    }
}

// --- saving ------------------------------------------------------------------------------------

QCoro::Task<bool> DocumentLifecycle::_saveNativeWorkspace()
{
    // The writer thread is this object's: a write still running when it goes answers nothing.
    const ControllerGuard guard(&_controller, this);
    // Declared outside the try because the error message needs it.
    QString name = showName(workspaceManager);
    try {
        if (!hasOpenDocument())
            throw WorkspaceStateError("No native workspace is currently open.");
        // A show that never had a file is handed to Save As, whose answer becomes this one's.
        if (!workspaceManager.currentPath || workspaceManager.currentPath->isEmpty())
            co_return co_await guard(_saveNativeWorkspaceAs());
        co_await guard(_synchroniseNativeWorkspaceConfiguration());
        // A show without a file is called by its title, which may have changed since.
        name = showName(workspaceManager);
        // The text is taken here; writing it and the two syncs run on the writer thread.
        const WorkspaceManager::PreparedSave prepared = workspaceManager.prepareSave();
        // The lambda owns copies of path and text: the show can be edited during the write without
        // changing what lands on disk, and `prepared` remains whole for finishSave.
        std::function<QString()> write
            = [path = prepared.path, text = prepared.text] { return writeWorkspaceText(path, text); };
        const std::optional<QString> error = co_await guard(writeOnWriterThread(std::move(write)));
        // This object is gone, so the coroutine leaves without touching the manager.
        if (!error)
            co_return false;
        // Passes the error text on together with the save it belongs to, since the open document
        // may be a different one by now.
        const bool stillOpen = workspaceManager.finishSave(prepared, *error);
        // Another document opened meanwhile keeps its own recovery copy.
        if (stillOpen)
            emit recoverySnapshotStale();
        _controller.showDocumentMessage(QStringLiteral("Saved ") + quoted(name) + QLatin1Char('.'));
        co_return true;
    } catch (const ControllerGone&) {
    } catch (const std::exception& e) {
        guard.report(e, QStringLiteral("Could not save native workspace: "), couldNotSave(name),
                     std::bind_front(&DocumentLifecycle::showDocumentMessage, this));
    }
    co_return false;
}

// Text and snapshot are both taken before the dialog opens. The file thus holds the show as it was
// when the command was given, and the snapshot serves to tell afterwards whether that show is
// still the open one.
QCoro::Task<bool> DocumentLifecycle::_saveNativeWorkspaceAs()
{
    const ControllerGuard guard(&_controller, this);
    QString name = showName(workspaceManager);
    try {
        if (!hasOpenDocument())
            throw WorkspaceStateError("No native workspace is currently open.");
        co_await guard(_synchroniseNativeWorkspaceConfiguration());
        // A show without a file is called by its title, which may have changed since.
        name = showName(workspaceManager);
        const VtlWorkspace& w = document();
        std::string text = w.toJsonString();
        // Shared ownership keeps this snapshot alive even if the manager moves on to a newer one.
        const std::shared_ptr<const std::string> written = workspaceManager.currentSnapshot();
        const QString suggested = suggestedShowFileName(workspaceManager);
        const QString title = QStringLiteral("Save Show Control file");
        _controller.platform.filePicker->startFolder
            = RecentShows(_controller.platform.directories.applicationSupport).lastFolder();
        const auto chosen = co_await guard(_controller.platform.filePicker->chooseSavePath(title, suggested));
        if (!chosen)
            co_return false;
        if (!chosen->isEmpty()) {
            // Written on the writer thread, after any save still being written there.
            std::function<QString()> write = [path = *chosen, text = std::move(text)] {
                // fromRawData does not copy the bytes; they belong to the lambda's `text`, which
                // outlives this call.
                return writeFileAtomically(path,
                                           QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
            };
            const std::optional<QString> error = co_await guard(writeOnWriterThread(std::move(write)));
            if (!error)
                co_return false;
            // Thrown so that a failed write takes the same reporting path as the other errors,
            // before the path is adopted.
            if (!error->isEmpty())
                throw std::runtime_error(error->toStdString());
        }
        // The dialog is modal but the event loop runs, as it does while the file is written:
        // another document may have been opened meanwhile, and it must not take this file's path
        // as if it were saved there.
        if (!hasOpenDocument() || *workspaceManager.currentSnapshot() != *written)
            throw std::runtime_error("The show changed while it was being saved. Save it again.");
        workspaceManager.adoptSavedPath(*chosen);
        // Follows the adoption, so a path from a failed or refused save does not enter the recent
        // shows.
        rememberRecentShow(*chosen);
        emit recoverySnapshotStale();
        // Named as it is called from now on: by its new file.
        _controller.showDocumentMessage(QStringLiteral("Saved ") + quoted(showName(workspaceManager))
                                        + QLatin1Char('.'));
        co_return true;
    } catch (const ControllerGone&) {
    } catch (const std::exception& e) {
        guard.report(e, QStringLiteral("Could not save native workspace as: "), couldNotSave(name),
                     std::bind_front(&DocumentLifecycle::showDocumentMessage, this));
    }
    co_return false;
}

}  // namespace vantorel::console
