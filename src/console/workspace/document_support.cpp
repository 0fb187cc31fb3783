/*
 * Turns failed settings writes into exceptions, installs a logo carried inside a JSON document,
 * and tells the console that its show was replaced. A caller changes the store first, commits if
 * it opened a transaction, then awaits reloadConfiguration and after it publishToRemote. The two
 * coroutines hold a guard on the controller, and end quietly if it goes away while they wait.
 */
#include "console/workspace/document_support.h"

#include "console/main/controller_guard.h"
#include "console/main/settings_keys.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/platform/atomic_file.h"
#include "console/workspace/show_limits.h"
#include "console/workspace/workspace_file_service.h"

#include <stdexcept>

namespace vantorel::console::document_support {

void storeSetting(SettingsStore& store, const QString& key, const SettingValue& value)
{
    if (!store.setValue(key, value))
        throw std::runtime_error(QStringLiteral("Could not store the setting %1.").arg(key).toStdString());
}

// A refused removal counts as a failure only if the key is still there, so removing a key that was
// never set passes.
void removeSetting(SettingsStore& store, const QString& key)
{
    if (!store.remove(key) && store.contains(key))
        throw std::runtime_error(QStringLiteral("Could not remove the setting %1.").arg(key).toStdString());
}

void commitSettings(SettingsStore& store, SettingsTransaction& transaction)
{
    if (!transaction.commit())
        throw std::runtime_error(
            QStringLiteral("Could not store the settings: %1").arg(store.lastWriteError()).toStdString());
}

QString applyCarriedLogo(VantorelHomeState& home, const Json& container, const char* key, const QString& fileName)
{
    using settings_keys::kCustomLogoPath;
    const auto logo = container.find(key);
    if (logo == container.end() || !logo->is_string() || logo->get_ref<const std::string&>().empty()) {
        removeSetting(home.settings(), kCustomLogoPath);
        return {};
    }
    // The reason loses its full stop so that the ending can be joined on: "Too big." becomes "Too
    // big; the previous logo was kept."
    QString problem;
    const std::optional<QByteArray> bytes = ShowLimits::decodeLogo(logo->get_ref<const std::string&>(), &problem);
    if (!bytes) {
        if (problem.endsWith(QLatin1Char('.')))
            problem.chop(1);
        return problem + QStringLiteral("; the previous logo was kept.");
    }
    const QString path = home.platform.directories.applicationSupport + QLatin1Char('/') + fileName;
    // The file is written before the setting names it, so a failed write throws with the setting
    // still unchanged.
    const QString error = writeFileAtomically(path, *bytes);
    if (!error.isEmpty())
        throw WorkspaceFileSystemError(error, path);
    storeSetting(home.settings(), kCustomLogoPath, path);
    return {};
}

// The loads run one after another, and open screens are told only after the last, so they do not
// start again from half-loaded settings.
QCoro::Task<> reloadConfiguration(VantorelHomeState& home)
{
    const ControllerGuard guard(&home);
    try {
        co_await guard(home.loadCueMappings());
        co_await guard(home.loadCustomisationSettings());
        co_await guard(home.mixer->loadMixerSettings());
        co_await guard(home.loadQLabSettings());
        showChanged(home);
    } catch (const ControllerGone&) {
    }
}

void showChanged(VantorelHomeState& home) { emit home.showReloaded(); }

QCoro::Task<> publishToRemote(VantorelHomeState& home)
{
    const ControllerGuard guard(&home);
    try {
        co_await guard(home.layoutContentChanged.emitAndWait());
        // This last wait needs no guard, since nothing after it touches the controller.
        co_await home.showNameChanged.emitAndWait();
    } catch (const ControllerGone&) {
    }
}

}  // namespace vantorel::console::document_support
