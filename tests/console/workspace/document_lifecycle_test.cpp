#include "lifecycle_fixture.h"

#include "console/workspace/configuration_bridge.h"
#include "console/workspace/show_layout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSemaphore>

#include <csignal>
#include <optional>
#include <sys/resource.h>

using namespace vantorel::console;
using vtest::LifecycleFixture;

namespace {

const QByteArray kGalaDocument = R"({"format":"vantorel-workspace","schemaVersion":1,
  "workspace":{"name":"Gala","appearance":{"displayTitle":"GALA NIGHT"},
    "qlab":{"buttons":[{"label":"OPEN","cue":"1","color":"","categoryId":"ACT 1","action":"GO"}],"categories":["ACT 1"],
            "selectedCategory":"ACT 1","transportControls":{"ACT 1":["go"]},"cueMappings":{},"workspaceID":"WS-GALA"},
    "sound":{"faders":[]},"network":{"remote":"ignored"},
    "operatorInterface":{"qlab":true,"sound":false,"announcements":true}},
  "assets":{"logoBase64":"iVBORw0KGgo="},"metadata":{}})";

// Makes a write fail once the file would pass `bytes`, as a full disk does, for as long as it lives.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    rlimit old{};
};

}  // namespace

TEST(DocumentLifecycle, ANewShowTakesTheFirstFreeNameAndKeepsTheSharedSettings)
{
    LifecycleFixture f;
    f.settings->setString(
        QStringLiteral("vtl_saved_show_layouts_v1"),
        QStringLiteral(R"([{"name":"show control","preferences":{}},{"name":"show control 2","preferences":{}}])"));
    f.settings->setString(QStringLiteral("announcement_categories"),
                          QStringLiteral(R"(["SHOW STOPS","SHOW DELAYS","FIRE"])"));
    // The old show's announcement cues (mapped or the buttons' own) do not come along.
    f.settings->setString(QStringLiteral("cue_mappings"),
                          QStringLiteral(R"({"START SHOW":"12","SHOW STOP - WEATHER":"77"})"));
    f.settings->setString(QStringLiteral("show_stop_buttons"),
                          QStringLiteral(R"([{"label":"RAIN","cue":"78","mappingKey":"SHOW STOP - WEATHER"}])"));
    f.settings->setString(QStringLiteral("mixer_faders"), QStringLiteral(R"([{"id":"ch1"}])"));
    f.settings->setString(QStringLiteral("qlab_selected_workspace_id"), QStringLiteral("WS-OLD"));
    f.settings->setString(QStringLiteral("custom_logo_path"), QStringLiteral("/old/logo.png"));
    auto& home = f.boot();
    EXPECT_TRUE(home.showLaunchScreen());

    vtest::await(f.docs()._createNewShowControl());

    EXPECT_FALSE(home.showLaunchScreen());
    EXPECT_EQ(home.displayTitle(), QStringLiteral("show control 3"));
    EXPECT_EQ(home.activeLayoutName(), QStringLiteral("show control 3"));
    EXPECT_TRUE(home.hasActiveLayout());
    auto& manager = f.docs().workspaceManager;
    ASSERT_TRUE(manager.currentWorkspace);
    EXPECT_TRUE(manager.isDirty);
    EXPECT_FALSE(manager.currentPath);
    const Json& qlab = manager.workspace().configuration["qlab"];
    EXPECT_EQ(qlab["buttons"].dump(),
              R"([{"label":"BUTTON 1","cue":"","color":"","categoryId":"GENERAL","action":"GO"}])");
    EXPECT_EQ(qlab["workspaceID"], "");
    EXPECT_EQ(qlab["cueMappings"].dump(), R"({"START SHOW":"12"})");
    EXPECT_EQ(*home.cueMappings().get(QStringLiteral("SHOW STOP - WEATHER")), QString());
    ASSERT_EQ(home.showStopButtons().size(), 1u);
    EXPECT_EQ(home.showStopButtons().front(), (AnnouncementButton{"RAIN", "", "SHOW STOP - WEATHER"}));
    EXPECT_EQ(manager.workspace().configuration["sound"]["faders"].dump(), R"([{"id":"ch1"}])");
    EXPECT_EQ(manager.workspace().configuration["announcements"]["categories"].dump(),
              R"(["SHOW STOPS","SHOW DELAYS","FIRE"])");
    EXPECT_FALSE(f.settings->contains(QStringLiteral("custom_logo_path")));
    EXPECT_FALSE(home.customLogoPath());
    EXPECT_EQ(*home.qlabSettings().get(QStringLiteral("workspaceID")), QString());
    EXPECT_EQ(home.mainCueButtons().size(), 1u);
    EXPECT_EQ(home.mainCueCategories(), QStringList{QStringLiteral("GENERAL")});
    // The new show's layout is loaded but not added to the saved list.
    EXPECT_EQ(f.layouts()._readSavedLayouts().size(), 2u);
}

TEST(DocumentLifecycle, OpeningADocumentAppliesItButKeepsThisMacsSettings)
{
    LifecycleFixture f;
    f.settings->setString(QStringLiteral("mixer_host"), QStringLiteral("192.168.1.20"));
    f.settings->setInt(QStringLiteral("network_remote_port"), 54100);
    f.settings->setString(QStringLiteral("vtl_saved_show_layouts_v1"), QStringLiteral("[]"));
    auto& home = f.boot();
    vtest::MessageLog messages(home);
    const QString path = f.filePath(QStringLiteral("gala.vtl"));
    vtest::writeFile(path, kGalaDocument);

    vtest::await(f.docs()._openVtlDocument(path));

    EXPECT_EQ(messages.messages.value(0), QStringLiteral("Opened workspace: gala"));  // by its file, as below
    EXPECT_FALSE(home.showLaunchScreen());
    EXPECT_EQ(home.displayTitle(), QStringLiteral("GALA NIGHT"));
    EXPECT_FALSE(home.showSoundPage());
    EXPECT_EQ(*home.qlabSettings().get(QStringLiteral("workspaceID")), QStringLiteral("WS-GALA"));
    EXPECT_EQ(home.activeLayoutName(), QStringLiteral("Gala"));
    EXPECT_EQ(f.settings->getString(QStringLiteral("vtl_last_opened_layout_v1")), QStringLiteral("Gala"));
    EXPECT_EQ(f.settings->getString(QStringLiteral("mixer_host")), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(f.settings->getInt(QStringLiteral("network_remote_port")), 54100);
    EXPECT_EQ(f.settings->getString(QStringLiteral("vtl_saved_show_layouts_v1")), QStringLiteral("[]"));
    const QString logo = f.supportPath(QStringLiteral("workspace_custom_logo.png"));
    EXPECT_EQ(f.settings->getString(QStringLiteral("custom_logo_path")), logo);
    EXPECT_EQ(vtest::readFile(logo), QByteArray::fromBase64("iVBORw0KGgo="));
    EXPECT_EQ(f.docs().workspaceManager.currentPath, path);

    // The first synchronisation drops the section the bridge does not produce.
    vtest::await(f.docs()._synchroniseNativeWorkspaceConfiguration());
    EXPECT_TRUE(f.docs().workspaceManager.isDirty);
    EXPECT_FALSE(f.docs().workspaceManager.workspace().configuration.contains("network"));

    // A document without a logo removes this Mac's logo setting; the file stays.
    const QString plain = f.filePath(QStringLiteral("plain.vtl"));
    vtest::writeFile(plain, R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"Plain"}})");
    f.unsavedAnswers = {UnsavedChangesChoice::Discard};
    vtest::await(f.docs()._openVtlDocument(plain));
    EXPECT_EQ(f.unsavedAsked, QStringList{QStringLiteral("gala")});  // the show's file, as the operator knows it
    EXPECT_FALSE(f.settings->contains(QStringLiteral("custom_logo_path")));
    EXPECT_FALSE(home.customLogoPath());
    EXPECT_TRUE(QFile::exists(logo));
    EXPECT_EQ(home.displayTitle(), QStringLiteral("Plain"));
}

TEST(DocumentLifecycle, OpenFailuresAreReportedAndKeepTheOpenDocument)
{
    LifecycleFixture f;
    auto& home = f.boot();
    vtest::MessageLog messages(home);
    const struct {
        const char* file;
        QByteArray content;
        QString message;
    } cases[] = {
        {"missing.vtl", {}, QStringLiteral("Could not open \"missing.vtl\": The file could not be found.")},
        {"layout2.vtl", R"({"format":"vantorel-layout","version":2,"preferences":{}})",
         QStringLiteral("Could not open \"layout2.vtl\": This is not a supported show file.")},
        {"array.vtl", "[]", QStringLiteral("Could not open \"array.vtl\": This is not a supported show file.")},
        {"comma.vtl", R"({"a":1,})",
         QStringLiteral("Could not open \"comma.vtl\": The selected file is not valid JSON. Line 1, column 8.")},
        // A file handed over by a second launch takes this path too: it must not take the show down.
        {"deep.vtl", QByteArray(100000, '[') + QByteArray(100000, ']'),
         QStringLiteral(
             "Could not open \"deep.vtl\": The selected file is nested more than 64 levels deep (line 1, column 65).")},
        {"newer.vtl", R"({"format":"vantorel-workspace","schemaVersion":3})",
         QStringLiteral(
             "Could not open \"newer.vtl\": This workspace was created with a newer version of Vantorel (schema 3).")},
    };
    for (const auto& c : cases) {
        messages.messages.clear();
        const QString path = f.filePath(QString::fromLatin1(c.file));
        if (!c.content.isNull())
            vtest::writeFile(path, c.content);
        vtest::await(f.docs()._openVtlDocument(path));
        EXPECT_EQ(messages.messages, QStringList{c.message}) << c.file;
        EXPECT_FALSE(f.docs().hasOpenDocument()) << c.file;
        EXPECT_TRUE(home.showLaunchScreen()) << c.file;
    }
    // A cancelled picker is silent; a picker with no usable path is not.
    messages.messages.clear();
    f.picker->answers = {std::nullopt, QString()};
    vtest::await(f.docs()._openExistingShowControl());
    vtest::await(f.docs()._openExistingShowControl());
    EXPECT_EQ(messages.messages,
              QStringList{QStringLiteral("Could not open show file: Could not access the selected file.")});
    EXPECT_EQ(f.picker->titles.value(0), QStringLiteral("Open Show Control file"));
    EXPECT_EQ(f.picker->extensions.value(0), QStringList{QStringLiteral("vtl")});
}

TEST(DocumentLifecycle, TheUnsavedChangesQuestionGuardsTheOpenDocument)
{
    LifecycleFixture f;
    auto& home = f.boot();
    vtest::MessageLog messages(home);
    vtest::await(f.docs()._createNewShowControl());
    const QString other = f.filePath(QStringLiteral("gala.vtl"));
    vtest::writeFile(other, kGalaDocument);

    // CANCEL: nothing changes.
    f.unsavedAnswers = {UnsavedChangesChoice::Cancel};
    vtest::await(f.docs()._openVtlDocument(other));
    EXPECT_EQ(f.docs().workspaceManager.workspace().name, QStringLiteral("show control"));
    EXPECT_EQ(f.settings->getString(QStringLiteral("app_display_title")), QStringLiteral("show control"));

    // SAVE on a never-saved show opens Save As; cancelling it cancels the replacement too.
    f.unsavedAnswers = {UnsavedChangesChoice::Save};
    f.picker->answers = {std::nullopt};
    vtest::await(f.docs()._openVtlDocument(other));
    EXPECT_EQ(f.picker->suggestedNames, QStringList{QStringLiteral("show_control.vtl")});
    EXPECT_EQ(f.docs().workspaceManager.workspace().name, QStringLiteral("show control"));

    // SAVE, then a file chosen: saved, then replaced.
    const QString saved = f.filePath(QStringLiteral("mine.vtl"));
    f.unsavedAnswers = {UnsavedChangesChoice::Save};
    f.picker->answers = {saved};
    vtest::await(f.docs()._openVtlDocument(other));
    EXPECT_EQ(VtlWorkspace::fromJson(Json::parse(vtest::readFile(saved).toStdString())).name,
              QStringLiteral("show control"));
    EXPECT_EQ(f.docs().workspaceManager.workspace().name, QStringLiteral("Gala"));
    EXPECT_EQ(f.unsavedAsked.size(), 3);

    // Once saved, an unchanged document is replaced without a question.
    EXPECT_TRUE(vtest::await(f.docs()._saveNativeWorkspace()));
    vtest::await(f.docs()._openVtlDocument(other));
    EXPECT_EQ(f.unsavedAsked.size(), 3);
    EXPECT_TRUE(messages.messages.contains(QStringLiteral("Saved \"mine\".")));
}

TEST(DocumentLifecycle, SaveAndSaveAs)
{
    LifecycleFixture f;
    auto& home = f.boot();
    vtest::MessageLog messages(home);
    vtest::await(f.docs()._saveNativeWorkspace());
    EXPECT_EQ(messages.messages.value(0),
              QStringLiteral("Could not save workspace: No native workspace is currently open."));

    vtest::await(f.docs()._createNewShowControl());
    // A show without a file is called by its title.
    vtest::await(home.saveCustomisationSettings(QStringLiteral("Summer / Gala")));
    const QString path = f.filePath(QStringLiteral("summer.vtl"));
    f.picker->answers = {path};
    vtest::await(f.recovery()._saveWorkspaceRecoverySnapshot());
    ASSERT_TRUE(QFile::exists(f.recovery().recoveryService.recoveryFilePath()));

    EXPECT_TRUE(vtest::await(f.docs()._saveNativeWorkspace()));  // no path yet: Save As
    EXPECT_EQ(f.picker->suggestedNames, QStringList{QStringLiteral("Summer_Gala.vtl")});
    EXPECT_EQ(f.docs().workspaceManager.currentPath, path);
    EXPECT_FALSE(f.docs().workspaceManager.isDirty);
    EXPECT_FALSE(QFile::exists(f.recovery().recoveryService.recoveryFilePath()));
    EXPECT_EQ(messages.messages.last(), QStringLiteral("Saved \"summer\"."));
    const QByteArray first = vtest::readFile(path);
    // Save As writes the document as synchronised, without a new stamp.
    EXPECT_EQ(first.toStdString(), f.docs().workspaceManager.workspace().toJsonString());

    vtest::await(home.saveCustomisationSettings(QStringLiteral("RENAMED")));
    EXPECT_TRUE(vtest::await(f.docs()._saveNativeWorkspace()));
    EXPECT_EQ(messages.messages.last(), QStringLiteral("Saved \"summer\"."));
    const Json written = Json::parse(vtest::readFile(path).toStdString());
    EXPECT_EQ(written["workspace"]["appearance"]["displayTitle"], "RENAMED");
    EXPECT_FALSE(written.dump().find("network_passcode") != std::string::npos);
}

// The launch screen offered no way back to the show of last night, Open and Save As began in
// Documents wherever the shows were, and Save As suggested a name made up from the title.
TEST(DocumentLifecycle, RecentShowsAndWhereThePickersStart)
{
    LifecycleFixture f;
    auto& home = f.boot();
    QDir().mkpath(f.filePath(QStringLiteral("tour")));
    QStringList paths;
    for (const char* name : {"one", "two", "three", "four", "five", "six"}) {
        const QString path = f.filePath(QStringLiteral("tour/%1.vtl").arg(QLatin1String(name)));
        vtest::writeFile(path, kGalaDocument);
        paths << path;
    }
    for (const QString& path : paths) {
        f.unsavedAnswers = {UnsavedChangesChoice::Discard};
        vtest::await(f.docs()._openVtlDocument(path));
        ASSERT_EQ(f.docs().workspaceManager.currentPath, path);
    }
    QFile::remove(paths[4]);  // "five" has gone since

    const auto recentButtons = [&] {
        std::unique_ptr<QWidget> screen(f.docs()._buildShowControlLaunchScreen(nullptr));
        QStringList names;
        for (auto* b : screen->findChildren<QPushButton*>(QStringLiteral("recentShow")))
            names << b->text().section(QStringLiteral("   "), 0, 0);
        return names;
    };
    EXPECT_EQ(recentButtons(), (QStringList{"six", "four", "three", "two", "one"}));

    // A press on one opens it.
    {
        std::unique_ptr<QWidget> screen(f.docs()._buildShowControlLaunchScreen(nullptr));
        auto* two = screen->findChildren<QPushButton*>(QStringLiteral("recentShow")).value(3);
        ASSERT_NE(two, nullptr);
        f.unsavedAnswers = {UnsavedChangesChoice::Discard};
        two->click();
        ASSERT_TRUE(vtest::pumpUntil([&] { return f.docs().workspaceManager.currentPath == paths[1]; }));
    }
    EXPECT_EQ(recentButtons().value(0), QStringLiteral("two"));

    // Open and Save As start where the shows are; Save As suggests the show's own file.
    vtest::await(f.docs()._openExistingShowControl());  // cancelled
    EXPECT_EQ(f.picker->startFolder, QFileInfo(paths[1]).absolutePath());
    f.picker->startFolder.clear();
    vtest::await(f.docs()._saveNativeWorkspaceAs());  // cancelled
    EXPECT_EQ(f.picker->startFolder, QFileInfo(paths[1]).absolutePath());
    EXPECT_EQ(f.picker->suggestedNames.value(0), QStringLiteral("two.vtl"));
    (void)home;
}

TEST(DocumentLifecycle, RecoverySnapshotFollowsTheDirtyFlag)
{
    LifecycleFixture f;
    auto& home = f.boot();
    auto& docs = f.docs();
    const QString recoveryFile = f.recovery().recoveryService.recoveryFilePath();
    vtest::await(f.recovery()._saveWorkspaceRecoverySnapshot());  // no document: nothing
    EXPECT_FALSE(QFile::exists(recoveryFile));

    vtest::await(docs._createNewShowControl());
    home.didChangeAppLifecycleState(AppLifecycleState::Inactive);
    ASSERT_TRUE(
        vtest::pumpUntil([&] { return QFile::exists(recoveryFile) && !f.recovery().recoverySnapshotInProgress; }));
    EXPECT_EQ(f.recovery().recoveryService.loadRecoverySnapshot()->name, QStringLiteral("show control"));
    // The active-layout snapshot of the same focus loss holds the new show under its name.
    EXPECT_EQ(f.layouts()._readSavedLayouts().back()["name"], "show control");

    // Two focus losses in a row while the first is still writing: one write, and the second
    // request returns only once that write is done.
    vtest::LogCapture log;
    auto first = f.recovery()._saveWorkspaceRecoverySnapshot();
    EXPECT_TRUE(f.recovery().recoverySnapshotInProgress);
    bool secondDone = false;
    QCoro::connect(f.recovery()._saveWorkspaceRecoverySnapshot(), &home, [&] { secondDone = true; });
    vtest::await(std::move(first));
    EXPECT_TRUE(vtest::pumpUntil([&] { return secondDone; }));
    EXPECT_EQ(log.count(QStringLiteral("Workspace recovery snapshot saved.")), 1);

    // Saved and clean: the next snapshot attempt deletes the file.
    f.picker->answers = {f.filePath(QStringLiteral("a.vtl"))};
    vtest::await(docs._saveNativeWorkspaceAs());
    vtest::writeFile(recoveryFile, "left over");
    vtest::await(f.recovery()._saveWorkspaceRecoverySnapshot());
    EXPECT_FALSE(QFile::exists(recoveryFile));
}

// Pins the fault where a snapshot still being written when the show was saved came back
// afterwards and was offered at the next start.
TEST(DocumentLifecycle, ASaveDuringASnapshotWriteLeavesNoSnapshotBehind)
{
    LifecycleFixture f;
    f.boot();
    auto& docs = f.docs();
    vtest::await(docs._createNewShowControl());
    f.picker->answers = {f.filePath(QStringLiteral("a.vtl"))};
    auto snapshot = f.recovery()._saveWorkspaceRecoverySnapshot();
    ASSERT_TRUE(f.recovery().recoverySnapshotInProgress);
    EXPECT_TRUE(vtest::await(docs._saveNativeWorkspaceAs()));
    vtest::await(std::move(snapshot));
    EXPECT_FALSE(QFile::exists(f.recovery().recoveryService.recoveryFilePath()));
}

TEST(DocumentLifecycle, TheRecoveryOfferAtStartUp)
{
    const auto seed = [](LifecycleFixture& f) {
        WorkspaceRecoveryService service(f.dir.path() + QStringLiteral("/support"));
        VtlWorkspace w = VtlWorkspace::create(QStringLiteral("Lost Show"));
        w.configuration = WorkspaceConfigurationBridge::configurationFromSettings(
            Json::parse(R"({"app_display_title":"LOST TITLE"})"));
        service.saveRecoverySnapshot(w);
        return service.recoveryFilePath();
    };
    {
        LifecycleFixture f;
        const QString file = seed(f);
        f.recoveryAnswers = {RecoveryChoice::Recover};
        auto& home = f.boot();
        vtest::MessageLog messages(home);
        EXPECT_EQ(f.recoveryAsked, QStringList{QStringLiteral("LOST TITLE")});  // by its title, not its name
        EXPECT_FALSE(home.showLaunchScreen());
        EXPECT_EQ(home.displayTitle(), QStringLiteral("LOST TITLE"));
        EXPECT_TRUE(f.docs().workspaceManager.isDirty);
        EXPECT_FALSE(f.docs().workspaceManager.currentPath);
        EXPECT_EQ(home.activeLayoutName(), QStringLiteral("Lost Show"));
        EXPECT_TRUE(QFile::exists(file));  // until saved or discarded
        f.picker->answers = {std::nullopt};
        EXPECT_FALSE(vtest::await(f.docs()._saveNativeWorkspace()));
        EXPECT_EQ(f.picker->suggestedNames, QStringList{QStringLiteral("LOST_TITLE.vtl")});  // Save opened Save As
    }
    {
        LifecycleFixture f;
        const QString file = seed(f);
        f.recoveryAnswers = {RecoveryChoice::Later};
        auto& home = f.boot();
        EXPECT_TRUE(home.showLaunchScreen());
        EXPECT_TRUE(QFile::exists(file));
    }
    {
        LifecycleFixture f;
        const QString file = seed(f);
        f.recoveryAnswers = {RecoveryChoice::Discard};
        f.boot();
        EXPECT_FALSE(QFile::exists(file));
    }
    {
        // A document handed over by the shell at start-up is opened and suppresses the offer.
        LifecycleFixture f;
        const QString file = seed(f);
        vtest::writeFile(f.filePath(QStringLiteral("a.vtl")), kGalaDocument);
        vtest::writeFile(f.filePath(QStringLiteral("b.vtl")),
                         R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"Second"}})");
        f.pendingDocuments = {f.filePath(QStringLiteral("a.vtl")), f.filePath(QStringLiteral("b.vtl"))};
        f.unsavedAnswers = {UnsavedChangesChoice::Discard};
        auto& home = f.boot();
        EXPECT_TRUE(f.recoveryAsked.isEmpty());
        EXPECT_FALSE(home.showLaunchScreen());
        EXPECT_EQ(f.docs().workspaceManager.workspace().name, QStringLiteral("Second"));  // opened one after the other
        EXPECT_EQ(f.unsavedAsked, QStringList{QStringLiteral("a")});                      // named by its file, a.vtl
    }
    {
        LifecycleFixture f;
        const QString file = seed(f);
        Json newer = Json::parse(vtest::readFile(file).toStdString());
        newer["recoveryVersion"] = 2;
        vtest::writeFile(file, QByteArray::fromStdString(newer.dump()));
        f.boot();
        EXPECT_TRUE(f.recoveryAsked.isEmpty());
        EXPECT_TRUE(QFile::exists(file));
    }
}

// Pins the fault where quitting with a dirty show ended the process before its recovery copy
// was written.
TEST(DocumentLifecycle, QuittingWritesTheRecoverySnapshotBeforeReturning)
{
    LifecycleFixture f;
    auto& home = f.boot();
    vtest::await(f.docs()._createNewShowControl());
    vtest::await(home.saveCustomisationSettings(QStringLiteral("CHANGED AT QUIT")));
    home.didChangeAppLifecycleState(AppLifecycleState::Detached);
    const auto recovered = f.recovery().recoveryService.loadRecoverySnapshot();
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->configuration["appearance"]["displayTitle"], "CHANGED AT QUIT");
}

TEST(DocumentLifecycle, SecretsNeverReachADocument)
{
    LifecycleFixture f;
    // Where this console keeps them (the secure store), and where an older one may have left them.
    for (const char* key : {"network_passcode", "remote_pin", "admin_pin", "qlab_passcode"}) {
        f.settings->setString(QString::fromLatin1(key), QStringLiteral("SECRET-4711"));
        f.secure->entries[QString::fromLatin1(key)] = QStringLiteral("PASSCODE-0815");
    }
    f.boot();
    ASSERT_EQ(f.secure->entries.at(QStringLiteral("network_passcode")), QStringLiteral("PASSCODE-0815"));
    vtest::await(f.docs()._createNewShowControl());
    const QString path = f.filePath(QStringLiteral("s.vtl"));
    f.picker->answers = {path};
    vtest::await(f.docs()._saveNativeWorkspaceAs());
    vtest::await(f.recovery()._saveWorkspaceRecoverySnapshot());
    f.layouts()._captureCurrentLayout(QStringLiteral("x"));
    for (const QByteArray& text :
         {vtest::readFile(path), f.picker->lastSavedBytes,
          QByteArray::fromStdString(f.layouts()._captureCurrentLayout(QStringLiteral("x")).dump())})
        for (const char* secret : {"SECRET-4711", "PASSCODE-0815"})
            EXPECT_EQ(text.indexOf(secret), -1) << secret << " in " << text.left(80).toStdString();
    // The new show's layout load did not remove this Mac's passcode either; the older clear-text
    // copy in the settings goes once the passcode is read from the secure store.
    EXPECT_EQ(f.secure->entries.at(QStringLiteral("network_passcode")), QStringLiteral("PASSCODE-0815"));
}

// Pins the fault where a snapshot finishing after the console was gone touched freed state.
TEST(DocumentLifecycle, ASnapshotOutlivingTheControllerEndsQuietly)
{
    LifecycleFixture f;
    f.boot();
    vtest::await(f.docs()._createNewShowControl());
    auto snapshot = f.recovery()._saveWorkspaceRecoverySnapshot();
    ASSERT_TRUE(f.recovery().recoverySnapshotInProgress);
    f.state.reset();
    vtest::pumpFor(50);
    EXPECT_TRUE(snapshot.isReady());
}

// Pins the race where a show handed over at start was still being read on its worker when the
// recovery offer ran, and the offer came up over the show being opened.
TEST(DocumentLifecycle, TheRecoveryOfferWaitsForAShowStillBeingRead)
{
    LifecycleFixture f;
    f.boot();
    WorkspaceRecoveryService(f.dir.path() + QStringLiteral("/support"))
        .saveRecoverySnapshot(VtlWorkspace::create(QStringLiteral("Lost")));
    const QString path = f.filePath(QStringLiteral("a.vtl"));
    vtest::writeFile(path, kGalaDocument);
    auto opening = f.docs()._openVtlDocument(path);
    EXPECT_FALSE(f.docs().hasOpenDocument());
    vtest::await(f.recovery()._offerWorkspaceRecovery());
    EXPECT_TRUE(f.recoveryAsked.isEmpty());
    EXPECT_EQ(std::as_const(f.docs().workspaceManager).workspace().name, QStringLiteral("Gala"));
    vtest::await(std::move(opening));
}

// Pins that a save is written off the console's thread and reported only once the write ended:
// the call hands the event loop back before the file is written, a write that fails is reported
// as a failure and leaves the show dirty, and quitting meanwhile waits for the write rather than
// leaving a recovery copy of a show that was saved.
TEST(DocumentLifecycle, ASaveIsWrittenOffTheConsoleThreadAndReportedOnceWritten)
{
    LifecycleFixture f;
    auto& home = f.boot();
    vtest::MessageLog messages(home);
    auto& docs = f.docs();
    const QString recoveryFile = f.recovery().recoveryService.recoveryFilePath();
    vtest::await(docs._createNewShowControl());
    const QString path = f.filePath(QStringLiteral("show.vtl"));
    f.picker->answers = {path};
    ASSERT_TRUE(vtest::await(docs._saveNativeWorkspaceAs()));
    const auto titleInFile
        = [&] { return Json::parse(vtest::readFile(path).toStdString())["workspace"]["appearance"]["displayTitle"]; };

    vtest::await(home.saveCustomisationSettings(QStringLiteral("WRITTEN LATER")));
    std::optional<bool> saved;
    QCoro::connect(docs._saveNativeWorkspace(), &home, [&](bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(docs.workspaceManager.isDirty);
    EXPECT_NE(messages.messages.last(), QStringLiteral("Saved \"show\"."));
    ASSERT_TRUE(vtest::pumpUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);
    EXPECT_EQ(messages.messages.last(), QStringLiteral("Saved \"show\"."));
    EXPECT_FALSE(docs.workspaceManager.isDirty);
    EXPECT_EQ(titleInFile(), "WRITTEN LATER");

    // A file-size limit makes the writer thread's write fail part-way.
    vtest::await(home.saveCustomisationSettings(QStringLiteral("NEVER WRITTEN")));
    const bool failedSave = [&] {
        const FileSizeLimit limit(64);
        return vtest::await(docs._saveNativeWorkspace());
    }();
    EXPECT_FALSE(failedSave);
    EXPECT_TRUE(
        messages.messages.last().startsWith(QStringLiteral("Could not save \"show\": Could not write the file")))
        << messages.messages.last().toStdString();
    EXPECT_TRUE(docs.workspaceManager.isDirty);
    EXPECT_EQ(titleInFile(), "WRITTEN LATER");

    // A recovery snapshot asked for while the save is held on its writer waits for it, and then
    // finds the show saved: no recovery copy of a saved show is left for the next start.
    vtest::await(home.saveCustomisationSettings(QStringLiteral("SAVED AT FOCUS LOSS")));
    QSemaphore hold;
    docs.documentWriter().start([&hold] { hold.acquire(); });
    std::optional<bool> heldSave;
    QCoro::connect(docs._saveNativeWorkspace(), &home, [&](bool ok) { heldSave = ok; });
    bool snapshotDone = false;
    QCoro::connect(f.recovery()._saveWorkspaceRecoverySnapshot(), &home, [&] { snapshotDone = true; });
    vtest::pumpUntil([&] { return snapshotDone; }, 300);
    EXPECT_FALSE(snapshotDone);
    EXPECT_FALSE(QFile::exists(recoveryFile));
    hold.release();
    ASSERT_TRUE(vtest::pumpUntil([&] { return snapshotDone && heldSave; }));
    EXPECT_TRUE(*heldSave);
    EXPECT_FALSE(QFile::exists(recoveryFile));

    // Quitting with a save in flight returns once it is written and applied.
    vtest::await(home.saveCustomisationSettings(QStringLiteral("SAVED AT QUIT")));
    auto inFlight = docs._saveNativeWorkspace();
    home.didChangeAppLifecycleState(AppLifecycleState::Detached);
    EXPECT_EQ(titleInFile(), "SAVED AT QUIT");
    EXPECT_FALSE(docs.workspaceManager.isDirty);
    EXPECT_FALSE(QFile::exists(recoveryFile));
    EXPECT_TRUE(vtest::await(std::move(inFlight)));
}

// Pins that Save As writes the way a plain save does, on the writer thread: a write that fails is
// reported as that failure and leaves the show dirty and without the path, and a write queued
// behind one still running there lands, and is reported, only after it.
TEST(DocumentLifecycle, SaveAsIsWrittenOnTheWriterThreadAndReportedOnceWritten)
{
    LifecycleFixture f;
    auto& home = f.boot();
    vtest::MessageLog messages(home);
    auto& docs = f.docs();
    vtest::await(docs._createNewShowControl());
    vtest::await(home.saveCustomisationSettings(QStringLiteral("SAVED AS")));

    const QString failing = f.filePath(QStringLiteral("failing.vtl"));
    f.picker->answers = {failing};
    const bool failedSave = [&] {
        const FileSizeLimit limit(64);
        return vtest::await(docs._saveNativeWorkspaceAs());
    }();
    EXPECT_FALSE(failedSave);
    EXPECT_TRUE(
        messages.messages.last().startsWith(QStringLiteral("Could not save \"SAVED AS\": Could not write the file")))
        << messages.messages.last().toStdString();
    EXPECT_TRUE(docs.workspaceManager.isDirty);
    EXPECT_FALSE(docs.workspaceManager.currentPath);
    EXPECT_FALSE(QFile::exists(failing));

    const QString path = f.filePath(QStringLiteral("show.vtl"));
    f.picker->answers = {path};
    QSemaphore hold;
    docs.documentWriter().start([&hold] { hold.acquire(); });
    std::optional<bool> saved;
    QCoro::connect(docs._saveNativeWorkspaceAs(), &home, [&](bool ok) { saved = ok; });
    vtest::pumpUntil([&] { return saved.has_value(); }, 300);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_NE(messages.messages.last(), QStringLiteral("Saved \"show\"."));
    hold.release();
    ASSERT_TRUE(vtest::pumpUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);
    EXPECT_EQ(messages.messages.last(), QStringLiteral("Saved \"show\"."));
    EXPECT_FALSE(docs.workspaceManager.isDirty);
    EXPECT_EQ(docs.workspaceManager.currentPath, path);
    EXPECT_EQ(Json::parse(vtest::readFile(path).toStdString())["workspace"]["appearance"]["displayTitle"], "SAVED AS");
}
