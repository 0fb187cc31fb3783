/*
 * Checks how workspace files are opened, refused, converted, saved and recovered, using real files
 * in temporary folders. The tests write exact bytes, run the file service, the manager or the
 * recovery service on them, and compare error texts, file contents and the dirty flag. The manager
 * tests centre on one rule: a document is dirty when its content differs from what was last opened
 * or saved, whatever sequence of synchronisations and saves led there. Saving is exercised both in
 * one call and in its split form, where a save is prepared, written and then finished, and the
 * document may change in between.
 */
#include "console/workspace/workspace_manager.h"
#include "console/workspace/workspace_recovery_service.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

#include <csignal>
#include <sys/resource.h>
#include <utility>

using namespace vantorel::console;

namespace {

// Replaces the whole file. The data reaches the disk when the QFile is destroyed on return, so a
// caller can open the path straight away. A failed ASSERT leaves only this helper, not the test
// that called it.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A file that cannot be opened reads as empty, the same as a file with nothing in it.
QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns a thrown std::exception into its text, so that one comparison checks both that the call
// failed and what it said. A call that succeeds gives "(no error)", which matches none of the
// expected messages; an exception of another type passes through to the test framework.
template <typename F> std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// A small valid workspace without metadata or assets. Tests compare a file against these exact
// bytes to show that it was not rewritten.
const QByteArray kDocument
    = R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"Gala","qlab":{"buttons":[]}}})";

}  // namespace

// Each case is a small file with one thing wrong and the complete message it must produce, so both
// the choice of check and the reported position are pinned.
TEST(WorkspaceFileService, OpenRefusesWhatIsNotADocument)
{
    QTemporaryDir dir;
    // Columns count from 1. In comma.vtl the comma is character 32 and the brace that cannot
    // follow it is 33. In deep.vtl the text before the brackets is 77 characters long and has two
    // objects open, so the 63rd bracket is level 65 and stands at column 140. In deep-layout.vtl
    // the same bracket follows 59 characters, hence 122. The count limits are each passed by
    // exactly one: 10000 repeated buttons and a last one make 10001.
    const struct {
        const char* file;
        QByteArray content;
        std::string message;
    } cases[] = {
        {"array.vtl", "[]", "The selected file does not contain a valid workspace document."},
        {"comma.vtl", R"({"format": "vantorel-workspace",})",
         "The selected file is not valid JSON. Line 1, column 33."},
        {"empty.vtl", "", "The selected file is not valid JSON. Line 1, column 1."},
        {"bad-utf8.vtl", "{\"format\": \"\xff\"}", "The selected file is not valid JSON. Line 1, column 13."},
        // Hostile files: refused in the operator's words, never with the parser's exception text,
        // and never by overflowing the stack while the document is copied.
        {"deep.vtl",
         QByteArray(R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"D","x":)")
             + QByteArray(100000, '[') + QByteArray(100000, ']') + "}}",
         "The selected file is nested more than 64 levels deep (line 1, column 140)."},
        {"deep-layout.vtl",
         QByteArray(R"({"format":"vantorel-layout","version":1,"preferences":{"a":)") + QByteArray(100000, '[')
             + QByteArray(100000, ']') + "}}",
         "The selected file is nested more than 64 levels deep (line 1, column 122)."},
        {"huge-number.vtl", R"({"format":"vantorel-workspace","schemaVersion":1,
  "workspace":{"name":"N","sound":{"level": 1e400}}})",
         "The selected file holds a number too large to represent (line 2, column 45)."},
        {"many-buttons.vtl",
         QByteArray(R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"B","qlab":{"buttons":[)")
             + QByteArray("{\"label\":\"A\"},").repeated(10000) + "{\"label\":\"A\"}]}}}",
         "The show holds 10001 buttons; at most 10000 are allowed."},
        {"many-faders.vtl",
         QByteArray(R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"F","sound":{"faders":[)")
             + QByteArray("{},").repeated(1000) + "{}]}}}",
         "The show holds 1001 mixer faders; at most 1000 are allowed."},
        {"many-categories.vtl",
         QByteArray(R"({"format":"vantorel-layout","version":1,"preferences":{"main_cue_categories":"[)")
             + QByteArray("\\\"C\\\",").repeated(1000) + "\\\"C\\\"]\"}}",
         "The show holds 1001 QLab categories; at most 1000 are allowed."},
        {"long-label.vtl",
         QByteArray(
             R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"L","announcements":{"stopButtons":[{"label":")")
             + QByteArray(1001, 'x') + "\"}]}}}",
         "The label of SHOW STOPS button 1 is longer than 1000 characters."},
        {"newer.vtl", R"({"format":"vantorel-workspace","schemaVersion":2})",
         "This workspace was created with a newer version of Vantorel (schema 2)."},
        {"layout-v2.vtl", R"({"format":"vantorel-layout","version":2,"preferences":{}})",
         "This legacy VTL version is not supported."},
    };
    WorkspaceFileService service;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        writeText(path, c.content);
        // The whole text is compared, so a message that merely starts correctly, or carries parser
        // wording as well, fails.
        EXPECT_EQ(errorOf([&] { service.openWorkspace(path); }), c.message) << c.file;
    }
    // Beyond the size limit: refused without being read.
    const QString big = dir.filePath(QStringLiteral("big.vtl"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing gives the file its length without the test having to produce 65 MB of content.
        ASSERT_TRUE(f.resize(65 * 1024 * 1024));
    }
    EXPECT_EQ(errorOf([&] { service.openWorkspace(big); }), "The selected file is larger than the 64 MB allowed.");
    const QString missing = dir.filePath(QStringLiteral("missing.vtl"));
    EXPECT_EQ(errorOf([&] { service.openWorkspace(missing); }),
              "Workspace file does not exist. (" + missing.toStdString() + ")");
    // A folder exists but is not a file, and gets the same answer as a missing path. The first 30
    // characters are exactly that sentence, without the path that follows in parentheses.
    EXPECT_EQ(errorOf([&] { service.openWorkspace(dir.path()); }).substr(0, 30), "Workspace file does not exist.");
}

// An old layout is converted while it is opened: the name is trimmed, known preferences move into
// the configuration, and the originals are kept under legacyCompatibility. The result counts as
// clean and keeps the path of the layout file.
TEST(WorkspaceManager, OpensALayoutFileAsAConvertedDocumentKeepingItsPath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.vtl"));
    writeText(path, R"({"format":"vantorel-layout","version":1,"name":" Old ","createdAt":5,
        "preferences":{"app_display_title":"OLD","network_remote_port":"9000","network_passcode":"1234"},"customLogoBase64":"iVBO"})");
    WorkspaceManager manager;
    const VtlWorkspace& w = manager.openWorkspace(path);
    EXPECT_EQ(w.name, QStringLiteral("Old"));
    EXPECT_EQ(manager.currentPath, path);
    EXPECT_FALSE(manager.isDirty);
    EXPECT_EQ(w.configuration["appearance"]["displayTitle"], "OLD");
    // The layout says nothing about this setting, yet the converted document has the key, with
    // empty text.
    EXPECT_EQ(w.configuration["qlab"]["workspaceID"], "");
    const Json& legacy = w.configuration["legacyCompatibility"];
    EXPECT_EQ(legacy["sourceFormat"], "vantorel-layout");
    EXPECT_EQ(legacy["originalPreferences"]["network_remote_port"], "9000");
    // A secret an old layout carried never enters the document.
    EXPECT_FALSE(legacy["originalPreferences"].contains("network_passcode"));
    EXPECT_EQ(w.assets["logoBase64"], "iVBO");
    // Iteration follows the order in which the object stores its keys. Sorted by name, importedAt
    // would come before modifiedAt, so this also pins that the metadata keeps its own order.
    std::vector<std::string> keys;
    for (auto it = w.metadata.begin(); it != w.metadata.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "modifiedAt", "importedAt", "importedFromLegacy"}));
    EXPECT_EQ(w.metadata["createdAt"], w.metadata["importedAt"]);  // a number is no creation time
}

// Walks one manager through its states in turn: nothing open, new without a path, opened, changed,
// changed back, saved and recovered. Each step relies on the state left by the one before.
TEST(WorkspaceManager, StateErrorsAndDirtyRules)
{
    QTemporaryDir dir;
    WorkspaceManager manager;
    // Each of these needs a document, and with none open they must all fail with the same message.
    for (const auto& op :
         std::vector<std::function<void()>>{[&] { manager.save(); }, [&] { manager.markDirty(); },
                                            [&] { manager.adoptSavedPath(QStringLiteral("/x.vtl")); },
                                            [&] { manager.updateConfiguration(Json::object()); },
                                            [&] { manager.synchroniseWorkspace(Json::object(), Json::object()); }})
        EXPECT_EQ(errorOf(op), "No workspace is currently open.");

    manager.newWorkspace(QStringLiteral("show control"));
    EXPECT_TRUE(manager.isDirty);
    // A new workspace has no path to write to, so save() refuses and leaves choosing one to Save
    // As.
    EXPECT_EQ(errorOf([&] { manager.save(); }), "This workspace has no file path. Use Save As.");
    // A path made only of spaces counts as no path.
    EXPECT_EQ(errorOf([&] { manager.adoptSavedPath(QStringLiteral("   ")); }), "A valid file path is required.");
    // Without a saved snapshot even equal content stays dirty.
    manager.synchroniseWorkspace(Json::object(), manager.workspace().configuration);
    EXPECT_TRUE(manager.isDirty);

    const QString path = dir.filePath(QStringLiteral("gala.vtl"));
    writeText(path, kDocument);
    manager.openWorkspace(path);
    // The default is a null Json, so the comparison further down also works when the opened
    // document has no modification time.
    const Json stamp = manager.workspace().metadata.value("modifiedAt", Json());
    const Json same = Json::parse(R"({"qlab":{"buttons":[]}})");
    // Assets come first and the configuration second. The content equals what was opened, so
    // neither the dirty flag nor the modification time may move.
    manager.synchroniseWorkspace(Json::object(), same);
    EXPECT_FALSE(manager.isDirty);
    EXPECT_EQ(manager.workspace().metadata.value("modifiedAt", Json()), stamp);

    // Only the assets differ here, which shows that they count as content just as the
    // configuration does.
    manager.synchroniseWorkspace(Json::parse(R"({"logoBase64":"AA=="})"), same);
    EXPECT_TRUE(manager.isDirty);
    EXPECT_TRUE(manager.workspace().metadata.contains("modifiedAt"));
    manager.synchroniseWorkspace(Json::object(), same);
    EXPECT_FALSE(manager.isDirty);  // back to the saved content

    // The same sections in another order are a change.
    WorkspaceManager ordered;
    // Overwrites the file the first manager has open. That manager keeps its document in memory
    // and is not affected.
    writeText(path, R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"G","a":{},"b":{}}})");
    ordered.openWorkspace(path);
    ordered.synchroniseWorkspace(Json::object(), Json::parse(R"({"b":{},"a":{}})"));
    EXPECT_TRUE(ordered.isDirty);

    manager.save();
    EXPECT_FALSE(manager.isDirty);
    // The file held the workspace named "G" until this save, so finding "Gala" proves that save()
    // wrote the manager's own document, although it was not dirty.
    EXPECT_EQ(Json::parse(readText(path).toStdString())["workspace"]["name"], "Gala");

    // A recovered document belongs to no file: the path and the saved snapshot are dropped, and
    // with nothing to compare against it is dirty.
    manager.restoreRecoveredWorkspace(VtlWorkspace::create(QStringLiteral("R")));
    EXPECT_TRUE(manager.isDirty);
    EXPECT_FALSE(manager.currentPath);
    EXPECT_FALSE(manager.savedSnapshot());
}

// Pins the fault where a save that could not be written lost the old file or was taken as done.
TEST(WorkspaceManager, AFailedSaveKeepsTheOldFileThePathAndTheDirtyFlag)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gala.vtl"));
    writeText(path, kDocument);
    WorkspaceManager manager;
    manager.openWorkspace(path);
    Json big = Json::object();
    // 64 KB of text in one field makes the document far larger than the 4096 bytes the limit below
    // lets through.
    big["qlab"]["notes"] = std::string(64 * 1024, 'x');
    manager.synchroniseWorkspace(Json::object(), big);

    // A file-size limit makes the write fail part-way, even for root (unlike permissions).
    std::signal(SIGXFSZ, SIG_IGN);
    // The old limits are kept to be put back. Only the soft limit is lowered, since a process
    // without privileges may raise that again but not a lowered hard limit. SIGXFSZ is ignored
    // because its default action would end the process, whereas an ignored signal lets the write
    // return an error.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // errorOf() catches the failure, so the line that lifts the limit is reached and later writes
    // by this process are not cut short.
    const std::string error = errorOf([&] { manager.save(); });
    ::setrlimit(RLIMIT_FSIZE, &old);

    // rfind with position 0 matches only at the start, so this tests a prefix and leaves the rest
    // of the message open.
    EXPECT_EQ(error.rfind("Could not write the file", 0), 0u) << error;
    EXPECT_EQ(readText(path), kDocument);
    EXPECT_TRUE(manager.isDirty);
    EXPECT_EQ(manager.currentPath, path);
    // Hidden files are listed too, so a temporary file left behind by the failed write would show
    // up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("gala.vtl")});
    // With the limit lifted the same document saves normally, so the failure left the manager
    // usable.
    manager.save();
    EXPECT_FALSE(manager.isDirty);
}

// Pins the fault where a recovery file that cannot be read (here nested 100,000 levels deep)
// was read again at every start, and crashed every start: it is moved aside once, and logged.
TEST(WorkspaceRecoveryService, AnUnreadableSnapshotIsMovedAsideOnce)
{
    QTemporaryDir dir;
    WorkspaceRecoveryService recovery(dir.path());
    // The folder has to exist before the test can put its own broken file there; no snapshot has
    // been saved that might have created it.
    QDir().mkpath(recovery.directory());
    // In the first case 70 characters and one open object come before the brackets, so the 64th
    // bracket is level 65, at column 134. The second text ends after 19 characters, and the error
    // is placed one past the end, at 20.
    const struct {
        const char* what;
        QByteArray content;
        QString reason;
    } cases[] = {
        {"deep",
         QByteArray(R"({"recoveryFormat":"vantorel-recovery","recoveryVersion":1,"workspace":)")
             + QByteArray(100000, '[') + QByteArray(100000, ']') + "}",
         QStringLiteral("The file is nested more than 64 levels deep (line 1, column 134).")},
        {"not JSON", "{\"recoveryFormat\": ", QStringLiteral("The file is not valid JSON. Line 1, column 20.")},
    };
    for (const auto& c : cases) {
        writeText(recovery.recoveryFilePath(), c.content);
        // Starts capturing before the load, because the message is logged during it.
        vtest::LogCapture log;
        QString notice;
        EXPECT_FALSE(recovery.loadRecoverySnapshot(&notice).has_value()) << c.what;
        EXPECT_FALSE(QFile::exists(recovery.recoveryFilePath())) << c.what;
        const QStringList kept
            = QDir(recovery.directory()).entryList({QStringLiteral("recovery.vtl-recovery.unreadable-*")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1) << c.what;
        const QString keptPath = QDir(recovery.directory()).filePath(kept.front());
        // The file is moved, not rewritten: the copy holds the same bytes and remains available
        // for inspection.
        EXPECT_EQ(readText(keptPath), c.content) << c.what;
        EXPECT_EQ(notice.toStdString(),
                  QStringLiteral("The recovery copy could not be read and was moved to %1. %2")
                      .arg(keptPath, c.reason)
                      .toStdString());
        EXPECT_TRUE(log.containsPrefix(QStringLiteral("Recovery file %1 could not be read and was moved to %2")
                                           .arg(recovery.recoveryFilePath(), keptPath)));
        // Removed so that the next case again finds exactly one moved file.
        QFile::remove(keptPath);
        // Nothing left to read at the next start.
        EXPECT_FALSE(recovery.loadRecoverySnapshot().has_value());
    }
}

// A snapshot must round-trip, and one that parses but has the wrong format, version or workspace
// is passed over in silence. Unlike an unreadable file, it stays where it is and gives no notice.
TEST(WorkspaceRecoveryService, OnlyAWholeVersionOneSnapshotIsOffered)
{
    QTemporaryDir dir;
    WorkspaceRecoveryService recovery(dir.path());
    EXPECT_FALSE(recovery.loadRecoverySnapshot());
    VtlWorkspace w = VtlWorkspace::create(QStringLiteral("Gala"));
    w.configuration["qlab"]["x"] = 1;
    recovery.saveRecoverySnapshot(w);
    const QByteArray written = readText(recovery.recoveryFilePath());
    // Pins the layout of the file as well as its values: two-space indentation, with format,
    // version and time as the first keys in that order.
    EXPECT_TRUE(written.startsWith(
        "{\n  \"recoveryFormat\": \"vantorel-recovery\",\n  \"recoveryVersion\": 1,\n  \"recoveredAt\": \""));
    EXPECT_EQ(recovery.loadRecoverySnapshot(), w);

    const Json document = w.toJson();
    // Builds a valid recovery object and changes just what the patch names. A JSON merge patch
    // merges objects key by key and replaces anything else, so {"workspace": []} swaps the
    // workspace for an array, while the patch with schemaVersion 2 leaves the other workspace
    // fields in place.
    const auto snapshot = [&](const char* patch) {
        Json o = WorkspaceRecoveryService::recoveryObject(w, QStringLiteral("2026-01-01T00:00:00.000Z"));
        o.merge_patch(Json::parse(patch));
        return QByteArray::fromStdString(o.dump());
    };
    // The version is compared as a number: 1.0 is accepted as 1, while the text "1" is not.
    const struct {
        const char* what;
        QByteArray content;
        bool offered;
    } cases[] = {
        {"version 1.0", snapshot(R"({"recoveryVersion": 1.0})"), true},
        {"version 2", snapshot(R"({"recoveryVersion": 2})"), false},
        {"version text", snapshot(R"({"recoveryVersion": "1"})"), false},
        {"other format", snapshot(R"({"recoveryFormat": "vantorel-workspace"})"), false},
        {"workspace not an object", snapshot(R"({"workspace": []})"), false},
        {"workspace invalid", snapshot(R"({"workspace": {"format": "vantorel-workspace", "schemaVersion": 2}})"),
         false},
        {"an array", "[]", false},
    };
    for (const auto& c : cases) {
        writeText(recovery.recoveryFilePath(), c.content);
        QString notice;
        EXPECT_EQ(recovery.loadRecoverySnapshot(&notice).has_value(), c.offered) << c.what;
        EXPECT_TRUE(QFile::exists(recovery.recoveryFilePath())) << c.what;  // another format or version stays
        EXPECT_EQ(notice, QString()) << c.what;
    }
    // None of the cases left a moved-aside copy beside the snapshot.
    EXPECT_EQ(QDir(recovery.directory()).entryList(QDir::Files), QStringList{QStringLiteral("recovery.vtl-recovery")});
    recovery.clearRecoverySnapshot();
    EXPECT_FALSE(QFile::exists(recovery.recoveryFilePath()));
    recovery.clearRecoverySnapshot();  // nothing to delete is no error
}

// Pins that the snapshots the manager keeps never hide a change: one made through workspace(),
// a synchronisation that brings the saved content back, content synchronised while a save was
// being written, a write that failed, a document replaced before its save ended.
TEST(WorkspaceManager, KeptSnapshotsFollowEveryChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gala.vtl"));
    writeText(path, kDocument);
    WorkspaceManager manager;
    manager.openWorkspace(path);
    // The expected snapshot is computed from the document's own bytes, independently of the
    // manager.
    EXPECT_EQ(manager.savedSnapshot(), VtlWorkspace::fromJson(Json::parse(kDocument.toStdString())).contentSnapshot());
    // std::as_const makes this a read through a const manager. The plain workspace() gives a
    // document that can be edited, which the rename below uses.
    const Json opened = std::as_const(manager).workspace().configuration;
    Json changed = opened;
    changed["qlab"]["buttons"].push_back(Json::object({{"label", "NEW"}}));

    const std::string stamp = std::as_const(manager).workspace().metadata.value("modifiedAt", "");
    manager.synchroniseWorkspace(Json::object(), opened);
    EXPECT_FALSE(manager.isDirty);
    EXPECT_EQ(std::as_const(manager).workspace().metadata.value("modifiedAt", ""), stamp);

    // The name is part of the content but is not passed to synchroniseWorkspace(), so the call
    // must notice an edit made directly on the document even though the configuration it receives
    // is unchanged.
    manager.workspace().name = QStringLiteral("Renamed");
    manager.synchroniseWorkspace(Json::object(), opened);
    EXPECT_TRUE(manager.isDirty);
    manager.workspace().name = QStringLiteral("Gala");
    manager.synchroniseWorkspace(Json::object(), opened);
    EXPECT_FALSE(manager.isDirty);

    manager.synchroniseWorkspace(Json::object(), changed);
    EXPECT_TRUE(manager.isDirty);
    manager.synchroniseWorkspace(Json::object(), opened);
    EXPECT_FALSE(manager.isDirty);

    // Changed again while the save of `changed` is being written: the file has `changed`, the
    // document is still dirty, and `changed` is now the clean content.
    manager.synchroniseWorkspace(Json::object(), changed);
    // Fixes the path and the text at this moment; the synchronisation on the next line changes the
    // document but not what gets written.
    const WorkspaceManager::PreparedSave save = manager.prepareSave();
    manager.synchroniseWorkspace(Json::object(), opened);
    // writeWorkspaceText() returns an error text that goes straight to finishSave(). An empty one
    // means the write succeeded, and true means the save still belonged to the open document.
    EXPECT_TRUE(manager.finishSave(save, writeWorkspaceText(save.path, save.text)));
    EXPECT_TRUE(manager.isDirty);
    EXPECT_EQ(Json::parse(readText(path).toStdString())["workspace"]["qlab"], changed["qlab"]);
    // `changed` became the saved content when the save finished, so going back to it is clean
    // without another write.
    manager.synchroniseWorkspace(Json::object(), changed);
    EXPECT_FALSE(manager.isDirty);

    const WorkspaceManager::PreparedSave failing = manager.prepareSave();
    // No write is attempted; the error text alone makes finishSave() throw, with the path added in
    // parentheses.
    EXPECT_EQ(errorOf([&] { manager.finishSave(failing, QStringLiteral("Disk full.")); }),
              "Disk full. (" + path.toStdString() + ")");
    // The document was clean before this save was prepared, and after the reported failure it is
    // dirty.
    EXPECT_TRUE(manager.isDirty);

    const WorkspaceManager::PreparedSave stale = manager.prepareSave();
    // Opening again replaces the document, even though the path is the same, so the save prepared
    // before it no longer applies.
    manager.openWorkspace(path);
    // Returns false without throwing, and the check that follows shows that the saved snapshot is
    // that of the newly opened document.
    EXPECT_FALSE(manager.finishSave(stale, QString()));
    EXPECT_EQ(manager.savedSnapshot(), std::as_const(manager).workspace().contentSnapshot());
}

// Pins that the saved content a synchronisation replaces, kept to compare against instead of its
// snapshot, decides exactly as the snapshots would: each kind of change is dirty, going back is
// clean, the saved snapshot stays the opened one, and a save makes the new content the clean one.
TEST(WorkspaceManager, ReplacedSavedContentDecidesAsItsSnapshotWould)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gala.vtl"));
    const Json configuration
        = Json::parse(R"({"qlab":{"buttons":[{"label":"A","n":1},{"label":"B","n":2}]},"sound":{}})");
    const Json assets = Json::parse(R"({"logoBase64":"AA=="})");
    // A null configuration or assets means that part stays as it was. The case of 1 against 1.0
    // matters because nlohmann::json treats the two numbers as equal while their written text
    // differs, so comparing values alone would call the document clean.
    const struct {
        const char* what;
        const char* configuration;
        const char* assets;
    } changes[] = {
        {"a label", R"({"qlab":{"buttons":[{"label":"A","n":1},{"label":"C","n":2}]},"sound":{}})", nullptr},
        {"1 written as 1.0", R"({"qlab":{"buttons":[{"label":"A","n":1.0},{"label":"B","n":2}]},"sound":{}})", nullptr},
        {"a button more", R"({"qlab":{"buttons":[{"label":"A","n":1},{"label":"B","n":2},{}]},"sound":{}})", nullptr},
        {"sections in another order", R"({"sound":{},"qlab":{"buttons":[{"label":"A","n":1},{"label":"B","n":2}]}})",
         nullptr},
        {"the logo", nullptr, R"({"logoBase64":"AB=="})"},
        {"no logo", nullptr, "{}"},
    };
    for (const auto& c : changes) {
        VtlWorkspace document = VtlWorkspace::create(QStringLiteral("Gala"));
        document.configuration = configuration;
        document.assets = assets;
        // Each case starts from a freshly written file and a new manager, because the end of the
        // loop body saves the changed content over it.
        writeText(path, QByteArray::fromStdString(document.toJsonString()));
        WorkspaceManager manager;
        manager.openWorkspace(path);
        const std::string opened = std::as_const(manager).workspace().contentSnapshot();
        const Json changedConfiguration = c.configuration ? Json::parse(c.configuration) : configuration;
        const Json changedAssets = c.assets ? Json::parse(c.assets) : assets;

        manager.synchroniseWorkspace(changedAssets, changedConfiguration);
        EXPECT_TRUE(manager.isDirty) << c.what;
        // The same call again: now the document already holds the changed content, so the
        // comparison must still be with the saved content and not with the document as it stands.
        manager.synchroniseWorkspace(changedAssets, changedConfiguration);
        EXPECT_TRUE(manager.isDirty) << c.what;
        // Synchronising does not move the saved snapshot, even after the content it describes has
        // been replaced in the document.
        EXPECT_EQ(manager.savedSnapshot(), opened) << c.what;
        manager.synchroniseWorkspace(assets, configuration);
        EXPECT_FALSE(manager.isDirty) << c.what;
        EXPECT_EQ(manager.savedSnapshot(), opened) << c.what;

        manager.synchroniseWorkspace(changedAssets, changedConfiguration);
        manager.save();
        EXPECT_FALSE(manager.isDirty) << c.what;
        // After the save the roles are swapped: the content first opened is now a change, and the
        // changed content is the clean one.
        manager.synchroniseWorkspace(assets, configuration);
        EXPECT_TRUE(manager.isDirty) << c.what;
        manager.synchroniseWorkspace(changedAssets, changedConfiguration);
        EXPECT_FALSE(manager.isDirty) << c.what;
        EXPECT_EQ(manager.savedSnapshot(), std::as_const(manager).workspace().contentSnapshot()) << c.what;
    }
}
