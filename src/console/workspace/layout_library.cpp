// The controller's show-layout operations: named copies of the whole settings store.
#include "console/workspace/layout_library.h"

#include "channels/log.h"
#include "console/main/controller_guard.h"
#include "console/main/settings_keys.h"
#include "console/main/vantorel_home_state.h"
#include "console/workspace/configuration_bridge.h"
#include "console/workspace/document_support.h"
#include "console/workspace/show_layout.h"
#include "console/workspace/show_limits.h"
#include "console/workspace/workspace_file_service.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace vantorel::console {

namespace {
using namespace settings_keys;
using document_support::commitSettings;
using document_support::removeSetting;
using document_support::storeSetting;

// Yields an empty string for a layout that is no object, has no name or has a null one. Numbers
// and other values that are not text are written as compact JSON, so 7 gives "7" and does not
// throw.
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

// The controller is also the Qt parent, so it deletes the library along with itself. A coroutine
// that resumes after that has neither object left to use, which is why the waits here are guarded
// where more work follows.
LayoutLibrary::LayoutLibrary(VantorelHomeState& home)
    : QObject(&home)
    , _controller(home)
{
}

// Sets the name in the controller and stores it as the last opened one. The store write belongs to
// the transaction of a caller that has one open, as in saveNamedShowLayout.
void LayoutLibrary::setActiveLayoutName(const QString& name)
{
    _controller.setActiveLayoutName(name);
    storeSetting(_controller.settings(), ShowLayout::kLastOpenedLayoutKey, name);
}

Json LayoutLibrary::_readSavedLayouts() const
{
    return ShowLayout::parseSavedLayouts(_controller.settings().getString(ShowLayout::kSavedLayoutsKey));
}

// Replaces the whole stored list and throws if the store refuses it, so callers must pass the full
// list and not just the layout that changed.
void LayoutLibrary::_writeSavedLayouts(const Json& list)
{
    storeSetting(_controller.settings(), ShowLayout::kSavedLayoutsKey, QString::fromStdString(compactJson(list)));
}

// Builds a layout from the settings as they are at this moment. The logo's bytes are read in as
// well, so the layout does not depend on the image file staying where it is. An unreadable logo
// file throws; a missing one just leaves the logo empty.
Json LayoutLibrary::_captureCurrentLayout(const QString& name, bool includeCustomLogo) const
{
    QByteArray logo;
    if (includeCustomLogo && _controller.customLogoPath() && !_controller.customLogoPath()->isEmpty()
        && QFileInfo(*_controller.customLogoPath()).isFile()) {
        QFile file(*_controller.customLogoPath());
        if (!file.open(QIODevice::ReadOnly))
            throw WorkspaceFileSystemError(file.errorString(), *_controller.customLogoPath());
        logo = file.readAll();
    }
    return ShowLayout::capture(name, settingsSnapshot(_controller.settings()), logo);
}

QCoro::Task<> LayoutLibrary::loadShowLayout(Json layout)
{
    const QString logoNotice = applyLayoutToSettings(layout);
    co_await finishLoadingLayout(logoNotice);
}

// Replaces the settings with the layout's own and returns a notice about the logo, empty when
// there is nothing to report. The running console does not follow until finishLoadingLayout
// reloads it, so the two belong together, in that order.
QString LayoutLibrary::applyLayoutToSettings(const Json& layout)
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

    SettingsStore& store = _controller.settings();
    // One write for the whole layout: a failure leaves the show as it was.
    SettingsTransaction transaction(store);
    if (!name.isEmpty())
        storeSetting(store, ShowLayout::kLastOpenedLayoutKey, name);
    // Clearing first makes the layout a full replacement and not a merge: if the old show set A
    // and B and the layout holds only B, A must not remain. Excluded keys keep their present
    // values.
    for (const auto& key : store.keys())
        if (!ShowLayout::isExcluded(key))
            removeSetting(store, key);
    for (auto it = preferences->begin(); it != preferences->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // The exclusion is tested again for the incoming keys, because a layout's preferences may
        // name a key that the clearing loop deliberately left alone.
        if (ShowLayout::isExcluded(key))
            continue;
        const Json& v = it.value();
        if (v.is_array())
            storeSetting(store, key, textList(v));
        else if (const auto value = settingValueFromJson(v))
            storeSetting(store, key, *value);
    }

    // Must follow the loop, which may have stored a logo path from the preferences: a carried logo
    // replaces that path, and a layout without one has the setting removed.
    const QString logoNotice = document_support::applyCarriedLogo(_controller, layout, "customLogoBase64",
                                                                  QStringLiteral("layout_custom_logo.png"));
    commitSettings(store, transaction);
    // Set after the commit, so the controller does not show a layout as active when its settings
    // were not written.
    if (!name.isEmpty())
        _controller.setActiveLayoutName(name);
    return logoNotice;
}

// reloadConfiguration swallows the loss of the controller and returns normally, so its wait is
// wrapped in a guard of its own here; without that, the next line would use a destroyed
// controller. The final wait is left unguarded because nothing follows it.
QCoro::Task<> LayoutLibrary::finishLoadingLayout(QString logoNotice)
{
    const ControllerGuard guard(&_controller);
    try {
        co_await guard(document_support::reloadConfiguration(_controller));
        _controller.markLayoutActive();
        if (!logoNotice.isEmpty())
            _controller.showDocumentMessage(logoNotice);
        co_await document_support::publishToRemote(_controller);
    } catch (const ControllerGone&) {
    }
}

QCoro::Task<> LayoutLibrary::saveNamedShowLayout(QString name)
{
    name = name.trimmed();
    if (name.isEmpty())
        throw std::runtime_error("Enter a layout name.");
    // The list is read and the show captured before anything is written, so an unreadable logo
    // stops the save with the store unchanged. The new list and the last-opened name then go out
    // in one commit.
    Json list = _readSavedLayouts();
    ShowLayout::replaceOrAppend(list, _captureCurrentLayout(name, true));
    SettingsTransaction transaction(_controller.settings());
    _writeSavedLayouts(list);
    setActiveLayoutName(name);
    commitSettings(_controller.settings(), transaction);
    co_await _controller.layoutContentChanged.emitAndWait();
}

// The name must match exactly, as it is not trimmed here. Deleting a layout that is not active
// only shortens the list; deleting the active one also moves the show to the first layout left, or
// clears the active name if there is none.
QCoro::Task<> LayoutLibrary::deleteNamedShowLayout(QString name)
{
    Json list = _readSavedLayouts();
    Json kept = Json::array();
    for (const auto& layout : list)
        if (!(layout.contains("name") && layout["name"] == name.toStdString()))
            kept.push_back(layout);
    if (_controller.activeLayoutName() != name) {
        _writeSavedLayouts(kept);
        co_return;
    }
    if (kept.empty()) {
        SettingsTransaction transaction(_controller.settings());
        _writeSavedLayouts(kept);
        removeSetting(_controller.settings(), ShowLayout::kLastOpenedLayoutKey);
        commitSettings(_controller.settings(), transaction);
        _controller.setActiveLayoutName(std::nullopt);
        co_return;
    }
    _writeSavedLayouts(kept);
    // The parameter is taken by value, so the coroutine works on its own copy of the first layout
    // and not on an element of this list.
    co_await loadShowLayout(kept.front());
}

QCoro::Task<bool> LayoutLibrary::exportShowLayout(QString name)
{
    const Json list = _readSavedLayouts();
    const Json* found = nullptr;
    for (const auto& layout : list)
        if (layout.contains("name") && layout["name"] == name.toStdString()) {
            // The pointer leads into the local list, which outlives its use. With duplicate names
            // the first match is exported.
            found = &layout;
            break;
        }
    if (!found)
        throw std::runtime_error("Saved layout not found.");
    // Layouts saved by older versions may still hold secrets; an export never carries them.
    Json exported = *found;
    if (exported.contains("preferences"))
        exported["preferences"] = ShowLayout::withoutSecrets(exported["preferences"]);
    const std::string text = exported.dump(2, ' ', false, Json::error_handler_t::replace);
    const QString title = QStringLiteral("Export show layout");
    const QString suggested = ShowLayout::suggestedFileName(name);
    const QByteArray bytes = QByteArray::fromStdString(text);
    const auto written = co_await _controller.platform.filePicker->saveFile(title, suggested, bytes);
    // False means that the picker reported no written file; a name that is not in the list throws
    // instead.
    co_return written.has_value();
}

// Adds a layout file to the saved list without loading it, so the current settings and the active
// name stay as they are. Every check comes before the list is written, and a refused file changes
// nothing.
QCoro::Task<bool> LayoutLibrary::importShowLayout()
{
    const ControllerGuard guard(&_controller);
    const QStringList extensions{QStringLiteral("vtl"), QStringLiteral("json")};
    const QString title = QStringLiteral("Import show layout");
    const auto picked = co_await _controller.platform.filePicker->pickFile(title, extensions);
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
        // Four Base64 characters carry three bytes, so the size is worked out without decoding:
        // 4000 characters count as 3000 bytes. Padding is counted too, which can make the figure
        // up to two bytes too high.
        if (!tooLarge.isEmpty())
            throw WorkspaceFormatError(tooLarge.toStdString());
    }
    Json copy = parsed;
    copy["preferences"] = ShowLayout::withoutSecrets(copy["preferences"]);
    QString name = nameOf(copy);
    // A file without a name is listed under its file name, extension included, so tour.vtl becomes
    // "tour.vtl". The name is then stored as text in either case, because delete and export
    // compare it with a string and would not find a number.
    if (!copy.contains("name") || copy["name"].is_null())
        name = QFileInfo(*picked).fileName();
    copy["name"] = name.toStdString();
    Json list = _readSavedLayouts();
    ShowLayout::replaceOrAppend(list, copy);
    _writeSavedLayouts(list);
    document_support::showChanged(_controller);
    co_return true;
}

QCoro::Task<> LayoutLibrary::_saveActiveLayoutSnapshot()
{
    if (!_controller.hasActiveLayout() || !_controller.activeLayoutName() || _controller.activeLayoutName()->isEmpty())
        co_return;
    // One setting is written, so no transaction is needed. Errors end in the log, and the saved
    // list keeps its earlier copy if reading or capturing fails.
    try {
        Json list = _readSavedLayouts();
        ShowLayout::replaceOrAppend(list, _captureCurrentLayout(*_controller.activeLayoutName(), true));
        _writeSavedLayouts(list);
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Could not save active layout: ") + errorText(e));
    }
}

}  // namespace vantorel::console
