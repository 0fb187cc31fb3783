/*
 * Checks the workspace document format and the helpers around it, without starting the program.
 * Most tests walk a table of inputs, and a label or the input itself is printed with a failure so
 * that the failing row can be found. The document tests start from one accepted JSON text, change
 * a single thing and compare the whole refusal message. The comparison and limit tests instead run
 * two routes to the same answer against each other, so a change to either route alone shows up as
 * a disagreement.
 */
#include "console/workspace/json_identity.h"
#include "console/workspace/legacy_vtl_importer.h"
#include "console/workspace/show_layout.h"
#include "console/workspace/show_limits.h"
#include "console/workspace/workspace_model.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vantorel::console;
using namespace std::chrono;

namespace {

// Builds the accepted document that the other cases damage. Its members are deliberately out of
// alphabetical order ("zeta" before "appearance", "b" before "a", modifiedAt before createdAt), so
// a parser or writer that sorted keys would be caught. The spaces around the name serve the same
// purpose for trimming. Each call parses afresh, so a caller may change its copy freely.
Json validDocument()
{
    return Json::parse(R"({
      "format": "vantorel-workspace", "schemaVersion": 1,
      "workspace": {"name": "  Evening Show ", "zeta": {"b": 1, "a": 2}, "appearance": {"displayTitle": "X"}},
      "assets": {"logoBase64": "AAEC"},
      "metadata": {"modifiedAt": "2026-01-01T00:00:00.000Z", "createdAt": "2025-01-01T00:00:00.000Z"}
    })");
}

// Turns the outcome into text so that refusals and acceptance fit in one table column. Only
// WorkspaceFormatError is turned into a message; an exception of another type leaves the function
// and fails the test that called it.
std::string formatErrorOf(const Json& document)
{
    try {
        VtlWorkspace::fromJson(document);
    } catch (const WorkspaceFormatError& e) {
        return e.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(IsoTimestamp, MillisecondsAlwaysMicrosecondsOnlyWhenNotZero)
{
    // The offsets are added to a whole second, so they alone decide the fraction. 120000
    // microseconds are exactly 120 ms and give ".120"; 120450 leave 450 over and give all six
    // digits; a single microsecond gives ".000001", with its leading zeros kept.
    const auto base = sys_days{year{2026} / 12 / 20} + hours{23} + minutes{5} + seconds{7};
    const struct {
        microseconds offset;
        const char* expected;
    } cases[] = {
        {microseconds{0}, "2026-12-20T23:05:07.000Z"},
        {microseconds{120000}, "2026-12-20T23:05:07.120Z"},
        {microseconds{120450}, "2026-12-20T23:05:07.120450Z"},
        {microseconds{1}, "2026-12-20T23:05:07.000001Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isoTimestamp(base + c.offset).toStdString(), c.expected);
}

TEST(VtlWorkspaceFromJson, ChecksInOrderWithTheirMessages)
{
    // Each helper changes a fresh copy, so no case sees the damage done by another. This one
    // replaces a top-level member, or adds it when it is absent.
    const auto with = [](const char* key, Json value) {
        Json d = validDocument();
        d[key] = std::move(value);
        return d;
    };
    // Erasing differs from storing null: a document without "assets" is accepted below, while one
    // whose "assets" is null is refused.
    const auto without = [](const char* key) {
        Json d = validDocument();
        d.erase(key);
        return d;
    };
    // Changes only the name inside "workspace", leaving the other sections valid, so that a
    // refusal can come from nothing but the name.
    const auto named = [](Json name) {
        Json d = validDocument();
        d["workspace"]["name"] = std::move(name);
        return d;
    };
    // The rows follow the order of the checks: format, schema version, workspace, name, then
    // assets and metadata. The version must be stored as an integer, so 1.0 and "1" count as
    // invalid rather than as version 1. The largest unsigned 64-bit value must appear in full in
    // the message; handled as signed it would turn into -1 and get the "not supported" answer
    // instead.
    const struct {
        const char* what;
        Json document;
        std::string message;
    } cases[] = {
        {"missing format", without("format"), "This file is not a Vantorel workspace."},
        {"other format", with("format", "vantorel-layout"), "This file is not a Vantorel workspace."},
        // The format is checked before anything else, however broken the rest is.
        {"format first", Json::parse(R"({"format": 1, "schemaVersion": "x"})"),
         "This file is not a Vantorel workspace."},
        {"version missing", without("schemaVersion"), "The workspace schema version is missing or invalid."},
        {"version as text", with("schemaVersion", "1"), "The workspace schema version is missing or invalid."},
        {"version as 1.0", with("schemaVersion", 1.0), "The workspace schema version is missing or invalid."},
        {"version 2", with("schemaVersion", 2),
         "This workspace was created with a newer version of Vantorel (schema 2)."},
        {"version huge", with("schemaVersion", Json(std::uint64_t{18446744073709551615u})),
         "This workspace was created with a newer version of Vantorel (schema 18446744073709551615)."},
        {"version 0", with("schemaVersion", 0), "This workspace version is not supported."},
        {"version -1", with("schemaVersion", -1), "This workspace version is not supported."},
        {"workspace missing", without("workspace"), "Workspace data is missing or invalid."},
        {"workspace array", with("workspace", Json::array()), "Workspace data is missing or invalid."},
        {"name missing", with("workspace", Json::object()), "The workspace name is missing."},
        {"name blank", named("   "), "The workspace name is missing."},
        {"name a number", named(3), "The workspace name is missing."},
        {"assets array", with("assets", Json::array()), "Workspace assets or metadata are invalid."},
        {"metadata text", with("metadata", "x"), "Workspace assets or metadata are invalid."},
        {"assets null", with("assets", nullptr), "Workspace assets or metadata are invalid."},
        {"valid", validDocument(), "(accepted)"},
        {"no assets or metadata",
         [] {
             // Assets and metadata may both be left out. The lambda is called on the spot because
             // erasing takes statements, which an initializer cannot hold.
             Json d = validDocument();
             d.erase("assets");
             d.erase("metadata");
             return d;
         }(),
         "(accepted)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatErrorOf(c.document), c.message) << c.what;
}

TEST(VtlWorkspaceFromJson, KeepsNameSectionsAndKeyOrderThroughARoundTrip)
{
    Json source = validDocument();
    // A member the format does not know must neither stop the load nor come back when the
    // workspace is written.
    source["unknownTopLevel"] = true;
    const VtlWorkspace w = VtlWorkspace::fromJson(source);
    EXPECT_EQ(w.name, QStringLiteral("  Evening Show "));  // kept exactly as stored
    // The name is lifted out of the "workspace" object into its own field, so what stays in the
    // configuration is the other sections in their stored order.
    EXPECT_EQ(w.configuration.dump(), R"({"zeta":{"b":1,"a":2},"appearance":{"displayTitle":"X"}})");

    const std::string text = w.toJsonString();
    const Json written = Json::parse(text);
    EXPECT_FALSE(written.contains("unknownTopLevel"));
    // Writing puts the name back into "workspace", ahead of the sections taken from the
    // configuration.
    EXPECT_EQ(written["workspace"].begin().key(), "name");
    // Comparing the dumped text rather than the JSON values also pins the order of the keys at
    // each level, down to "b" before "a" inside "zeta".
    EXPECT_EQ(written.dump(),
              R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"  Evening Show ",)"
              R"("zeta":{"b":1,"a":2},"appearance":{"displayTitle":"X"}},"assets":{"logoBase64":"AAEC"},)"
              R"("metadata":{"modifiedAt":"2026-01-01T00:00:00.000Z","createdAt":"2025-01-01T00:00:00.000Z"}})");
    // The sixteen characters are the brace, the line break, two spaces, the eight of "format" with
    // its quotes, the colon, a space, and the opening quote with its v. Any other indentation
    // shifts them.
    EXPECT_EQ(text.substr(0, 16), "{\n  \"format\": \"v");  // two-space indentation
    // A second trip must change nothing more: the reloaded workspace equals the first, and writing
    // it gives the same text again.
    const VtlWorkspace again = VtlWorkspace::fromJson(written);
    EXPECT_EQ(again, w);
    EXPECT_EQ(again.toJsonString(), text);
}

TEST(VtlWorkspace, CreateHasTheFiveEmptySectionsAndEqualStamps)
{
    // A new workspace has its sections present but empty, and both stamps must be equal, so a
    // fresh show does not look as if it had been modified after its creation.
    const VtlWorkspace w = VtlWorkspace::create(QStringLiteral("show control"));
    EXPECT_EQ(w.configuration.dump(),
              R"({"appearance":{},"qlab":{},"sound":{},"announcements":{},"operatorInterface":{}})");
    EXPECT_TRUE(w.assets.empty());
    EXPECT_EQ(w.metadata["createdAt"], w.metadata["modifiedAt"]);
    // Timestamps never enter the content snapshot.
    VtlWorkspace later = w;
    // Only the stamp changes here. If it entered the snapshot, two workspaces with the same
    // content would compare as different.
    later.metadata["modifiedAt"] = "2030-01-01T00:00:00.000Z";
    EXPECT_EQ(later.contentSnapshot(), w.contentSnapshot());
    // Calling rfind with position 0 can only match at the very start, so a result of 0 means that
    // the snapshot begins with this text: name first, then the configuration.
    EXPECT_EQ(w.contentSnapshot().rfind(R"({"name":"show control","configuration":{"appearance")", 0), 0u);
}

TEST(ShowLayoutChecks, LayoutFilesAndLegacyConversionRefuseWithTheirMessages)
{
    // Applies a JSON merge patch to a valid layout. In such a patch null removes the member, so
    // {"preferences": null} yields a layout with no preferences at all; an array replaces the old
    // value whole, and {} changes nothing.
    const auto layout = [](const char* patch) {
        Json l = Json::parse(R"({"format": "vantorel-layout", "version": 1, "name": "A", "preferences": {}})");
        l.merge_patch(Json::parse(patch));
        return l;
    };
    // Each row holds two answers that have to agree: the yes or no of isSupportedLayout, and the
    // importer's message, empty when it accepts. Unlike the workspace schema version, the layout
    // version may be written 1.0, but 1.5 and "1" are refused.
    const struct {
        const char* what;
        Json layout;
        bool supported;
        std::string importerMessage;
    } cases[] = {
        {"valid", layout("{}"), true, ""},
        {"version 1.0", layout(R"({"version": 1.0})"), true, ""},
        {"version 2", layout(R"({"version": 2})"), false, "This legacy VTL version is not supported."},
        {"version text", layout(R"({"version": "1"})"), false, "This legacy VTL version is not supported."},
        {"version 1.5", layout(R"({"version": 1.5})"), false, "This legacy VTL version is not supported."},
        {"other format", layout(R"({"format": "vantorel-workspace"})"), false,
         "The file is not a recognised legacy VTL layout."},
        {"preferences array", layout(R"({"preferences": [1]})"), false,
         "The legacy layout preferences are missing or invalid."},
        {"preferences missing", layout(R"({"preferences": null})"), false,
         "The legacy layout preferences are missing or invalid."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowLayout::isSupportedLayout(c.layout), c.supported) << c.what;
        // Stays empty unless the importer throws, which is how an accepted layout matches the
        // empty message in its row.
        std::string message;
        try {
            LegacyVtlImporter().importDocument(c.layout);
        } catch (const WorkspaceFormatError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.importerMessage) << c.what;
    }
    // A document that is not an object has no members to look up; the answer must still be a plain
    // false and not an exception.
    EXPECT_FALSE(ShowLayout::isSupportedLayout(Json::array()));
}

TEST(ShowLayoutChecks, SuggestedFileNames)
{
    // A run of characters that may not stay becomes one underscore, so " / " gives a single one.
    // In "../../etc/passwd" the leading dots and slashes shrink to one as well, which leaves no
    // path separators in the name. The é and the space after it in "Café Noël" share an
    // underscore, while the ë gets its own.
    EXPECT_EQ(ShowLayout::suggestedFileName(QStringLiteral("Summer / Gala")), QStringLiteral("Summer_Gala.vtl"));
    EXPECT_EQ(ShowLayout::suggestedFileName(QStringLiteral("show-control_2")), QStringLiteral("show-control_2.vtl"));
    EXPECT_EQ(ShowLayout::suggestedFileName(QStringLiteral("../../etc/passwd")), QStringLiteral("_etc_passwd.vtl"));
    EXPECT_EQ(ShowLayout::suggestedFileName(QStringLiteral("Café Noël")), QStringLiteral("Caf_No_l.vtl"));
}

// Pins that the comparison standing in for two snapshot texts never calls values the same whose
// texts differ (1 and 1.0 are equal values, written differently).
TEST(JsonIdentity, ValuesAreTheSameOnlyWhenTheirTextsAre)
{
    // Several pairs are picked because comparing them as numbers would mislead: 0.0 equals -0.0
    // yet is written without the sign, and -1 converted to unsigned 64 bits becomes
    // 18446744073709551615.
    const struct {
        const char* a;
        const char* b;
    } cases[] = {
        {"1", "1.0"},
        {"0.0", "-0.0"},
        {"-1", "18446744073709551615"},
        {"5", "5"},
        {"1.5", "1.5"},
        {R"({"a":1,"b":2})", R"({"b":2,"a":1})"},
        {R"({"a":1,"b":2})", R"({"a":1,"b":2})"},
        {R"({"a":1})", R"({"a":1,"b":2})"},
        {"[1,2]", "[1,2,3]"},
        {"[]", "{}"},
        {R"("x")", R"("y")"},
        {"null", "false"},
        {R"({"q":[{"label":"A","n":[1,-2,3.25]}]})", R"({"q":[{"label":"A","n":[1,-2,3.25]}]})"},
        {R"({"q":[{"label":"A","n":[1,-2,3.25]}]})", R"({"q":[{"label":"A","n":[1,-2,3.5]}]})"},
    };
    for (const auto& c : cases) {
        const Json a = Json::parse(c.a);
        const Json b = Json::parse(c.b);
        // The expected answer is worked out from the two dumped texts and not listed in the table,
        // so a new pair needs no verdict of its own. Both directions are tried because the two
        // sides may hold different number types.
        EXPECT_EQ(writesTheSame(a, b), a.dump() == b.dump()) << c.a << " / " << c.b;
        EXPECT_EQ(writesTheSame(b, a), a.dump() == b.dump()) << c.b << " / " << c.a;
    }
    // A 5 read from a file is unsigned, one built in memory signed: both are written "5".
    EXPECT_TRUE(writesTheSame(Json::parse("[5]"), Json::array({std::int64_t{5}})));
}

// Pins that the dirty check's piece-by-piece comparison answers exactly what comparing the two
// compact texts would: values that differ but are written the same (NaN and null, two spellings
// of invalid UTF-8 in a value or a key) and numbers one of whose texts starts the other's.
TEST(JsonIdentity, PiecesCompareAsTheWholeTextsWould)
{
    // JSON has no notation for NaN or infinity, and the library writes both as null. Values that
    // differ in memory can therefore have equal texts.
    const auto nan = [] { return Json(std::numeric_limits<double>::quiet_NaN()); };
    // Puts the odd bytes into a key, so that keys are compared as they are written too, and not
    // only values.
    const auto keyed = [](const std::string& key) { return Json::object({{key, 1}}); };
    // "[1,2]" and "[12,2]" agree up to the first digit, so a piece-by-piece comparison must also
    // notice where a number ends. The bytes ef bf bd are the UTF-8 form of the replacement
    // character, which is what the invalid byte ff may turn into when written.
    const struct {
        const char* what;
        Json a;
        Json b;
    } cases[] = {
        {"equal documents", Json::parse(R"({"q":[{"l":"A","n":[1,-2,3.25]}],"s":{}})"),
         Json::parse(R"({"q":[{"l":"A","n":[1,-2,3.25]}],"s":{}})")},
        {"one leaf deep inside", Json::parse(R"({"q":[{"l":"A"},{"l":"B"}]})"),
         Json::parse(R"({"q":[{"l":"A"},{"l":"C"}]})")},
        {"a number that starts the other's text", Json::parse("[1,2]"), Json::parse("[12,2]")},
        {"1 and 1.0", Json::parse("[1]"), Json::parse("[1.0]")},
        {"NaN and null", Json::array({nan(), 1}), Json::array({nullptr, 1})},
        {"infinity and NaN", Json::array({Json(std::numeric_limits<double>::infinity())}), Json::array({nan()})},
        {"two invalid UTF-8 values", Json::array({std::string("a\xff")}), Json::array({std::string("a\xfe")})},
        {"invalid UTF-8 and its replacement", Json::array({std::string("a\xff")}),
         Json::array({std::string("a\xef\xbf\xbd")})},
        {"two invalid UTF-8 keys", keyed("k\xff"), keyed("k\xfe")},
        {"keys in another order", Json::parse(R"({"a":1,"b":2})"), Json::parse(R"({"b":2,"a":1})")},
        {"a member more", Json::parse(R"({"a":[1]})"), Json::parse(R"({"a":[1,2]})")},
        {"an object and an array", Json::parse(R"({"a":{}})"), Json::parse(R"({"a":[]})")},
        {"a text holding an array's text", Json::parse(R"(["[1]"])"), Json::parse("[[1]]")},
        {"signed and unsigned 5", Json::parse("[5]"), Json::array({std::int64_t{5}})},
    };
    for (const auto& c : cases) {
        // compactJson supplies the reference answer here because a plain dump() throws on the
        // invalid UTF-8 in some rows.
        EXPECT_EQ(compactTextsEqual(c.a, c.b), compactJson(c.a) == compactJson(c.b)) << c.what;
        EXPECT_EQ(compactTextsEqual(c.b, c.a), compactJson(c.a) == compactJson(c.b)) << c.what;
    }
}

// Pins that a document checked where it stands is held to exactly the limits its settings would
// be: the same refusals with the same words, through every fallback the settings take.
TEST(ShowLimits, ADocumentCheckedInPlaceMeetsTheLimitsOfItsSettings)
{
    // Makes n buttons with the same label, so a case can go over a count or a text length
    // independently of the other.
    const auto buttons = [](int n, const std::string& label = "B") {
        Json list = Json::array();
        for (int i = 0; i < n; ++i)
            list.push_back(Json::object({{"label", label}}));
        return list;
    };
    const auto names = [](int n) {
        Json list = Json::array();
        for (int i = 0; i < n; ++i)
            list.push_back("C" + std::to_string(i));
        return list;
    };
    // K0 to K1000 make 1,001 distinct keys. Their lists are empty, so the number of categories is
    // the only thing that can be too large.
    Json manyCategories = Json::object();
    for (int i = 0; i < 1001; ++i)
        manyCategories["K" + std::to_string(i)] = Json::array();
    std::string accented;
    for (int i = 0; i < 600; ++i)
        accented += "\xc3\xa9";  // 600 characters in 1,200 bytes: allowed
    // The rows carry no expected message, because the two checks below are each other's
    // expectation; the names only describe the input. The stop and delay lists stay below the
    // 10,001 used elsewhere on their own, but reach it together: 6,000 and 4,001.
    const struct {
        const char* name;
        Json configuration;
    } cases[] = {
        {"fine", Json::object({{"qlab", Json::object({{"buttons", buttons(3)}})}})},
        {"too many QLab buttons", Json::object({{"qlab", Json::object({{"buttons", buttons(10001)}})}})},
        {"stop and delay lists without categories",
         Json::object(
             {{"announcements", Json::object({{"stopButtons", buttons(6000)}, {"delayButtons", buttons(4001)}})}})},
        {"a category entry wins over its list",
         Json::object({{"announcements",
                        Json::object({{"buttonsByCategory", Json::object({{"SHOW STOPS", buttons(1)}})},
                                      {"stopButtons", buttons(10001)}})}})},
        {"a null category entry counts nothing",
         Json::object({{"announcements",
                        Json::object({{"buttonsByCategory", Json::object({{"SHOW STOPS", nullptr}})},
                                      {"stopButtons", buttons(10001)}})}})},
        {"too many announcement categories",
         Json::object({{"announcements", Json::object({{"buttonsByCategory", manyCategories}})}})},
        {"too many transport categories",
         Json::object({{"qlab", Json::object({{"transportControls", manyCategories}})}})},
        {"too many QLab categories", Json::object({{"qlab", Json::object({{"categories", names(1001)}})}})},
        {"too many announcement names", Json::object({{"announcements", Json::object({{"categories", names(1001)}})}})},
        {"too many faders", Json::object({{"sound", Json::object({{"faders", buttons(1001)}})}})},
        {"a long fader label",
         Json::object({{"sound", Json::object({{"faders", buttons(2, std::string(1001, 'x'))}})}})},
        {"a long button label",
         Json::object({{"qlab", Json::object({{"buttons", buttons(2, std::string(1001, 'x'))}})}})},
        {"accented labels count characters",
         Json::object({{"qlab", Json::object({{"buttons", buttons(2, accented)}})}})},
        {"a long title", Json::object({{"appearance", Json::object({{"displayTitle", std::string(1001, 't')}})}})},
        {"a title that is not text", Json::object({{"appearance", Json::object({{"displayTitle", names(200)}})}})},
        {"a null title takes the name", Json::object({{"appearance", Json::object({{"displayTitle", nullptr}})}})},
        {"a section that is not an object", Json::object({{"qlab", buttons(10001)}})},
    };
    for (const auto& c : cases) {
        VtlWorkspace w = VtlWorkspace::create(QStringLiteral("Show"));
        // Replaces the whole configuration, so sections a case leaves out are truly absent and not
        // the empty ones that create() adds.
        w.configuration = c.configuration;
        // Checks the same workspace with a different source size. Between the two calls, with
        // 1,048,576 bytes and with SIZE_MAX, nothing else changes, so a difference in result or
        // wording comes from the size alone.
        const auto errorOf = [&](std::size_t sourceBytes) {
            try {
                ShowLimits::checkWorkspace(w, sourceBytes);
            } catch (const WorkspaceFormatError& e) {
                return std::string(e.what());
            }
            return std::string("(accepted)");
        };
        EXPECT_EQ(errorOf(1024 * 1024), errorOf(SIZE_MAX)) << c.name;
    }
    // The name lies outside the configuration and needs its own case. A source size of only 100
    // bytes must not excuse a name of 1,001 characters.
    VtlWorkspace longName = VtlWorkspace::create(QString(1001, QLatin1Char('n')));
    EXPECT_THROW(ShowLimits::checkWorkspace(longName, 100), WorkspaceFormatError);
}
