// The controller's show-configuration operations: loading and saving the settings-store keys.
#include "console/main/vantorel_home_state.h"

#include "channels/log.h"
#include "console/main/controller_guard.h"
#include "console/main/settings_keys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace vantorel::console {

namespace cfg = configuration;

namespace {
using namespace settings_keys;

QString text(const Json& v) { return QString::fromStdString(v.dump()); }

// Replaces the contents and keeps the list object, because the category map points to that same
// object. Taking the source by value leaves the caller's list intact and lets it be the target
// itself.
void refill(AnnouncementButtonList& target, AnnouncementButtonList source)
{
    target.clear();
    target.insert(target.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
}

// A label of blanks becomes empty here, which is how saveAnnouncementButtons() recognises a button
// to drop.
AnnouncementButton trimmed(const AnnouncementButton& b)
{
    return {b.label.trimmed(), b.cue.trimmed(), b.mappingKey.trimmed()};
}

// A write the store could not make durable would be gone at the next start: the save stops there
// and reports the store's reason instead of its success text.
void require(bool written, const SettingsStore& store)
{
    if (!written)
        throw std::runtime_error(store.lastWriteError().toStdString());
}
}  // namespace

QCoro::Task<> VantorelHomeState::loadCustomisationSettings()
{
    const ControllerGuard guard(this);
    SettingsStore& store = settings();

    // Everything is read and decoded into locals before a member changes, so an exception here
    // leaves the current configuration whole. Nothing below suspends either, and the signals wait
    // until the last member is set.
    const auto storedStops = cfg::decodeAnnouncementButtons(store.getString(kShowStopButtons));
    const auto storedDelays = cfg::decodeAnnouncementButtons(store.getString(kShowDelayButtons));
    const auto extraCategories = cfg::decodeExtraAnnouncementCategories(store.getString(kAnnouncementCategories));
    const auto storedByCategory
        = cfg::decodeAnnouncementButtonsByCategory(store.getString(kAnnouncementCategoryButtons));
    const auto storedTransport = cfg::decodeTransportControls(store.getString(kCategoryTransportControls));
    const auto storedButtons = cfg::decodeMainCueButtons(store.getString(kMainCueButtons));
    const auto storedCategories = cfg::decodeMainCueCategories(store.getString(kMainCueCategories));

    if (!mounted())
        co_return;

    // Has to come before the buttons are applied, since they append to this list. Without a stored
    // list the current categories stay.
    if (storedCategories)
        _mainCueCategories = *storedCategories;

    // A missing key falls back to its default rather than to the current value, so the title, logo
    // and page choices of a show loaded earlier do not carry over.
    _displayTitle = store.getString(kAppDisplayTitle).value_or(cfg::kDefaultTitle);
    _customLogoPath = store.getString(kCustomLogoPath);
    _showQLabPage = store.getBool(kOperatorTabQLab).value_or(true);
    _showSoundPage = store.getBool(kOperatorTabSound).value_or(true);
    _showAnnouncementsPage = store.getBool(kOperatorTabAnnouncements).value_or(true);

    // An empty result keeps the current buttons, in line with saveMainCueButtons(), which refuses
    // to store an empty list.
    if (!storedButtons.empty()) {
        _mainCueButtons = storedButtons;
        // Keeps the rule that a button's category is in the list: with categories A and B and a
        // button in C, the list becomes A, B, C. Otherwise that button would belong to a category
        // nobody can select.
        for (const auto& b : _mainCueButtons)
            if (!_mainCueCategories.contains(b.categoryId))
                _mainCueCategories << b.categoryId;
    }

    // A stored set wins, even an empty one, because only a null pointer counts as absent. Next
    // comes the set the category already has, and a category new to the map gets the full set.
    for (const auto& category : _mainCueCategories) {
        if (const QStringList* stored = storedTransport.get(category))
            _categoryTransportControls.insertOrAssign(category, *stored);
        else if (!_categoryTransportControls.contains(category))
            _categoryTransportControls.insertOrAssign(category, cfg::fullTransportSet());
    }

    // value(0) yields an empty string for an empty list, where indexing would be out of range.
    _selectedCategory = _mainCueCategories.value(0);

    const AnnouncementButtonList* byCategoryStops = storedByCategory.get(cfg::kShowStops);
    const AnnouncementButtonList* byCategoryDelays = storedByCategory.get(cfg::kShowDelays);
    // The list in the per-category map takes precedence; the separate key for stops or delays is
    // used when the map has no entry. saveAnnouncementButtons() writes both places.
    refill(*_showStopButtons, byCategoryStops ? *byCategoryStops : storedStops);
    refill(*_showDelayButtons, byCategoryDelays ? *byCategoryDelays : storedDelays);

    // The two built-in categories come first whatever was stored, and the check drops an extra
    // that repeats one of them or an earlier extra.
    _announcementCategories = {cfg::kShowStops, cfg::kShowDelays};
    for (const auto& c : extraCategories)
        if (!_announcementCategories.contains(c))
            _announcementCategories << c;

    _announcementButtonsByCategory.clear();
    _announcementButtonsByCategory.insertOrAssign(cfg::kShowStops, _showStopButtons);
    _announcementButtonsByCategory.insertOrAssign(cfg::kShowDelays, _showDelayButtons);
    for (const auto& c : _announcementCategories) {
        if (c == cfg::kShowStops || c == cfg::kShowDelays)
            continue;
        const AnnouncementButtonList* stored = storedByCategory.get(c);
        // A category without stored buttons gets an empty list rather than a null pointer, so it
        // can be edited straight away.
        _announcementButtonsByCategory.insertOrAssign(
            c, std::make_shared<AnnouncementButtonList>(stored ? *stored : AnnouncementButtonList{}));
    }
    _selectedAnnouncementCategory = _announcementCategories.value(0);
    emit appearanceChanged();
    emit operatorPagesChanged();
    emit mainCueButtonsChanged();
    emit categorySelected(_selectedCategory);
    emit announcementButtonsChanged();
    emit announcementCategorySelected(_selectedAnnouncementCategory);
    // Started only once everything is applied and not awaited, so no screen ever draws a
    // configuration that is half old and half new while the shell answers.
    _advertiseWithoutWaiting();
}

QCoro::Task<> VantorelHomeState::_advertiseWithoutWaiting()
{
    try {
        // Failures are caught here because the caller drops the task and would not see them. No
        // member is used after the await, so no guard is needed.
        co_await showNameChanged.emitAndWait();
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Could not update the remote advertisement: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> VantorelHomeState::saveCustomisationSettings(QString title)
{
    const ControllerGuard guard(this);
    title = title.trimmed();
    if (title.isEmpty()) {
        showActionMessage(QStringLiteral("Project or show name cannot be empty."));
        co_return;
    }
    // The store is written before the member changes: if the write fails, the old title stays in
    // use and matches what the next start will load.
    if (!settings().setString(kAppDisplayTitle, title)) {
        showActionMessage(QStringLiteral("Could not save project title: ") + settings().lastWriteError());
        co_return;
    }
    if (!mounted())
        co_return;
    _displayTitle = title;
    emit appearanceChanged();
    showActionMessage(QStringLiteral("Project title saved."));
    // Awaited last because the controller may be gone when the listeners finish; nothing after
    // this line uses it.
    co_await showNameChanged.emitAndWait();
}

QCoro::Task<> VantorelHomeState::saveMainCueButtons()
{
    // The clean-up works on a copy, and _mainCueButtons is replaced only after the commit. A
    // refused or failed save therefore leaves the operator's unsaved edits as they were.
    MainCueButtonList normalised;
    for (const auto& b : _mainCueButtons) {
        MainCueButton n = b;
        n.label = b.label.trimmed();
        n.cue = b.cue.trimmed();
        n.color = b.color.value_or(QString());
        // A button without a category goes to the first one, and one without an action becomes GO.
        // A label such as " Go 1 " is stored as "Go 1", while a label of blanks drops the button.
        if (n.categoryId.isEmpty())
            n.categoryId = _mainCueCategories.value(0);
        n.action = b.action.value_or(QStringLiteral("GO"));
        if (!n.label.isEmpty())
            normalised.push_back(std::move(n));
    }
    if (normalised.empty()) {
        showActionMessage(QStringLiteral("At least one QLab control button is required."));
        co_return;
    }
    // Settled before the write, because the selected category is one of the keys stored below.
    if (!_mainCueCategories.contains(_selectedCategory))
        selectCategory(_mainCueCategories.value(0));

    Json transport = Json::object();
    // A category without a transport set is stored with an empty array. Sets of categories no
    // longer in the list are left out of the new value.
    for (const auto& category : _mainCueCategories) {
        Json ids = Json::array();
        if (const QStringList* set = _categoryTransportControls.get(category))
            for (const auto& id : *set)
                ids.push_back(id.toStdString());
        transport[category.toStdString()] = ids;
    }
    Json categories = Json::array();
    for (const auto& c : _mainCueCategories)
        categories.push_back(c.toStdString());

    SettingsStore& store = settings();
    try {
        // One write for the whole save: a failure leaves every key as it was.
        SettingsTransaction transaction(store);
        require(store.setString(kMainCueButtons, text(cfg::toJson(normalised))), store);
        require(store.setString(kMainCueCategories, text(categories)), store);
        require(store.setString(kMainCueSelectedCategory, _selectedCategory), store);
        require(store.setString(kCategoryTransportControls, text(transport)), store);
        // Has to stay the last step in the block: if any require() before it throws, the
        // transaction leaves scope without a commit. The commit can fail too, so its result is
        // checked in the same way.
        require(transaction.commit(), store);
    } catch (const std::exception& e) {
        showActionMessage(QStringLiteral("Could not save QLab control buttons: ") + QString::fromUtf8(e.what()));
        co_return;
    }

    // The save is already durable here; without a view, only the update in memory and the message
    // are skipped.
    if (!mounted())
        co_return;
    _mainCueButtons = std::move(normalised);
    emit mainCueButtonsChanged();
    showActionMessage(QStringLiteral("QLab control buttons saved."));
}

QCoro::Task<> VantorelHomeState::saveAnnouncementButtons()
{
    QStringList categories;
    // Names are compared in their cleaned form, so " vip " and "VIP" become one category, at the
    // place of the first.
    for (const auto& c : _announcementCategories) {
        const QString name = c.trimmed().toUpper();
        if (!name.isEmpty() && !categories.contains(name))
            categories << name;
    }
    // Besides keeping the built-in categories, this check makes the later cleaned.get() calls for
    // both names valid; without it they would dereference null.
    if (!categories.contains(cfg::kShowStops) || !categories.contains(cfg::kShowDelays)) {
        showActionMessage(QStringLiteral("SHOW STOPS and SHOW DELAYS must remain available."));
        co_return;
    }

    OrderedMap<QString, AnnouncementButtonList> cleaned;
    for (const auto& c : categories) {
        AnnouncementButtonList list;
        // Editors may have renamed a category to a padded or lower-case spelling; look it up as
        // the editor left it as well as in its cleaned form.
        const SharedAnnouncementButtons* source = _announcementButtonsByCategory.get(c);
        // With the buttons under " vip ", the lookup of "VIP" finds nothing; the loop trims and
        // upper-cases " vip ", sees that it matches and takes its entry.
        if (!source || !*source)
            for (const auto& original : _announcementCategories)
                if (original.trimmed().toUpper() == c && _announcementButtonsByCategory.get(original)) {
                    source = _announcementButtonsByCategory.get(original);
                    break;
                }
        if (source && *source)
            for (const auto& b : **source) {
                AnnouncementButton t = trimmed(b);
                // Buttons without a label are dropped, and unlike the QLab buttons a category may
                // end up with none.
                if (!t.label.isEmpty())
                    list.push_back(std::move(t));
            }
        cleaned.insertOrAssign(c, std::move(list));
    }

    Json categoriesJson = Json::array();
    for (const auto& c : categories)
        categoriesJson.push_back(c.toStdString());
    Json byCategory = Json::object();
    for (const auto& [c, list] : cleaned)
        byCategory[c.toStdString()] = cfg::toJson(list);

    SettingsStore& store = settings();
    try {
        // One write for the whole save: a failure leaves every key as it was.
        SettingsTransaction transaction(store);
        require(store.setString(kAnnouncementCategories, text(categoriesJson)), store);
        require(store.setString(kAnnouncementCategoryButtons, text(byCategory)), store);
        require(store.setString(kShowStopButtons, text(cfg::toJson(*cleaned.get(cfg::kShowStops)))), store);
        require(store.setString(kShowDelayButtons, text(cfg::toJson(*cleaned.get(cfg::kShowDelays)))), store);
        // The mapped cues are edited on the same cards, so they are saved with them.
        Json mappings = Json::object();
        // The trimming applies to the stored text; _cueMappings keeps the spelling as typed until
        // loadCueMappings() runs again.
        for (const auto& [key, cue] : _cueMappings)
            mappings[key.toStdString()] = cue.trimmed().toStdString();
        require(store.setString(kCueMappings, text(mappings)), store);
        require(transaction.commit(), store);
    } catch (const std::exception& e) {
        showActionMessage(QStringLiteral("Could not save announcement categories and buttons: ")
                          + QString::fromUtf8(e.what()));
        co_return;
    }

    if (!mounted())
        co_return;
    _announcementCategories = categories;
    // The lists are passed by copy, so the cleaned map is still complete for the loop below.
    refill(*_showStopButtons, *cleaned.get(cfg::kShowStops));
    refill(*_showDelayButtons, *cleaned.get(cfg::kShowDelays));
    _announcementButtonsByCategory.clear();
    // The built-in names get their shared lists back, now refilled. Other categories get new list
    // objects, so a pointer taken before the save no longer leads to the live buttons.
    for (const auto& [c, list] : cleaned) {
        if (c == cfg::kShowStops)
            _announcementButtonsByCategory.insertOrAssign(c, _showStopButtons);
        else if (c == cfg::kShowDelays)
            _announcementButtonsByCategory.insertOrAssign(c, _showDelayButtons);
        else
            _announcementButtonsByCategory.insertOrAssign(c, std::make_shared<AnnouncementButtonList>(list));
    }
    // Cleaning may have changed the selected name: a selection of "vip" is not found once the
    // category is "VIP", and falls back to the first category.
    if (!_announcementCategories.contains(_selectedAnnouncementCategory))
        _selectedAnnouncementCategory = _announcementCategories.value(0);
    emit announcementButtonsChanged();
    emit announcementCategorySelected(_selectedAnnouncementCategory);
    showActionMessage(QStringLiteral("Announcement categories and buttons saved."));
}

QCoro::Task<> VantorelHomeState::saveOperatorTabVisibility(bool qlabTab, bool soundTab, bool announcementsTab)
{
    const ControllerGuard guard(this);
    // With all three off, pageOnScreen() would have no page to return.
    if (!qlabTab && !soundTab && !announcementsTab) {
        showActionMessage(QStringLiteral("At least one operator tab must remain enabled."));
        co_return;
    }
    SettingsStore& store = settings();
    try {
        // One write for the whole save: a failure leaves every key as it was.
        SettingsTransaction transaction(store);
        require(store.setBool(kOperatorTabQLab, qlabTab), store);
        require(store.setBool(kOperatorTabSound, soundTab), store);
        require(store.setBool(kOperatorTabAnnouncements, announcementsTab), store);
        require(transaction.commit(), store);
    } catch (const std::exception& e) {
        showActionMessage(QStringLiteral("Could not save operator tab settings: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!mounted())
        co_return;
    _showQLabPage = qlabTab;
    _showSoundPage = soundTab;
    _showAnnouncementsPage = announcementsTab;
    // The index counts enabled pages, so the old number may now mean another page: with all three
    // on, index 1 is Sound, and with QLab off it is Announcements.
    _selectedPage = 0;
    emit operatorPagesChanged();
    emit pageSelected(_selectedPage);
    try {
        // If the controller goes away during the wait, ControllerGone skips the message, which
        // would need the controller. Other exceptions pass on to whoever awaits this save.
        co_await guard(layoutContentChanged.emitAndWait());
        showActionMessage(QStringLiteral("Operator tab settings saved."));
    } catch (const ControllerGone&) {
        // quietly: nobody is left to tell
    }
}

QString VantorelHomeState::copyLogoIntoDocuments(const QString& source)
{
    const QString dir = platform.directories.documents;
    if (!QDir().mkpath(dir))
        throw std::runtime_error(QStringLiteral("Could not create the folder %1.").arg(dir).toStdString());
    // suffix() returns the part after the last dot, so "logo.final.jpg" gives "jpg"; a name
    // without one is treated as png.
    QString extension = QFileInfo(source).suffix();
    if (extension.isEmpty())
        extension = QStringLiteral("png");
    // The millisecond time gives a new pick its own file name. The earlier copy stays on disk, so
    // the path still in the settings remains usable if storing the new one fails.
    const QString target = dir + QStringLiteral("/company_logo_") + QString::number(QDateTime::currentMSecsSinceEpoch())
        + QLatin1Char('.') + extension;
    // QFile::copy() refuses to overwrite, so a file already at the target has to go first. Usually
    // there is none, and the result is ignored.
    QFile::remove(target);
    QFile in(source);
    if (!in.copy(target))
        throw std::runtime_error(in.errorString().toStdString());
    return target;
}

QCoro::Task<> VantorelHomeState::chooseCustomLogo()
{
    const ControllerGuard guard(this);
    try {
        // The picker has three outcomes: no value ends quietly, an empty path is reported as
        // inaccessible, and any other path is checked below.
        auto picked = co_await guard(platform.filePicker->pickImage());
        if (!picked)
            co_return;
        if (picked->isEmpty()) {
            showActionMessage(QStringLiteral("Could not access the selected image."));
            co_return;
        }
        if (!QFileInfo::exists(*picked)) {
            showActionMessage(QStringLiteral("The selected image could not be found."));
            co_return;
        }
        // The logo travels inside documents, layouts and the settings file: a huge image would be
        // copied into each of them and rewritten with every setting change.
        if (const QString tooLarge = configuration::logoSizeProblem(QFileInfo(*picked).size()); !tooLarge.isEmpty())
            throw std::runtime_error(tooLarge.toStdString());
        // The file is copied before its path is stored, so the setting does not name a file that
        // failed to copy. If storing fails, require() throws and the current logo stays.
        const QString copy = copyLogoIntoDocuments(*picked);
        require(settings().setString(kCustomLogoPath, copy), settings());
        if (!mounted())
            co_return;
        _customLogoPath = copy;
        emit appearanceChanged();
        showActionMessage(QStringLiteral("Company logo updated."));
    } catch (const ControllerGone&) {
        // quietly: nobody is left to tell
    } catch (const std::exception& e) {
        // Errors from the awaited picker arrive here as well, possibly after the controller has
        // gone, and showActionMessage() reads its members.
        if (guard)
            showActionMessage(QStringLiteral("Could not load logo: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> VantorelHomeState::removeCustomLogo()
{
    // Only the setting is removed; the image copied into the documents folder stays there.
    if (!settings().remove(kCustomLogoPath)) {
        showActionMessage(QStringLiteral("Could not restore the default logo: ") + settings().lastWriteError());
        co_return;
    }
    if (!mounted())
        co_return;
    _customLogoPath.reset();
    emit appearanceChanged();
    showActionMessage(QStringLiteral("Default logo restored."));
}

QCoro::Task<> VantorelHomeState::loadCueMappings()
{
    const auto stored = cfg::parseJson(settings().getString(kCueMappings));
    if (!mounted())
        co_return;
    // A show without mappings fires none: nothing of the show loaded before stays behind.
    for (const auto& key : _cueMappingKeys)
        _cueMappings.insertOrAssign(key, QString());
    // Text that did not parse to an object leaves the mappings just cleared.
    if (stored && stored->is_object())
        for (auto it = stored->begin(); it != stored->end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            // Accepts only keys the map already holds, so an unknown key in the stored text is
            // ignored instead of adding a mapping.
            if (_cueMappings.contains(key))
                _cueMappings[key] = cfg::jsonText(it.value());
        }
    emit cueMappingsChanged();
}

QCoro::Task<> VantorelHomeState::loadQLabSettings()
{
    const QString id = settings().getString(kQLabSelectedWorkspaceId).value_or(QString());
    if (!mounted())
        co_return;
    // The new id is in place before the listeners of qlabSettingsLoaded run, so they read the
    // current workspace. A missing key gives an empty id, which replaces the previous one.
    _qlabSettings[QStringLiteral("workspaceID")] = id;
    emit qlabSettingsChanged();
    // Awaited so that the start-up chain moves on to the customisation settings only when these
    // listeners have finished.
    co_await qlabSettingsLoaded.emitAndWait();
}

// Not a coroutine itself: it hands the signal's task to the caller, who then awaits the listeners
// directly and also receives their failures.
QCoro::Task<> VantorelHomeState::openAdmin() { return adminRequested.emitAndWait(); }

QCoro::Task<> VantorelHomeState::changeAdminPin() { return adminPinChangeRequested.emitAndWait(); }

}  // namespace vantorel::console
