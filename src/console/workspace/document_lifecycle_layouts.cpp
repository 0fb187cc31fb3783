// The controller's show-layout operations: named copies of the whole settings store.
#include "console/workspace/document_lifecycle.h"

#include "channels/log.h"
#include "console/main/settings_keys.h"
#include "console/main/vantorel_home_state.h"
#include "console/workspace/configuration_bridge.h"
#include "console/workspace/show_layout.h"
#include "console/workspace/show_limits.h"
#include "console/workspace/workspace_file_service.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

namespace vantorel::console {

namespace {
using namespace settings_keys;

// Gives the layout's name as text, or an empty string when the value is no object or its name is
// missing or null. A name that is not text counts by its compact JSON, so a name of 12 reads "12".
// applyLayoutToSettings takes the empty string to mean there is no name to record.
QString nameOf(const Json& layout)
{
    const auto n = layout.is_object() ? layout.find("name") : layout.end();
    if (n == layout.end() || n->is_null())
        return {};
    return QString::fromStdString(n->is_string() ? n->get<std::string>() : compactJson(*n));
}

// A layout's array value as a list of text, whatever its elements.
QStringList textList(const Json& array)
{
    QStringList list;
    for (const auto& e : array)
        list << QString::fromStdString(e.is_string() ? e.get<std::string>() : compactJson(e));
    return list;
}
}  // namespace

// The saved layouts live together as one JSON text under a single setting. What comes back is a
// parsed copy, so an edit to it has no effect until _writeSavedLayouts stores the whole list
// again.
Json DocumentLifecycle::_readSavedLayouts() const
{
    return ShowLayout::parseSavedLayouts(_home.settings().getString(ShowLayout::kSavedLayoutsKey));
}

void DocumentLifecycle::_writeSavedLayouts(const Json& list)
{
    storeSetting(ShowLayout::kSavedLayoutsKey, QString::fromStdString(compactJson(list)));
}

// The logo stays empty when it was not asked for, no path is set, or the path is not a regular
// file. A logo file that exists but cannot be opened throws instead, so a layout is not saved as
// if the show had no logo.
Json DocumentLifecycle::_captureCurrentLayout(const QString& name, bool includeCustomLogo) const
{
    QByteArray logo;
    if (includeCustomLogo && _home.customLogoPath() && !_home.customLogoPath()->isEmpty()
        && QFileInfo(*_home.customLogoPath()).isFile()) {
        QFile file(*_home.customLogoPath());
        if (!file.open(QIODevice::ReadOnly))
            throw WorkspaceFileSystemError(file.errorString(), *_home.customLogoPath());
        logo = file.readAll();
    }
    return ShowLayout::capture(name, settingsSnapshot(_home.settings()), logo);
}

// The settings are replaced first, without suspending, and only then does the console reload from
// them. A layout refused in the first step throws before any reload starts.
QCoro::Task<> DocumentLifecycle::loadShowLayout(Json layout)
{
    const QString logoNotice = applyLayoutToSettings(layout);
    co_await finishLoadingLayout(logoNotice);
}

QString DocumentLifecycle::applyLayoutToSettings(const Json& layout)
{
    const QString name = nameOf(layout);
    const auto preferences = layout.is_object() ? layout.find("preferences") : layout.end();
    // Refused before anything is applied: a layout too big for any real show changes nothing.
    // Its name is taken all the same.
    try {
        if (preferences == layout.end() || !preferences->is_object())
            throw std::runtime_error("The layout's preferences are missing or invalid.");
        ShowLimits::checkSettings(*preferences);
    } catch (...) {
        if (!name.isEmpty())
            setActiveLayoutName(name);
        throw;
    }

    SettingsStore& store = _home.settings();
    // One write for the whole layout: a failure leaves the show as it was.
    SettingsTransaction transaction(store);
    if (!name.isEmpty())
        storeSetting(ShowLayout::kLastOpenedLayoutKey, name);
    // The old settings go before the new ones are stored; otherwise a key this layout lacks would
    // survive from the previous show. Excluded keys are neither cleared here nor taken from the
    // layout below.
    for (const auto& key : store.keys())
        if (!ShowLayout::isExcluded(key))
            removeSetting(key);
    for (auto it = preferences->begin(); it != preferences->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (ShowLayout::isExcluded(key))
            continue;
        // Arrays become text lists, so [1, "a"] is stored as "1" and "a". Any other value goes
        // through settingValueFromJson, and one it has no setting value for is skipped, which
        // leaves that key unset.
        const Json& v = it.value();
        if (v.is_array())
            storeSetting(key, textList(v));
        else if (const auto value = settingValueFromJson(v))
            storeSetting(key, *value);
    }

    // Runs after the loop so that the logo setting follows the logo the layout carries rather than
    // a path listed among its preferences, and before the commit so that the change belongs to the
    // same transaction.
    const QString logoNotice = applyCarriedLogo(layout, "customLogoBase64", QStringLiteral("layout_custom_logo.png"));
    commitSettings(transaction);
    // The controller takes the name only once the commit has succeeded; a failed commit throws
    // above and leaves its active name alone.
    if (!name.isEmpty())
        _home.setActiveLayoutName(name);
    return logoNotice;
}

// The notice is taken by value because it is needed after the first suspension. The controller may
// be destroyed while the reload is awaited, so the guard is tested before _home is touched again.
QCoro::Task<> DocumentLifecycle::finishLoadingLayout(QString logoNotice)
{
    QPointer<VantorelHomeState> guard(&_home);
    co_await reloadConfiguration();
    if (!guard)
        co_return;
    _home.markLayoutActive();
    if (!logoNotice.isEmpty())
        _home.showDocumentMessage(logoNotice);
    co_await publishToRemote();
}

// Spaces around the name are dropped first, so "  Act 1 " is saved as "Act 1", and a name of
// spaces alone is refused. Reading the list and capturing the show both come before the
// transaction opens, so a failure there writes nothing.
QCoro::Task<> DocumentLifecycle::saveNamedShowLayout(QString name)
{
    name = name.trimmed();
    if (name.isEmpty())
        throw std::runtime_error("Enter a layout name.");
    Json list = _readSavedLayouts();
    ShowLayout::replaceOrAppend(list, _captureCurrentLayout(name, true));
    SettingsTransaction transaction(_home.settings());
    _writeSavedLayouts(list);
    setActiveLayoutName(name);
    commitSettings(transaction);
    co_await _home.layoutContentChanged.emitAndWait();
}

QCoro::Task<> DocumentLifecycle::deleteNamedShowLayout(QString name)
{
    QPointer<VantorelHomeState> guard(&_home);
    Json list = _readSavedLayouts();
    Json kept = Json::array();
    // Every layout with exactly this name is dropped, duplicates included, and one without a name
    // is kept. The contains test must come first, because indexing a const object by a missing key
    // is undefined.
    for (const auto& layout : list)
        if (!(layout.contains("name") && layout["name"] == name.toStdString()))
            kept.push_back(layout);
    // With another layout active, or none at all, only the list changes and the running show is
    // left as it is.
    if (_home.activeLayoutName() != name) {
        _writeSavedLayouts(kept);
        co_return;
    }
    // No layout is left to fall back on, so the current settings stay in use. The emptied list and
    // the removal of the last-opened name are committed together.
    if (kept.empty()) {
        SettingsTransaction transaction(_home.settings());
        _writeSavedLayouts(kept);
        removeSetting(ShowLayout::kLastOpenedLayoutKey);
        commitSettings(transaction);
        _home.setActiveLayoutName(std::nullopt);
        co_return;
    }
    // The shorter list is stored before the fallback is loaded, so the deletion stands even if
    // that layout is refused. Deleting the active A from A, B, C loads B.
    _writeSavedLayouts(kept);
    co_await loadShowLayout(kept.front());
}

QCoro::Task<bool> DocumentLifecycle::exportShowLayout(QString name)
{
    const Json list = _readSavedLayouts();
    const Json* found = nullptr;
    for (const auto& layout : list)
        if (layout.contains("name") && layout["name"] == name.toStdString()) {
            found = &layout;
            break;
        }
    if (!found)
        throw std::runtime_error("Saved layout not found.");
    // Layouts saved by older versions may still hold secrets; an export never carries them.
    Json exported = *found;
    if (exported.contains("preferences"))
        exported["preferences"] = ShowLayout::withoutSecrets(exported["preferences"]);
    // The replace handler turns invalid UTF-8 into the replacement character, where the default
    // handler would throw. Text outside ASCII is written as it is, not escaped.
    const std::string text = exported.dump(2, ' ', false, Json::error_handler_t::replace);
    const QString title = QStringLiteral("Export show layout");
    const QString suggested = ShowLayout::suggestedFileName(name);
    const QByteArray bytes = QByteArray::fromStdString(text);
    const auto written = co_await _home.platform.filePicker->saveFile(title, suggested, bytes);
    co_return written.has_value();
}

QCoro::Task<bool> DocumentLifecycle::importShowLayout()
{
    QPointer<VantorelHomeState> guard(&_home);
    const QStringList extensions{QStringLiteral("vtl"), QStringLiteral("json")};
    const QString title = QStringLiteral("Import show layout");
    const auto picked = co_await _home.platform.filePicker->pickFile(title, extensions);
    // The controller may have gone while the file dialog was open, so the guard is tested before
    // _home is used again. A cancelled dialog ends the same way, with false and nothing changed.
    if (!guard || !picked)
        co_return false;
    const Json parsed = readJsonFile(*picked);
    if (!ShowLayout::isSupportedLayout(parsed))
        throw std::runtime_error("This is not a supported Vantorel layout file.");
    ShowLimits::checkSettings(parsed["preferences"]);
    if (const auto logo = parsed.find("customLogoBase64");
        logo != parsed.end() && logo->is_string() && !logo->get_ref<const std::string&>().empty()) {
        // A logo that does not decode is reported when the layout is loaded; one too large to
        // keep in the settings is refused here.
        const QString tooLarge
            = ShowLimits::logoSizeProblem(static_cast<qint64>(logo->get_ref<const std::string&>().size() / 4 * 3));
        if (!tooLarge.isEmpty())
            throw WorkspaceFormatError(tooLarge.toStdString());
    }
    // All checks are passed by now, so a refused file leaves the saved list untouched. Secrets are
    // taken out before the copy is stored.
    Json copy = parsed;
    copy["preferences"] = ShowLayout::withoutSecrets(copy["preferences"]);
    QString name = nameOf(copy);
    if (!copy.contains("name") || copy["name"].is_null())
        name = QFileInfo(*picked).fileName();
    copy["name"] = name.toStdString();
    // The list is read only now, after the dialog, so layouts saved while it was open are not
    // overwritten by an older copy.
    Json list = _readSavedLayouts();
    ShowLayout::replaceOrAppend(list, copy);
    _writeSavedLayouts(list);
    showChanged();
    co_return true;
}

// Refreshes the saved copy of the active layout from the current settings, and does nothing
// without an active, named layout. A failure is only logged, so a caller cannot tell from the
// result whether the copy was written.
QCoro::Task<> DocumentLifecycle::_saveActiveLayoutSnapshot()
{
    if (!_home.hasActiveLayout() || !_home.activeLayoutName() || _home.activeLayoutName()->isEmpty())
        co_return;
    try {
        Json list = _readSavedLayouts();
        ShowLayout::replaceOrAppend(list, _captureCurrentLayout(*_home.activeLayoutName(), true));
        _writeSavedLayouts(list);
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Could not save active layout: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace vantorel::console
