#include "console/workspace/document_lifecycle.h"

#include "channels/log.h"
#include "console/admin/admin_access.h"
#include "console/admin/admin_screen.h"
#include "console/main/settings_keys.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/platform/atomic_file.h"
#include "console/platform/run_on_pool.h"
#include "console/workspace/configuration_bridge.h"
#include "console/workspace/launch_screen.h"
#include "console/workspace/show_layout.h"
#include "console/workspace/show_limits.h"
#include "console/workspace/workspace_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vantorel::console {

namespace {

using namespace settings_keys;

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Runs `job` on a worker thread and answers its error text (empty when it succeeded).
QCoro::Task<QString> runInBackground(std::function<void()> job)
{
    std::function<bool()> run = [job = std::move(job)] {
        job();
        return true;
    };
    QString error;
    try {
        co_await runOnPool<bool>(QThreadPool::globalInstance(), std::move(run));
    } catch (const std::exception& e) {
        error = errorText(e);
        if (error.isEmpty())
            error = QStringLiteral("unknown error");
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    co_return error;
}

}  // namespace

DocumentLifecycle::DocumentLifecycle(VantorelHomeState& home)
    : QObject(&home)
    , recoveryService(home.platform.directories.applicationSupport)
    , askUnsavedChanges(askUnsavedChangesQuestion)
    , askRecovery(askRecoveryQuestion)
    , _home(home)
{
    // One writer: saves of a file never overlap and land in the order they were made.
    _documentWrites.setMaxThreadCount(1);
}

DocumentLifecycle::~DocumentLifecycle()
{
    // A save still being written finishes before the program goes on (or quits).
    _documentWrites.waitForDone();
}

QWidget* DocumentLifecycle::_buildShowControlLaunchScreen(QWidget* parent)
{
    QPointer<DocumentLifecycle> self(this);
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
        RecentShows(_home.platform.directories.applicationSupport).shows(),
        [self](QString path) {
            if (self)
                self->_openVtlDocument(path);
        });
}

QString DocumentLifecycle::startupNotice() const
{
    QStringList notices;
    if (const QString settings = _home.settings().startupNotice(); !settings.isEmpty())
        notices << settings;
    if (!_recoverySetAside.isEmpty())
        notices << _recoverySetAside;
    return notices.join(QLatin1Char(' '));
}

// --- settings helpers ------------------------------------------------------------------------

void DocumentLifecycle::rememberRecentShow(const QString& path)
{
    // A list that could not be written costs the launch screen a shortcut, not the open or save.
    if (const QString error = RecentShows(_home.platform.directories.applicationSupport).remember(path);
        !error.isEmpty())
        log::debug(QStringLiteral("Could not update the recent shows: ") + error);
}

void DocumentLifecycle::storeSetting(const QString& key, const SettingValue& value)
{
    if (!_home.settings().setValue(key, value))
        throw std::runtime_error(QStringLiteral("Could not store the setting %1.").arg(key).toStdString());
}

void DocumentLifecycle::removeSetting(const QString& key)
{
    if (!_home.settings().remove(key) && _home.settings().contains(key))
        throw std::runtime_error(QStringLiteral("Could not remove the setting %1.").arg(key).toStdString());
}

void DocumentLifecycle::commitSettings(SettingsTransaction& transaction)
{
    if (!transaction.commit())
        throw std::runtime_error(
            QStringLiteral("Could not store the settings: %1").arg(_home.settings().lastWriteError()).toStdString());
}

QString DocumentLifecycle::applyCarriedLogo(const Json& container, const char* key, const QString& fileName)
{
    const auto logo = container.find(key);
    if (logo == container.end() || !logo->is_string() || logo->get_ref<const std::string&>().empty()) {
        removeSetting(kCustomLogoPath);
        return {};
    }
    QString problem;
    const std::optional<QByteArray> bytes = ShowLimits::decodeLogo(logo->get_ref<const std::string&>(), &problem);
    if (!bytes) {
        if (problem.endsWith(QLatin1Char('.')))
            problem.chop(1);
        return problem + QStringLiteral("; the previous logo was kept.");
    }
    const QString path = _home.platform.directories.applicationSupport + QLatin1Char('/') + fileName;
    const QString error = writeFileAtomically(path, *bytes);
    if (!error.isEmpty())
        throw WorkspaceFileSystemError(error, path);
    storeSetting(kCustomLogoPath, path);
    return {};
}

const VtlWorkspace& DocumentLifecycle::document() const { return std::as_const(workspaceManager).workspace(); }

DocumentLifecycle::OpenInFlight::OpenInFlight(DocumentLifecycle* lifecycle)
    : _lifecycle(lifecycle)
{
    ++lifecycle->_opensInFlight;
}

DocumentLifecycle::OpenInFlight::~OpenInFlight()
{
    if (!_lifecycle)
        return;
    --_lifecycle->_opensInFlight;
    emit _lifecycle->documentOpenFinished();
}

QCoro::Task<std::optional<QString>> DocumentLifecycle::writeOnWriterThread(std::function<QString()> write)
{
    QPointer<DocumentLifecycle> self(this);
    // Counted, so a recovery snapshot and quitting wait for it; saves land in the order queued.
    ++_writesInFlight;
    QString error;
    try {
        error = co_await runOnPool<QString>(&_documentWrites, std::move(write));
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    if (!self)
        co_return std::nullopt;
    --_writesInFlight;
    emit documentWriteFinished();
    co_return error;
}

void DocumentLifecycle::setActiveLayoutName(const QString& name)
{
    _home.setActiveLayoutName(name);
    storeSetting(ShowLayout::kLastOpenedLayoutKey, name);
}

void DocumentLifecycle::clearRecoverySnapshotQuietly()
{
    ++_recoveryClears;
    try {
        recoveryService.clearRecoverySnapshot();
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Could not delete the workspace recovery snapshot: ") + errorText(e));
    }
}

QCoro::Task<> DocumentLifecycle::reloadConfiguration()
{
    QPointer<VantorelHomeState> guard(&_home);
    co_await _home.loadCueMappings();
    if (!guard)
        co_return;
    co_await _home.loadCustomisationSettings();
    if (!guard)
        co_return;
    co_await _home.mixer->loadMixerSettings();
    if (!guard)
        co_return;
    co_await _home.loadQLabSettings();
    if (!guard)
        co_return;
    showChanged();
}

void DocumentLifecycle::showChanged()
{
    if (_home.admin)
        if (AdminScreen* screen = _home.admin->adminScreen())
            screen->reloadFromController();
}

QCoro::Task<> DocumentLifecycle::publishToRemote()
{
    QPointer<VantorelHomeState> guard(&_home);
    co_await _home.layoutContentChanged.emitAndWait();
    if (!guard)
        co_return;
    co_await _home.showNameChanged.emitAndWait();
}

// --- configuration bridge --------------------------------------------------------------------

QCoro::Task<> DocumentLifecycle::_synchroniseNativeWorkspaceConfiguration()
{
    if (!hasOpenDocument())
        throw WorkspaceStateError("No native workspace is currently open.");
    const Json snapshot = settingsSnapshot(_home.settings());
    Json configuration = WorkspaceConfigurationBridge::configurationFromSettings(snapshot, &_decodedSettings);
    Json assets = Json::object();
    if (const auto logo = _home.settings().getString(kCustomLogoPath);
        logo && !logo->isEmpty() && QFileInfo(*logo).isFile()) {
        QFile file(*logo);
        if (!file.open(QIODevice::ReadOnly))
            throw WorkspaceFileSystemError(file.errorString(), *logo);
        assets["logoBase64"] = file.readAll().toBase64().toStdString();
    }
    workspaceManager.synchroniseWorkspace(std::move(assets), std::move(configuration));
    co_return;
}

QCoro::Task<QString> DocumentLifecycle::applyWorkspaceToSettings(VtlWorkspace workspace)
{
    co_return applyDocumentToSettings(workspace);
}

QString DocumentLifecycle::applyDocumentToSettings(const VtlWorkspace& workspace)
{
    // Opening a large show writes the settings file once, not once per key.
    SettingsTransaction transaction(_home.settings());
    const Json computed
        = WorkspaceConfigurationBridge::settingsFromWorkspace(workspace, settingsSnapshot(_home.settings()));
    const QString logoNotice
        = applyCarriedLogo(workspace.assets, "logoBase64", QStringLiteral("workspace_custom_logo.png"));

    const auto& protectedKeys = WorkspaceConfigurationBridge::protectedKeys();
    for (auto it = computed.begin(); it != computed.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (protectedKeys.contains(key) || ShowLayout::secretKeys().contains(key))
            continue;
        if (const auto value = settingValueFromJson(it.value()))
            storeSetting(key, *value);
    }
    storeSetting(ShowLayout::kLastOpenedLayoutKey, workspace.name);
    commitSettings(transaction);
    _home.setActiveLayoutName(workspace.name);
    return logoNotice;
}

// --- opening -----------------------------------------------------------------------------------

QCoro::Task<> DocumentLifecycle::_drainPendingVtlDocuments()
{
    QPointer<VantorelHomeState> guard(&_home);
    while (true) {
        auto channel = _home.documentsChannel;
        const auto answer = co_await channel.invokeMethod("getPendingDocument");
        if (!guard)
            co_return;
        if (!answer.isSuccess()) {
            log::debug(QStringLiteral("Could not retrieve an opened VTL file: ")
                       + QString::fromStdString(answer.errorText()));
            co_return;
        }
        if (!answer.value().is_string() || answer.value().get<std::string>().empty())
            co_return;
        const QString path = QString::fromStdString(answer.value().get<std::string>());
        co_await _openVtlDocument(path);
        if (!guard)
            co_return;
    }
}

QCoro::Task<> DocumentLifecycle::_openExistingShowControl()
{
    QPointer<VantorelHomeState> guard(&_home);
    try {
        const QStringList extensions{QStringLiteral("vtl")};
        const QString title = QStringLiteral("Open Show Control file");
        _home.platform.filePicker->startFolder
            = RecentShows(_home.platform.directories.applicationSupport).lastFolder();
        const auto picked = co_await _home.platform.filePicker->pickFile(title, extensions);
        if (!guard || !picked)
            co_return;
        if (picked->isEmpty())
            throw std::runtime_error("Could not access the selected file.");
        co_await _openVtlDocument(*picked);
    } catch (const std::exception& e) {
        if (!guard)
            co_return;
        log::debug(QStringLiteral("Could not open Show Control file: ") + errorText(e));
        _home.showDocumentMessage(QStringLiteral("Could not open show file: ") + errorText(e));
    }
}

QCoro::Task<> DocumentLifecycle::_openVtlDocument(QString path)
{
    QPointer<VantorelHomeState> guard(&_home);
    const OpenInFlight inFlight(this);
    try {
        // Read and parsed on a worker: a large show must not freeze the console meanwhile.
        std::function<bool()> check = [path] {
            if (!QFileInfo(path).isFile())
                throw std::runtime_error("The selected show control file could not be found.");
            const Json parsed = readJsonFile(path);
            const auto format = parsed.is_object() ? parsed.find("format") : parsed.end();
            const bool document = parsed.is_object() && format != parsed.end() && *format == VtlWorkspace::kFormat;
            if (!document && !ShowLayout::isSupportedLayout(parsed))
                throw std::runtime_error("This is not a supported Show Control file.");
            return true;
        };
        co_await runOnPool<bool>(QThreadPool::globalInstance(), std::move(check));
        if (!guard)
            co_return;
        const bool replace = co_await _confirmWorkspaceReplacement();
        if (!guard)
            co_return;
        if (replace)
            co_await _openNativeWorkspaceDocument(path);
    } catch (const std::exception& e) {
        if (!guard)
            co_return;
        log::debug(QStringLiteral("Could not open VTL document: ") + errorText(e));
        _home.showDocumentMessage(QStringLiteral("Could not open show file: ") + errorText(e));
    }
}

QCoro::Task<> DocumentLifecycle::_openNativeWorkspaceDocument(QString path)
{
    QPointer<VantorelHomeState> guard(&_home);
    try {
        // The file is read, parsed and checked on a worker; this thread only takes the result.
        std::function<VtlWorkspace()> read
            = [service = workspaceManager.fileService, path] { return service.openWorkspace(path); };
        VtlWorkspace opened = co_await runOnPool<VtlWorkspace>(QThreadPool::globalInstance(), std::move(read));
        if (!guard)
            co_return;
        // The settings first: a show whose settings could not be stored is not opened.
        const QString logoNotice = applyDocumentToSettings(opened);
        const QString name = workspaceManager.adoptOpenedWorkspace(std::move(opened), path).name;
        rememberRecentShow(path);
        _home.markLayoutActive();
        co_await reloadConfiguration();
        if (!guard)
            co_return;
        if (_home.mounted()) {
            _home.leaveLaunchScreen();
        }
        co_await publishToRemote();
        if (!guard)
            co_return;
        _home.showDocumentMessage(QStringLiteral("Opened workspace: ") + name
                                  + (logoNotice.isEmpty() ? QString() : QStringLiteral(" – ") + logoNotice));
    } catch (const std::exception& e) {
        if (!guard)
            co_return;
        log::debug(QStringLiteral("Could not open native workspace: ") + errorText(e));
        _home.showDocumentMessage(QStringLiteral("Could not open workspace: ") + errorText(e));
    }
}

QCoro::Task<bool> DocumentLifecycle::_confirmWorkspaceReplacement()
{
    QPointer<VantorelHomeState> guard(&_home);
    if (!hasOpenDocument())
        co_return true;
    try {
        co_await _synchroniseNativeWorkspaceConfiguration();
    } catch (const std::exception& e) {
        if (!guard)
            co_return false;
        log::debug(QStringLiteral("Could not synchronise workspace before switching: ") + errorText(e));
        _home.showDocumentMessage(QStringLiteral("Could not check unsaved changes: ") + errorText(e));
        co_return false;
    }
    if (!guard)
        co_return false;
    if (!workspaceManager.isDirty)
        co_return true;
    if (!_home.mounted())
        co_return false;
    const QString name = showName(workspaceManager);
    const UnsavedChangesChoice choice = co_await askUnsavedChanges(name);
    if (!guard)
        co_return false;
    switch (choice) {
    case UnsavedChangesChoice::Discard:
        clearRecoverySnapshotQuietly();
        co_return true;
    case UnsavedChangesChoice::Save: {
        const bool saved = co_await _saveNativeWorkspace();
        co_return guard&& saved;
    }
    case UnsavedChangesChoice::Cancel:
        break;
    }
    co_return false;
}

// --- new show ----------------------------------------------------------------------------------

QCoro::Task<> DocumentLifecycle::_createNewShowControl()
{
    QPointer<VantorelHomeState> guard(&_home);
    try {
        const bool replace = co_await _confirmWorkspaceReplacement();
        if (!guard || !replace)
            co_return;

        // Every key of the new show in one write: a failure leaves the old show's settings whole.
        SettingsTransaction transaction(_home.settings());
        removeSetting(kQLabSelectedWorkspaceId);
        removeSetting(kCustomLogoPath);
        // The announcement buttons keep their labels, but nothing they fire comes from the old show.
        QSet<QString> announcementKeys;
        for (const auto& list : {configuration::builtInShowStopButtons(), configuration::builtInShowDelayButtons(),
                                 _home.showStopButtons(), _home.showDelayButtons()})
            for (const auto& b : list)
                if (!b.mappingKey.isEmpty())
                    announcementKeys.insert(b.mappingKey);
        if (auto mappings = configuration::parseJson(_home.settings().getString(kCueMappings));
            mappings && mappings->is_object()) {
            Json kept = Json::object();
            for (auto it = mappings->begin(); it != mappings->end(); ++it)
                if (!announcementKeys.contains(QString::fromStdString(it.key())))
                    kept[it.key()] = it.value();
            storeSetting(kCueMappings, QString::fromStdString(compactJson(kept)));
        }
        AnnouncementButtonList stops = _home.showStopButtons();
        AnnouncementButtonList delays = _home.showDelayButtons();
        for (auto* list : {&stops, &delays})
            for (auto& b : *list)
                b.cue.clear();

        QSet<QString> taken;
        for (const auto& layout : _readSavedLayouts())
            if (const auto n = layout.find("name"); n != layout.end() && n->is_string())
                taken.insert(QString::fromStdString(n->get<std::string>()));
        QString name = QStringLiteral("show control");
        for (int n = 2; taken.contains(name); ++n)
            name = QStringLiteral("show control %1").arg(n);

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

        const VtlWorkspace built
            = WorkspaceConfigurationBridge::workspaceFromSettings(settingsSnapshot(_home.settings()), name);
        const Json layout = _captureCurrentLayout(name, false);
        const QString logoNotice = applyLayoutToSettings(layout);
        commitSettings(transaction);

        _home.setQLabWorkspaceID(QString());
        _home.setCustomLogoPath(std::nullopt);
        workspaceManager.newWorkspace(name);
        workspaceManager.updateConfiguration(built.configuration);
        co_await finishLoadingLayout(logoNotice);
        if (!guard)
            co_return;
        if (_home.mounted()) {
            _home.leaveLaunchScreen();
            _home.setDisplayTitle(name);
        }
    } catch (const std::exception& e) {
        if (!guard)
            co_return;
        log::debug(QStringLiteral("Could not create new Show Control: ") + errorText(e));
        _home.showDocumentMessage(QStringLiteral("Could not create show: ") + errorText(e));
    }
}

// --- saving ------------------------------------------------------------------------------------

QCoro::Task<bool> DocumentLifecycle::_saveNativeWorkspace()
{
    QPointer<VantorelHomeState> guard(&_home);
    QPointer<DocumentLifecycle> self(this);
    try {
        if (!hasOpenDocument())
            throw WorkspaceStateError("No native workspace is currently open.");
        if (!workspaceManager.currentPath || workspaceManager.currentPath->isEmpty()) {
            const bool saved = co_await _saveNativeWorkspaceAs();
            co_return guard&& saved;
        }
        co_await _synchroniseNativeWorkspaceConfiguration();
        if (!guard)
            co_return false;
        // The text is taken here; writing it and the two syncs run on the writer thread.
        const WorkspaceManager::PreparedSave prepared = workspaceManager.prepareSave();
        std::function<QString()> write
            = [path = prepared.path, text = prepared.text] { return writeWorkspaceText(path, text); };
        const std::optional<QString> error = co_await writeOnWriterThread(std::move(write));
        if (!guard || !self || !error)
            co_return false;
        const bool stillOpen = workspaceManager.finishSave(prepared, *error);
        // Another document opened meanwhile keeps its own recovery copy.
        if (stillOpen)
            clearRecoverySnapshotQuietly();
        _home.showDocumentMessage(QStringLiteral("Workspace saved."));
        co_return true;
    } catch (const std::exception& e) {
        if (!guard)
            co_return false;
        log::debug(QStringLiteral("Could not save native workspace: ") + errorText(e));
        _home.showDocumentMessage(QStringLiteral("Could not save workspace: ") + errorText(e));
    }
    co_return false;
}

QCoro::Task<bool> DocumentLifecycle::_saveNativeWorkspaceAs()
{
    QPointer<VantorelHomeState> guard(&_home);
    QPointer<DocumentLifecycle> self(this);
    try {
        if (!hasOpenDocument())
            throw WorkspaceStateError("No native workspace is currently open.");
        co_await _synchroniseNativeWorkspaceConfiguration();
        if (!guard)
            co_return false;
        const VtlWorkspace& w = document();
        std::string text = w.toJsonString();
        const std::shared_ptr<const std::string> written = workspaceManager.currentSnapshot();
        const QString suggested = suggestedShowFileName(workspaceManager);
        const QString title = QStringLiteral("Save Show Control file");
        _home.platform.filePicker->startFolder
            = RecentShows(_home.platform.directories.applicationSupport).lastFolder();
        const auto chosen = co_await _home.platform.filePicker->chooseSavePath(title, suggested);
        if (!guard || !self || !chosen)
            co_return false;
        if (!chosen->isEmpty()) {
            // Written on the writer thread, after any save still being written there.
            std::function<QString()> write = [path = *chosen, text = std::move(text)] {
                return writeFileAtomically(path,
                                           QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
            };
            const std::optional<QString> error = co_await writeOnWriterThread(std::move(write));
            if (!guard || !self || !error)
                co_return false;
            if (!error->isEmpty())
                throw std::runtime_error(error->toStdString());
        }
        // The dialog is modal but the event loop runs, as it does while the file is written:
        // another document may have been opened meanwhile, and it must not take this file's path
        // as if it were saved there.
        if (!hasOpenDocument() || *workspaceManager.currentSnapshot() != *written)
            throw std::runtime_error("The show changed while it was being saved. Save it again.");
        workspaceManager.adoptSavedPath(*chosen);
        rememberRecentShow(*chosen);
        clearRecoverySnapshotQuietly();
        _home.showDocumentMessage(QStringLiteral("Workspace saved successfully."));
        co_return true;
    } catch (const std::exception& e) {
        if (!guard)
            co_return false;
        log::debug(QStringLiteral("Could not save native workspace as: ") + errorText(e));
        _home.showDocumentMessage(QStringLiteral("Could not save workspace: ") + errorText(e));
    }
    co_return false;
}

// --- recovery ----------------------------------------------------------------------------------

QCoro::Task<> DocumentLifecycle::_saveWorkspaceRecoverySnapshot()
{
    QPointer<VantorelHomeState> guard(&_home);
    QPointer<DocumentLifecycle> self(this);
    if (!hasOpenDocument())
        co_return;
    if (recoverySnapshotInProgress) {
        // No second write; but whoever asks (the quit path above all) returns only once the
        // running one is on disk.
        co_await qCoro(this, &DocumentLifecycle::recoverySnapshotFinished, std::chrono::minutes(1));
        co_return;
    }
    recoverySnapshotInProgress = true;
    try {
        // A save being written decides what the snapshot must hold: clean once it is on disk,
        // still dirty if it failed.
        while (_writesInFlight > 0) {
            co_await qCoro(this, &DocumentLifecycle::documentWriteFinished, std::chrono::minutes(1));
            if (!guard || !self)
                co_return;
        }
        co_await _synchroniseNativeWorkspaceConfiguration();
        if (!guard || !self)
            co_return;
        if (!workspaceManager.isDirty) {
            clearRecoverySnapshotQuietly();
        } else {
            const quint64 clearsBefore = _recoveryClears;
            // The worker gets its own copies; a temporary inside the co_await expression would be
            // destroyed twice by g++ 12.
            std::function<void()> write
                = [service = recoveryService, copy = document()] { service.saveRecoverySnapshot(copy); };
            const QString error = co_await runInBackground(std::move(write));
            if (!guard || !self)
                co_return;
            if (!error.isEmpty())
                throw std::runtime_error(error.toStdString());
            if (_recoveryClears != clearsBefore) {
                // Saved or discarded while the snapshot was being written: it is stale already.
                clearRecoverySnapshotQuietly();
            } else {
                log::debug(QStringLiteral("Workspace recovery snapshot saved."));
            }
        }
    } catch (const std::exception& e) {
        if (guard)
            log::debug(QStringLiteral("Could not save workspace recovery snapshot: ") + errorText(e));
    }
    if (!self)
        co_return;
    recoverySnapshotInProgress = false;
    emit recoverySnapshotFinished();
}

QCoro::Task<> DocumentLifecycle::_offerWorkspaceRecovery()
{
    QPointer<VantorelHomeState> guard(&_home);
    QPointer<DocumentLifecycle> self(this);
    if (!_home.mounted())
        co_return;
    try {
        // A show handed over at start may still be being read: it decides whether to offer.
        if (_opensInFlight > 0) {
            while (_opensInFlight > 0) {
                co_await qCoro(this, &DocumentLifecycle::documentOpenFinished, std::chrono::minutes(1));
                if (!guard || !self)
                    co_return;
            }
            if (hasOpenDocument())
                co_return;
        }
        const std::optional<VtlWorkspace> document = recoveryService.loadRecoverySnapshot(&_recoverySetAside);
        if (!_recoverySetAside.isEmpty())
            _home.showDocumentMessage(_recoverySetAside);
        if (!document)
            co_return;
        const RecoveryChoice choice = co_await askRecovery(document->name);
        if (!guard)
            co_return;
        switch (choice) {
        case RecoveryChoice::Discard:
            recoveryService.clearRecoverySnapshot();
            ++_recoveryClears;
            break;
        case RecoveryChoice::Later:
            break;
        case RecoveryChoice::Recover:
            workspaceManager.restoreRecoveredWorkspace(*document);
            co_await _applyRecoveredWorkspace(*document);
            if (!guard)
                co_return;
            _home.showDocumentMessage(
                QStringLiteral("Recovered ") + quoted(document->name)
                + QStringLiteral(". Save As to keep your changes.")
                + (_recoveredLogoNotice.isEmpty() ? QString() : QLatin1Char(' ') + _recoveredLogoNotice));
            break;
        }
    } catch (const std::exception& e) {
        if (guard)
            log::debug(QStringLiteral("Could not recover previous workspace: ") + errorText(e));
    }
}

QCoro::Task<> DocumentLifecycle::_applyRecoveredWorkspace(VtlWorkspace workspace)
{
    QPointer<VantorelHomeState> guard(&_home);
    _recoveredLogoNotice = co_await applyWorkspaceToSettings(workspace);
    if (!guard)
        co_return;
    // The new logo's path, none when the document has none, the old one when its logo was refused.
    _home.setCustomLogoPath(_home.settings().getString(kCustomLogoPath));
    _home.markLayoutActive();
    co_await reloadConfiguration();
    if (!guard)
        co_return;
    if (_home.mounted()) {
        _home.leaveLaunchScreen();
    }
    co_await publishToRemote();
}

}  // namespace vantorel::console
