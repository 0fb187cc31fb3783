// Saves of several settings keys once stopped at the first failed write, leaving some keys new and
// some old (a renamed announcement category came back empty after a restart), and opening a show
// rewrote the settings file once per key.
#include "lifecycle_fixture.h"

#include "console/platform/atomic_file.h"
#include "console/platform/json_file_settings_store.h"

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

using Snapshot = std::vector<std::pair<QString, std::optional<SettingValue>>>;

// Copies keys and values in the store's own order, so comparing two snapshots notices added,
// removed and changed keys alike.
Snapshot snapshotOf(const SettingsStore& store)
{
    Snapshot out;
    for (const QString& key : store.keys())
        out.emplace_back(key, store.value(key));
    return out;
}

// Fills the title, buttons, categories, operator tabs and logo, so opening it has several settings
// to change in one go.
const QByteArray kShow = R"({"format":"vantorel-workspace","schemaVersion":1,
  "workspace":{"name":"Gala","appearance":{"displayTitle":"GALA NIGHT"},
    "qlab":{"buttons":[{"label":"OPEN","cue":"1","color":"","categoryId":"ACT 1","action":"GO"}],"categories":["ACT 1"],
            "selectedCategory":"ACT 1","transportControls":{"ACT 1":["go"]},"cueMappings":{},"workspaceID":"WS-GALA"},
    "sound":{"faders":[]},"operatorInterface":{"qlab":true,"sound":false,"announcements":true}},
  "assets":{"logoBase64":"iVBORw0KGgo="},"metadata":{}})";

// Runs the saves against a real settings file, once with the write failing and once with it
// succeeding. Both runs must call the store's write hook exactly once; the failed one must leave
// memory and file as they were and tell the operator.
TEST(SettingsTransactions, EveryMultiKeySaveIsOneWriteAndAFailedOneLeavesEveryKeyOld)
{
    struct Case {
        const char* name;
        std::function<void(vtest::LifecycleFixture&, VantorelHomeState&)> save;
    };
    const Case cases[] = {
        {"QLab control buttons",
         [](auto&, VantorelHomeState& home) {
             // front() needs a button to exist; the main_cue_buttons value stored before boot
             // provides "ONE".
             home.editMainCueLists([](MainCueLists l) { l.buttons.front().label = QStringLiteral("RENAMED"); });
             home.editMainCueLists([&](MainCueLists l) { l.categories << QStringLiteral("ACT 2"); });
             vtest::await(home.saveMainCueButtons());
         }},
        {"renamed announcement category",
         [](auto&, VantorelHomeState& home) {
             home.editAnnouncementLists([&](AnnouncementLists l) { l.categories << QStringLiteral("intermission"); });
             vtest::await(home.saveAnnouncementButtons());
         }},
        {"operator tabs",
         [](auto&, VantorelHomeState& home) { vtest::await(home.saveOperatorTabVisibility(true, false, false)); }},
        {"new show", [](vtest::LifecycleFixture& f, auto&) { vtest::await(f.docs()._createNewShowControl()); }},
        {"open a show",
         [](vtest::LifecycleFixture& f, auto&) {
             const QString path = f.filePath(QStringLiteral("gala.vtl"));
             // Writes the show file directly, not through the store's hook, so it does not add to
             // the count.
             vtest::writeFile(path, kShow);
             vtest::await(f.docs()._openVtlDocument(path));
         }},
        {"load a layout",
         [](vtest::LifecycleFixture& f, auto&) {
             Json layout = Json::parse(R"({"name":"Matinee","preferences":{"app_display_title":"MATINEE",
                 "operator_tab_sound":false,"main_cue_categories":"[\"A\",\"B\"]"}})");
             // A load reports to its caller, the LAYOUTS tab, by throwing.
             const std::string error = vtest::await(vtest::caught(f.layouts().loadShowLayout(layout)));
             // Passes the error on as a message, so the check of the message log below works for
             // this case too.
             if (error != "(no error)")
                 f.state->showDocumentMessage(QString::fromStdString(error));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool fail : {true, false}) {
            SCOPED_TRACE(fail ? "the write fails" : "the write succeeds");
            vtest::LifecycleFixture f;
            const QString path = f.filePath(QStringLiteral("settings.json"));
            auto store = std::make_shared<JsonFileSettingsStore>(path);
            // Stored before boot(), so the controller starts with these values and the saves have
            // something old to replace.
            store->setString(QStringLiteral("app_display_title"), QStringLiteral("BEFORE"));
            store->setString(QStringLiteral("main_cue_buttons"),
                             QStringLiteral(R"([{"label":"ONE","cue":"1","categoryId":"GENERAL"}])"));
            f.settings = store;
            auto& home = f.boot();
            vtest::MessageLog messages(home);
            // Taken after start-up, so anything boot() itself changes belongs to the old state and
            // is not blamed on the save.
            const Snapshot before = snapshotOf(*store);
            const QByteArray bytesBefore = vtest::readFile(path);

            int writes = 0;
            // Counts the call, then either returns an error text without touching the file or
            // hands over to the real atomic write.
            store->writeFile = [&](const QString& p, const QByteArray& bytes) {
                ++writes;
                return fail ? QStringLiteral("Injected full disk.") : writeFileAtomically(p, bytes);
            };
            c.save(f, home);
            // Gives delayed work a chance to run, so a late second write is still counted.
            vtest::pumpFor(20);
            // The hook refers to the local counter, which is destroyed before the store and the
            // fixture. Putting the real function back keeps a write during their teardown from
            // reaching a dead variable.
            store->writeFile = writeFileAtomically;

            EXPECT_EQ(writes, 1);
            if (fail) {
                EXPECT_TRUE(snapshotOf(*store) == before) << "some keys are new after a failed save";
                EXPECT_EQ(vtest::readFile(path), bytesBefore);
                EXPECT_FALSE(messages.messages.filter(QStringLiteral("Injected full disk.")).isEmpty())
                    << messages.messages.join(" | ").toStdString();
            } else {
                // Without this, a save that wrote the old content again would pass the count.
                EXPECT_FALSE(snapshotOf(*store) == before) << "the save changed nothing";
                // What memory holds is what the next start reads.
                const JsonFileSettingsStore reread(path);
                EXPECT_TRUE(snapshotOf(reread) == snapshotOf(*store));
            }
        }
    }
}

// Uses the in-memory store and its write counter to show that an abandoned transaction, nested or
// not, restores the old values without a write.
TEST(SettingsTransactions, NestedAndAbandonedTransactionsKeepAllOrNothing)
{
    InMemorySettingsStore store;
    store.setString(QStringLiteral("a"), QStringLiteral("old"));
    const int writesBefore = store.writeCount;
    {
        SettingsTransaction outer(store);
        store.setString(QStringLiteral("a"), QStringLiteral("new"));
        {
            SettingsTransaction inner(store);
            store.setString(QStringLiteral("b"), QStringLiteral("new"));
            // Destroyed without commit, as when a step throws.
        }
        // The inner transaction ended without a commit, so the outer one can no longer succeed.
        // Its own change to "a" is undone together with the inner change to "b".
        EXPECT_FALSE(outer.commit());
    }
    EXPECT_EQ(store.getString(QStringLiteral("a")), QStringLiteral("old"));
    EXPECT_FALSE(store.contains(QStringLiteral("b")));
    EXPECT_EQ(store.writeCount, writesBefore);

    {
        SettingsTransaction t(store);
        store.setString(QStringLiteral("a"), QStringLiteral("new"));
        // Changes the same key twice. The rollback must return to "old", the value from before the
        // transaction, not to the "new" set in between, and "c", which did not exist, must
        // disappear again.
        store.remove(QStringLiteral("a"));
        store.setString(QStringLiteral("c"), QStringLiteral("new"));
    }
    EXPECT_EQ(store.getString(QStringLiteral("a")), QStringLiteral("old"));
    EXPECT_FALSE(store.contains(QStringLiteral("c")));
    EXPECT_EQ(store.writeCount, writesBefore);
}

}  // namespace
}  // namespace vantorel::console
