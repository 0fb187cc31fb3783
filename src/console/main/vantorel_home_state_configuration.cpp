// The controller's show-configuration operations: loading and saving the settings-store keys.
#include "console/main/vantorel_home_state.h"

#include "channels/log.h"
#include "console/main/settings_keys.h"
#include "console/qlab/qlab_control.h"
#include "console/remote/remote_publisher.h"
#include "console/workspace/show_limits.h"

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

void refill(AnnouncementButtonList& target, AnnouncementButtonList source)
{
    target.clear();
    target.insert(target.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
}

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
    QPointer<VantorelHomeState> guard(this);
    SettingsStore& store = settings();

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

    if (storedCategories)
        mainCueCategories = *storedCategories;

    displayTitle = store.getString(kAppDisplayTitle).value_or(cfg::kDefaultTitle);
    customLogoPath = store.getString(kCustomLogoPath);
    showQLabPage = store.getBool(kOperatorTabQLab).value_or(true);
    showSoundPage = store.getBool(kOperatorTabSound).value_or(true);
    showAnnouncementsPage = store.getBool(kOperatorTabAnnouncements).value_or(true);

    if (!storedButtons.empty()) {
        mainCueButtons = storedButtons;
        for (const auto& b : mainCueButtons)
            if (!mainCueCategories.contains(b.categoryId))
                mainCueCategories << b.categoryId;
    }

    for (const auto& category : mainCueCategories) {
        if (const QStringList* stored = storedTransport.get(category))
            categoryTransportControls.insertOrAssign(category, *stored);
        else if (!categoryTransportControls.contains(category))
            categoryTransportControls.insertOrAssign(category, cfg::fullTransportSet());
    }

    selectedCategory = mainCueCategories.value(0);

    const AnnouncementButtonList* byCategoryStops = storedByCategory.get(cfg::kShowStops);
    const AnnouncementButtonList* byCategoryDelays = storedByCategory.get(cfg::kShowDelays);
    refill(*showStopButtons, byCategoryStops ? *byCategoryStops : storedStops);
    refill(*showDelayButtons, byCategoryDelays ? *byCategoryDelays : storedDelays);

    announcementCategories = {cfg::kShowStops, cfg::kShowDelays};
    for (const auto& c : extraCategories)
        if (!announcementCategories.contains(c))
            announcementCategories << c;

    announcementButtonsByCategory.clear();
    announcementButtonsByCategory.insertOrAssign(cfg::kShowStops, showStopButtons);
    announcementButtonsByCategory.insertOrAssign(cfg::kShowDelays, showDelayButtons);
    for (const auto& c : announcementCategories) {
        if (c == cfg::kShowStops || c == cfg::kShowDelays)
            continue;
        const AnnouncementButtonList* stored = storedByCategory.get(c);
        announcementButtonsByCategory.insertOrAssign(
            c, std::make_shared<AnnouncementButtonList>(stored ? *stored : AnnouncementButtonList{}));
    }
    selectedAnnouncementCategory = announcementCategories.value(0);
    rebuild();
    // Started only once everything is applied and not awaited, so no screen ever draws a
    // configuration that is half old and half new while the shell answers.
    _advertiseWithoutWaiting();
}

QCoro::Task<> VantorelHomeState::_advertiseWithoutWaiting()
{
    try {
        co_await remote->_updateMacBonjourAdvertisement();
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Could not update the remote advertisement: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> VantorelHomeState::saveCustomisationSettings(QString title)
{
    QPointer<VantorelHomeState> guard(this);
    title = title.trimmed();
    if (title.isEmpty()) {
        showActionMessage(QStringLiteral("Project or show name cannot be empty."));
        co_return;
    }
    if (!settings().setString(kAppDisplayTitle, title)) {
        showActionMessage(QStringLiteral("Could not save project title: ") + settings().lastWriteError());
        co_return;
    }
    if (!mounted())
        co_return;
    displayTitle = title;
    rebuild();
    showActionMessage(QStringLiteral("Project title saved."));
    co_await remote->_updateMacBonjourAdvertisement();
}

QCoro::Task<> VantorelHomeState::saveMainCueButtons()
{
    MainCueButtonList normalised;
    for (const auto& b : mainCueButtons) {
        MainCueButton n = b;
        n.label = b.label.trimmed();
        n.cue = b.cue.trimmed();
        n.color = b.color.value_or(QString());
        if (n.categoryId.isEmpty())
            n.categoryId = mainCueCategories.value(0);
        n.action = b.action.value_or(QStringLiteral("GO"));
        if (!n.label.isEmpty())
            normalised.push_back(std::move(n));
    }
    if (normalised.empty()) {
        showActionMessage(QStringLiteral("At least one QLab control button is required."));
        co_return;
    }
    if (!mainCueCategories.contains(selectedCategory))
        selectedCategory = mainCueCategories.value(0);

    Json transport = Json::object();
    for (const auto& category : mainCueCategories) {
        Json ids = Json::array();
        if (const QStringList* set = categoryTransportControls.get(category))
            for (const auto& id : *set)
                ids.push_back(id.toStdString());
        transport[category.toStdString()] = ids;
    }
    Json categories = Json::array();
    for (const auto& c : mainCueCategories)
        categories.push_back(c.toStdString());

    SettingsStore& store = settings();
    try {
        // One write for the whole save: a failure leaves every key as it was.
        SettingsTransaction transaction(store);
        require(store.setString(kMainCueButtons, text(cfg::toJson(normalised))), store);
        require(store.setString(kMainCueCategories, text(categories)), store);
        require(store.setString(kMainCueSelectedCategory, selectedCategory), store);
        require(store.setString(kCategoryTransportControls, text(transport)), store);
        require(transaction.commit(), store);
    } catch (const std::exception& e) {
        showActionMessage(QStringLiteral("Could not save QLab control buttons: ") + QString::fromUtf8(e.what()));
        co_return;
    }

    if (!mounted())
        co_return;
    mainCueButtons = std::move(normalised);
    rebuild();
    showActionMessage(QStringLiteral("QLab control buttons saved."));
}

QCoro::Task<> VantorelHomeState::saveAnnouncementButtons()
{
    QStringList categories;
    for (const auto& c : announcementCategories) {
        const QString name = c.trimmed().toUpper();
        if (!name.isEmpty() && !categories.contains(name))
            categories << name;
    }
    if (!categories.contains(cfg::kShowStops) || !categories.contains(cfg::kShowDelays)) {
        showActionMessage(QStringLiteral("SHOW STOPS and SHOW DELAYS must remain available."));
        co_return;
    }

    OrderedMap<QString, AnnouncementButtonList> cleaned;
    for (const auto& c : categories) {
        AnnouncementButtonList list;
        // Editors may have renamed a category to a padded or lower-case spelling; look it up as
        // the editor left it as well as in its cleaned form.
        const SharedAnnouncementButtons* source = announcementButtonsByCategory.get(c);
        if (!source || !*source)
            for (const auto& original : announcementCategories)
                if (original.trimmed().toUpper() == c && announcementButtonsByCategory.get(original)) {
                    source = announcementButtonsByCategory.get(original);
                    break;
                }
        if (source && *source)
            for (const auto& b : **source) {
                AnnouncementButton t = trimmed(b);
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
        for (const auto& [key, cue] : cueMappings)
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
    announcementCategories = categories;
    refill(*showStopButtons, *cleaned.get(cfg::kShowStops));
    refill(*showDelayButtons, *cleaned.get(cfg::kShowDelays));
    announcementButtonsByCategory.clear();
    for (const auto& [c, list] : cleaned) {
        if (c == cfg::kShowStops)
            announcementButtonsByCategory.insertOrAssign(c, showStopButtons);
        else if (c == cfg::kShowDelays)
            announcementButtonsByCategory.insertOrAssign(c, showDelayButtons);
        else
            announcementButtonsByCategory.insertOrAssign(c, std::make_shared<AnnouncementButtonList>(list));
    }
    if (!announcementCategories.contains(selectedAnnouncementCategory))
        selectedAnnouncementCategory = announcementCategories.value(0);
    rebuild();
    showActionMessage(QStringLiteral("Announcement categories and buttons saved."));
}

QCoro::Task<> VantorelHomeState::saveOperatorTabVisibility(bool qlabTab, bool soundTab, bool announcementsTab)
{
    QPointer<VantorelHomeState> guard(this);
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
    showQLabPage = qlabTab;
    showSoundPage = soundTab;
    showAnnouncementsPage = announcementsTab;
    selectedPage = 0;
    rebuild();
    co_await remote->_publishActiveLayoutToRemote();
    if (!guard)
        co_return;
    showActionMessage(QStringLiteral("Operator tab settings saved."));
}

QString VantorelHomeState::copyLogoIntoDocuments(const QString& source)
{
    const QString dir = platform.directories.documents;
    if (!QDir().mkpath(dir))
        throw std::runtime_error(QStringLiteral("Could not create the folder %1.").arg(dir).toStdString());
    QString extension = QFileInfo(source).suffix();
    if (extension.isEmpty())
        extension = QStringLiteral("png");
    const QString target = dir + QStringLiteral("/company_logo_") + QString::number(QDateTime::currentMSecsSinceEpoch())
        + QLatin1Char('.') + extension;
    QFile::remove(target);
    QFile in(source);
    if (!in.copy(target))
        throw std::runtime_error(in.errorString().toStdString());
    return target;
}

QCoro::Task<> VantorelHomeState::chooseCustomLogo()
{
    QPointer<VantorelHomeState> guard(this);
    try {
        auto picked = co_await platform.filePicker->pickImage();
        if (!guard)
            co_return;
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
        if (const QString tooLarge = ShowLimits::logoSizeProblem(QFileInfo(*picked).size()); !tooLarge.isEmpty())
            throw std::runtime_error(tooLarge.toStdString());
        const QString copy = copyLogoIntoDocuments(*picked);
        require(settings().setString(kCustomLogoPath, copy), settings());
        if (!mounted())
            co_return;
        customLogoPath = copy;
        rebuild();
        showActionMessage(QStringLiteral("Company logo updated."));
    } catch (const std::exception& e) {
        if (guard)
            showActionMessage(QStringLiteral("Could not load logo: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> VantorelHomeState::removeCustomLogo()
{
    if (!settings().remove(kCustomLogoPath)) {
        showActionMessage(QStringLiteral("Could not restore the default logo: ") + settings().lastWriteError());
        co_return;
    }
    if (!mounted())
        co_return;
    customLogoPath.reset();
    rebuild();
    showActionMessage(QStringLiteral("Default logo restored."));
}

QCoro::Task<> VantorelHomeState::loadCueMappings()
{
    const auto stored = cfg::parseJson(settings().getString(kCueMappings));
    if (!mounted())
        co_return;
    // A show without mappings fires none: nothing of the show loaded before stays behind.
    for (const auto& key : cueMappingKeys)
        cueMappings.insertOrAssign(key, QString());
    if (!stored || !stored->is_object())
        co_return;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (cueMappings.contains(key))
            cueMappings[key] = cfg::jsonText(it.value());
    }
}

QCoro::Task<> VantorelHomeState::loadQLabSettings()
{
    const QString id = settings().getString(kQLabSelectedWorkspaceId).value_or(QString());
    if (!mounted())
        co_return;
    qlabSettings[QStringLiteral("workspaceID")] = id;
    rebuild();
    co_await qlab->checkDirectQLabConnection();
}

}  // namespace vantorel::console
