/*
 * Exercises JsonFileSettingsStore against real files in temporary directories. The tests write
 * through the store or plant raw bytes first, then look at the file itself or open another store
 * on the same path to see what a restart would find. Together they fix the on-disk format, what
 * happens to content the store refuses to load, the size limit in both directions, and the
 * survival of values the store cannot represent.
 */
#include "console/platform/json_file_settings_store.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantorel::console;

namespace {
// A file that cannot be opened yields an empty array, so a comparison with non-empty expected text
// fails instead of crashing.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Returns void because ASSERT_TRUE needs that. A failed open leaves only this helper, and the
// calling test runs on.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
}  // namespace

TEST(JsonFileSettingsStore, keepsEveryKindAndTheOrderAcrossRestarts)
{
    QTemporaryDir dir;
    // The Vantorel subdirectory does not exist yet, so the store has to create it before its first
    // write can land.
    const QString path = dir.path() + "/Vantorel/settings.json";
    {
        JsonFileSettingsStore store(path);
        store.setString("app_display_title", "Gala «Night»");
        store.setBool("operator_tab_sound", false);
        store.setInt("mixer_port", 10024);
        store.setDouble("level", 5.0);
        store.setStringList("list", {"a", "b"});
        store.setString("app_display_title", "Gala");  // a rewrite keeps the first place
        store.remove("list");
        // An empty list is a value, not an absence: it is written as [] and its key is listed
        // after reopening.
        store.setStringList("list", {});
    }
    // An administrator reads plain JSON: a double stays a double, an integer an integer.
    EXPECT_EQ(readAll(path),
              "{\n  \"app_display_title\": \"Gala\",\n  \"operator_tab_sound\": false,\n  \"mixer_port\": 10024,\n"
              "  \"level\": 5.0,\n  \"list\": []\n}\n");

    JsonFileSettingsStore reopened(path);
    EXPECT_EQ(reopened.keys(), QStringList({"app_display_title", "operator_tab_sound", "mixer_port", "level", "list"}));
    EXPECT_EQ(reopened.getString("app_display_title"), QString("Gala"));
    EXPECT_EQ(reopened.getBool("operator_tab_sound"), false);
    EXPECT_EQ(reopened.getInt("mixer_port"), 10024);
    EXPECT_EQ(reopened.getDouble("level"), 5.0);
    EXPECT_EQ(reopened.getStringList("list"), QStringList());
    // A value of another kind reads as absent, so callers fall back.
    EXPECT_FALSE(reopened.getBool("mixer_port").has_value());
    EXPECT_FALSE(reopened.getString("level").has_value());
    // No temporary files stay behind.
    EXPECT_EQ(QDir(dir.path() + "/Vantorel").entryList(QDir::Files | QDir::Hidden), QStringList({"settings.json"}));
}

TEST(JsonFileSettingsStore, corruptFileIsKeptAsideAndTheStoreStartsEmpty)
{
    // A file nested 60,000 levels deep parses, but every later walk over it would overflow the
    // stack and every rewrite would grow it to hundreds of megabytes: it is set aside as well.
    const QByteArray cases[] = {"{ not json",
                                "[1, 2]",
                                "",
                                "\"text\"",
                                "{\"k\":" + QByteArray(60000, '[') + QByteArray(60000, ']') + "}",
                                "{\"k\":" + QByteArray(65, '[') + QByteArray(65, ']') + "}"};
    // "[1, 2]" and "\"text\"" are valid JSON but have no object at the root, and an empty file is
    // refused too. The last case is only 66 containers deep, one object around 65 arrays, so the
    // nesting bound lies far below 60,000.
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.toStdString());
        QTemporaryDir dir;
        const QString path = dir.path() + "/settings.json";
        writeText(path, content);
        // The capture has to exist before the store, because loading, moving the file and logging
        // all happen in the store's constructor.
        vtest::LogCapture log;
        JsonFileSettingsStore store(path);
        EXPECT_TRUE(store.keys().isEmpty());
        ASSERT_FALSE(store.corruptCopyPath().isEmpty());
        EXPECT_TRUE(store.corruptCopyPath().startsWith(path + ".corrupt-"));
        EXPECT_EQ(readAll(store.corruptCopyPath()), content);
        EXPECT_TRUE(log.containsPrefix("Settings file " + path + " could not be read and was moved to "));
        // A write after the move goes to the original path; the copy must keep its bytes.
        store.setString("k", "v");
        EXPECT_EQ(readAll(store.corruptCopyPath()), content);
    }
}

TEST(JsonFileSettingsStore, neverReadsOrWritesAFileBeyondTheSizeLimit)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Grows the file to 17,825,792 zero bytes without building them in memory.
        ASSERT_TRUE(f.resize(17 * 1024 * 1024));
    }
    JsonFileSettingsStore store(path);
    EXPECT_TRUE(store.corruptCopyPath().startsWith(path + ".corrupt-"));
    // A small write succeeds after the move, so the refusal below comes from the size of the
    // value.
    EXPECT_TRUE(store.setString("small", "v"));
    // A write the next start would refuse is refused now, and the file keeps what it held.
    EXPECT_FALSE(store.setString("big", QString(17 * 1024 * 1024, QLatin1Char('x'))));
    JsonFileSettingsStore again(path);
    EXPECT_TRUE(again.corruptCopyPath().isEmpty());
    EXPECT_EQ(again.keys(), QStringList({"small"}));
}

TEST(JsonFileSettingsStore, handEditedValuesOfNoKnownKindSurviveTheNextWrite)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    writeText(path, R"({"a": {"nested": 1}, "b": [1, "x"], "c": null, "title": "T"})");
    {
        JsonFileSettingsStore store(path);
        // Only "title" is of a known kind. The object, the mixed list and the null stay out of
        // keys(), yet the store must carry them into the rewrite that setString causes.
        EXPECT_EQ(store.keys(), QStringList({"title"}));
        store.setString("title", "U");
    }
    JsonFileSettingsStore again(path);
    EXPECT_EQ(again.getString("title"), QString("U"));
    EXPECT_NE(readAll(path).indexOf("\"nested\": 1"), -1);
    EXPECT_NE(readAll(path).indexOf("\"c\": null"), -1);
}
