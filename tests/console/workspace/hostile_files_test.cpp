// Crafted and damaged files reaching the controller: each is refused or set aside with a clear
// message, and the console goes on with nothing lost.
#include "lifecycle_fixture.h"

#include "console/platform/json_file_settings_store.h"
#include "console/workspace/workspace_recovery_service.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vantorel::console;
using vtest::LifecycleFixture;

namespace {

// Gives balanced brackets, so depth 3 is "[[[]]]". The text is well-formed JSON, which means a
// refusal has to come from the depth and not from a syntax error.
QByteArray deeplyNested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// The only file in `folder` whose name starts with `prefix`, or "".
QString onlyFileStartingWith(const QString& folder, const QString& prefix)
{
    const QStringList found = QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Files);
    // Two or more matches also give "", so a caller that asserts a non-empty result proves that
    // exactly one file was set aside.
    return found.size() == 1 ? QDir(folder).filePath(found.front()) : QString();
}

}  // namespace

// Pins the faults where a deeply nested recovery file or settings file crashed every start, and
// where a settings file set aside cost every setting without a word on screen.
TEST(HostileFiles, StartUpSetsAsideAnUnreadableRecoveryOrSettingsFileAndSaysWhere)
{
    // The flags choose which file is damaged. The "both" row matters most: one message then has to
    // report both files, with the settings sentence first and the recovery sentence later in the
    // same text.
    struct Case {
        const char* what;
        bool badRecovery;
        bool badSettings;
    };
    for (const Case c : {Case{"recovery", true, false}, Case{"settings", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.what);
        // A fresh fixture for each case keeps files set aside in one round from being counted in
        // the next, where onlyFileStartingWith() needs a single match.
        LifecycleFixture f;
        const QString support = f.dir.path() + QStringLiteral("/support");
        // Used here only for its paths, so the damaged file is planted under the name the service
        // itself reports.
        WorkspaceRecoveryService recovery(support);
        // Opening a file for writing does not create missing folders, so the directory has to
        // exist first.
        QDir().mkpath(recovery.directory());
        if (c.badRecovery)
            vtest::writeFile(recovery.recoveryFilePath(),
                             R"({"recoveryFormat":"vantorel-recovery","recoveryVersion":1,"workspace":)"
                                 + deeplyNested(100000) + "}");
        const QString settingsFile = f.filePath(QStringLiteral("settings.json"));
        vtest::writeFile(settingsFile,
                         c.badSettings ? R"({"mixer_host":)" + deeplyNested(60000) + "}"
                                       : QByteArray(R"({"mixer_host":"10.0.0.2"})"));
        // The order counts: the file is written first, the store is then made over it, and boot()
        // comes last so that start-up runs with this store.
        f.settings = std::make_shared<JsonFileSettingsStore>(settingsFile);

        QStringList messages;
        // Connected through beforeInit because the messages come during start-up; a connection
        // made after boot() returns would miss them.
        f.beforeInit = [&](VantorelHomeState& home) {
            QObject::connect(&home, &VantorelHomeState::actionMessageRequested,
                             [&](const QString& text, int) { messages << text; });
        };
        auto& home = f.boot();

        EXPECT_TRUE(home.initialised());
        EXPECT_TRUE(f.recoveryAsked.isEmpty());  // nothing offered
        EXPECT_TRUE(home.showLaunchScreen());
        ASSERT_FALSE(messages.isEmpty());
        // Only the last message is examined, so in the "both" case it must carry both reports.
        const QString last = messages.back();
        if (c.badRecovery) {
            // The original name must be free again while one renamed copy remains, which shows the
            // file was moved rather than deleted.
            EXPECT_FALSE(QFile::exists(recovery.recoveryFilePath()));
            const QString kept
                = onlyFileStartingWith(recovery.directory(), QStringLiteral("recovery.vtl-recovery.unreadable-"));
            // Stops here on an empty path, because the next check would otherwise pass on the
            // fixed words alone without proving that the message names the file.
            ASSERT_FALSE(kept.isEmpty());
            EXPECT_TRUE(last.contains(QStringLiteral("The recovery copy could not be read and was moved to ") + kept))
                << last.toStdString();
            EXPECT_TRUE(last.contains(QStringLiteral("nested more than 64 levels deep"))) << last.toStdString();
        }
        if (c.badSettings) {
            const QString kept = onlyFileStartingWith(f.dir.path(), QStringLiteral("settings.json.corrupt-"));
            ASSERT_FALSE(kept.isEmpty());
            EXPECT_TRUE(last.startsWith(
                QStringLiteral("The settings file could not be read, so the console started with default "
                               "settings. The old file was kept at ")
                + kept))
                << last.toStdString();
        } else {
            // With only the recovery file damaged, the stored settings must still be readable.
            EXPECT_EQ(f.settings->getString(QStringLiteral("mixer_host")), QStringLiteral("10.0.0.2"));
        }
    }
}

// Pins the faults where a document of 100,000 faders hung every later start, and where a layout
// far beyond any show was applied: both are refused before anything changes.
TEST(HostileFiles, AShowBeyondTheLimitsIsRefusedBeforeAnythingChanges)
{
    LifecycleFixture f;
    auto& home = f.boot();
    vtest::MessageLog messages(home);
    // A marker value: the layout below carries "BIG" for the same key, so finding "KEPT"
    // afterwards shows that its preferences were not applied.
    f.settings->setString(QStringLiteral("app_display_title"), QStringLiteral("KEPT"));

    Json faders = Json::array();
    for (int i = 0; i < 100000; ++i)
        faders.push_back(Json::object({{"label", "F"}}));
    Json document = Json::parse(R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"HUGE"}})");
    document["workspace"]["sound"]["faders"] = faders;
    const QString path = f.filePath(QStringLiteral("huge.vtl"));
    vtest::writeFile(path, QByteArray::fromStdString(document.dump()));
    vtest::await(f.docs()._openVtlDocument(path));
    // Comparing the whole list also proves that the refusal is the only message shown.
    EXPECT_EQ(messages.messages,
              QStringList{QStringLiteral(
                  "Could not open \"huge.vtl\": The show holds 100000 mixer faders; at most 1000 are allowed.")});
    EXPECT_FALSE(f.docs().hasOpenDocument());
    EXPECT_EQ(f.settings->getString(QStringLiteral("app_display_title")), QStringLiteral("KEPT"));

    Json layout = Json::parse(
        R"({"format":"vantorel-layout","version":1,"name":"BIG","preferences":{"app_display_title":"BIG"}})");
    Json buttons = Json::array();
    // The <= is deliberate: it runs from 0 to 10000 and makes 10001 buttons, one more than the
    // limit.
    for (int i = 0; i <= 10000; ++i)
        buttons.push_back(Json::object({{"label", "B"}}));
    // The buttons go in as a string of JSON text, not as an array, so the limit has to be applied
    // to what the text holds.
    layout["preferences"]["main_cue_buttons"] = buttons.dump();
    EXPECT_EQ(vtest::errorOf(f.layouts().loadShowLayout(layout)),
              "The show holds 10001 buttons; at most 10000 are allowed.");
    EXPECT_EQ(f.settings->getString(QStringLiteral("app_display_title")), QStringLiteral("KEPT"));

    // Import refuses it too, before it reaches the saved layouts.
    const QString file = f.filePath(QStringLiteral("big.json"));
    vtest::writeFile(file, QByteArray::fromStdString(layout.dump()));
    f.picker->answers.push_back(file);
    EXPECT_EQ(vtest::errorOf(f.layouts().importShowLayout()),
              "The show holds 10001 buttons; at most 10000 are allowed.");
    EXPECT_TRUE(f.layouts()._readSavedLayouts().empty());
    (void)home;
}

// Pins the fault where a logo that is not Base64 was decoded into junk bytes and made the logo.
TEST(HostileFiles, ALogoThatIsNotBase64OrTooLargeLeavesTheLogoUnchanged)
{
    LifecycleFixture f;
    auto& home = f.boot();
    vtest::MessageLog messages(home);
    const QString current = f.filePath(QStringLiteral("current.png"));
    vtest::writeFile(current, "CURRENT");
    f.settings->setString(QStringLiteral("custom_logo_path"), current);

    // Each row breaks one rule. The first has a valid length of eight but characters outside the
    // alphabet; the second has six characters, not a multiple of four; the third is padded but
    // split by a newline. The last is well-formed, and its 15 MiB of text decodes at three bytes
    // per four characters to 11.25 MiB, so only the size can refuse it.
    const struct {
        const char* what;
        std::string logo;
        QString notice;
    } cases[] = {
        {"stray characters", "iVBO!!!!", QStringLiteral("The logo is not valid Base64; the previous logo was kept.")},
        {"no padding", "TE9HTw", QStringLiteral("The logo is not valid Base64; the previous logo was kept.")},
        {"line breaks", "TE9H\nTw==", QStringLiteral("The logo is not valid Base64; the previous logo was kept.")},
        {"too large", std::string(15 * 1024 * 1024, 'A'),
         QStringLiteral("The logo is larger than 10 MB; the previous logo was kept.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.messages.clear();
        Json document = Json::parse(R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"LOGO"}})");
        document["assets"]["logoBase64"] = c.logo;
        const QString path = f.filePath(QStringLiteral("logo.vtl"));
        vtest::writeFile(path, QByteArray::fromStdString(document.dump()));
        // Set again in every round, before the open, so that a question about unsaved changes has
        // an answer ready.
        f.unsavedAnswers = {UnsavedChangesChoice::Discard};
        vtest::await(f.docs()._openVtlDocument(path));
        // A bad logo does not stop the document from opening; the notice is added to the usual
        // success message, which takes its name from the file and not from the workspace name
        // "LOGO".
        EXPECT_EQ(messages.messages, QStringList{QStringLiteral("Opened workspace: logo – ") + c.notice});
        EXPECT_EQ(f.settings->getString(QStringLiteral("custom_logo_path")), current);
        // No logo file may be left behind either, even though the setting still points to the old
        // one.
        EXPECT_FALSE(QFile::exists(f.supportPath(QStringLiteral("workspace_custom_logo.png"))));

        messages.messages.clear();
        // The preferences are empty, so the logo is the only thing this layout could change.
        Json layout = Json::parse(R"({"format":"vantorel-layout","version":1,"name":"L","preferences":{}})");
        layout["customLogoBase64"] = c.logo;
        vtest::await(f.layouts().loadShowLayout(layout));
        // Looks for the notice among the messages, since loading a layout may show others as well.
        EXPECT_TRUE(messages.messages.contains(c.notice));
        EXPECT_EQ(f.settings->getString(QStringLiteral("custom_logo_path")), current);
        EXPECT_FALSE(QFile::exists(f.supportPath(QStringLiteral("layout_custom_logo.png"))));
    }

    // CHOOSE COMPANY LOGO refuses a huge image before copying it.
    messages.messages.clear();
    const QString huge = f.filePath(QStringLiteral("huge.png"));
    {
        // The inner block closes the file before the picker hands it over. Resizing gives 11 MiB
        // without any image data, yet the expected message speaks of size, so the size check has
        // to come before any check of the content.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(11 * 1024 * 1024));
    }
    f.picker->answers.push_back(huge);
    vtest::await(home.chooseCustomLogo());
    EXPECT_EQ(messages.messages, QStringList{QStringLiteral("Could not load logo: The logo is larger than 10 MB.")});
    EXPECT_EQ(f.settings->getString(QStringLiteral("custom_logo_path")), current);
}
