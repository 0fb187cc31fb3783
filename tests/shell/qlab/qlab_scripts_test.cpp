/*
 * Pins the exact AppleScript text built for QLab, the parsing of its plain-text answers, the rules
 * for cue numbers and command words, and the bytes of the panicInTime packet. Scripts and parsers
 * are tested apart with no QLab involved, so the field order and separators in the expected
 * scripts have to agree with the sample answers given to the parsers. Workspaces and active cues
 * come one to a line with tabs between fields; a selected cue has character 30 between its fields.
 */
#include "shell/qlab/qlab_error.h"
#include "shell/qlab/qlab_scripts.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantorel::shell;
namespace s = vantorel::shell::qlabscripts;
using vantorel::channels::Value;

namespace {

// Tricky workspace ids: a quote, a backslash, both, a backslash right before a quote.
struct LiteralCase {
    std::string text;
    std::string literal;
};
// Backslashes have to be doubled before quotes are escaped. For the text \" the backslash becomes
// two and the quote gets one of its own, giving \\\" between the outer quotes. In the other order
// the backslash added for the quote would be doubled too, and the quote would end the literal
// early.
const LiteralCase kLiterals[] = {
    {"ABC", R"("ABC")"},     {"", R"("")"},          {R"(A"B)", R"("A\"B")"},
    {R"(A\B)", R"("A\\B")"}, {R"(\")", R"("\\\"")"}, {R"(x"y\z")", R"("x\"y\\z\"")"},
};

}  // namespace

TEST(QLabScripts, stringLiteralEscapesBackslashesThenQuotes)
{
    for (const auto& c : kLiterals)
        EXPECT_EQ(s::appleScriptStringLiteral(c.text), c.literal) << c.text;
}

TEST(QLabScripts, workspaceAndCueCommandsAreExact)
{
    EXPECT_EQ(s::workspaceTargetedScript("ABC-123", "go"),
              "tell application id \"com.figure53.QLab.5\"\n"
              "  set targetWorkspace to first workspace whose unique id is \"ABC-123\"\n"
              "  tell targetWorkspace\n"
              "    go\n"
              "  end tell\n"
              "end tell");
    EXPECT_EQ(s::workspaceTargetedScript(R"(W"1\)", s::cueCommandLine("hardStop", "A_2-b")),
              "tell application id \"com.figure53.QLab.5\"\n"
              "  set targetWorkspace to first workspace whose unique id is \"W\\\"1\\\\\"\n"
              "  tell targetWorkspace\n"
              "    hardStop cue \"A_2-b\"\n"
              "  end tell\n"
              "end tell");
    EXPECT_EQ(s::goToCueCommandLine("1.5"), "set playback position of current cue list to cue \"1.5\"");
    EXPECT_EQ(s::versionScript(), "tell application id \"com.figure53.QLab.5\" to get version");
}

TEST(QLabScripts, readingScriptsAreExact)
{
    EXPECT_EQ(s::workspacesScript(),
              "tell application id \"com.figure53.QLab.5\"\n"
              "  set outputText to \"\"\n"
              "  repeat with w in workspaces\n"
              "    set outputText to outputText & (unique id of w as text) & tab & (name of w as text) & linefeed\n"
              "  end repeat\n"
              "  return outputText\n"
              "end tell");
    // The seven values of a cue stand in the order in which parseActiveCues reads them by
    // position, so a change to one side needs the same change to the other.
    EXPECT_EQ(
        s::activeCuesScript(R"(A"\)"),
        "tell application id \"com.figure53.QLab.5\"\n"
        "  set targetWorkspace to first workspace whose unique id is \"A\\\"\\\\\"\n"
        "  set outputText to \"\"\n"
        "  tell targetWorkspace\n"
        "    set runningCues to active cues\n"
        "    repeat with c in runningCues\n"
        "      set outputText to outputText & (q number of c as text) & tab & (q display name of c as text) & tab & "
        "(q type of c as text) & tab & (action elapsed of c as text) & tab & (percent action elapsed of c as text) & "
        "tab & (paused of c as text) & tab & (uniqueID of c as text) & linefeed\n"
        "    end repeat\n"
        "  end tell\n"
        "  return outputText\n"
        "end tell");
    // The helper splits a text at its tabs, joins the parts with spaces and sets the delimiters
    // back to empty. The word my is needed because inside a tell block the call would otherwise go
    // to QLab. With nothing selected the answer is empty, which parseSelectedCue turns into
    // selected false. The display name comes last, so an answer without it still has its other
    // fields in place.
    EXPECT_EQ(
        s::selectedCueScript("ABC"),
        "on replaceTabs(theText)\n"
        "  set AppleScript's text item delimiters to tab\n"
        "  set textParts to text items of theText\n"
        "  set AppleScript's text item delimiters to \" \"\n"
        "  set joinedText to textParts as text\n"
        "  set AppleScript's text item delimiters to \"\"\n"
        "  return joinedText\n"
        "end replaceTabs\n"
        "tell application id \"com.figure53.QLab.5\"\n"
        "  set targetWorkspace to first workspace whose unique id is \"ABC\"\n"
        "  tell targetWorkspace\n"
        "    set selectedCues to selected\n"
        "    if (count of selectedCues) is 0 then return \"\"\n"
        "    set c to item 1 of selectedCues\n"
        "    set cueNumber to (q number of c as text)\n"
        "    set cueName to my replaceTabs(q name of c as text)\n"
        "    set cueDisplayName to my replaceTabs(q display name of c as text)\n"
        "    set cueType to (q type of c as text)\n"
        "    set cueNotes to my replaceTabs(notes of c as text)\n"
        "    set cueID to (uniqueID of c as text)\n"
        "    set recordSeparator to (character id 30)\n"
        "    return cueNumber & recordSeparator & cueName & recordSeparator & cueType & recordSeparator & cueNotes & "
        "recordSeparator & cueID & recordSeparator & cueDisplayName\n"
        "  end tell\n"
        "end tell");
}

TEST(QLabScripts, cueNumberRule)
{
    struct Case {
        std::string cue;
        bool accepted;
    };
    // The limit is 64 characters: 64 nines pass and 65 do not. A quote or line feed is refused,
    // not escaped, as are spaces and a letter outside ASCII.
    const Case cases[] = {
        {"1", true},    {"1.5", true},  {"A_2-b", true}, {std::string(64, '9'), true},
        {"", false},    {"1 5", false}, {" 1", false},   {std::string(65, '9'), false},
        {"1\"", false}, {"1\n", false}, {"é", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s::isValidCueNumber(c.cue), c.accepted) << "cue '" << c.cue << "'";
}

TEST(QLabScripts, transportWordsAndCueCommands)
{
    EXPECT_EQ(s::workspaceCommandWord("resume"), std::optional<std::string>("start"));
    for (const char* same : {"go", "pause", "stop", "hardStop"})
        EXPECT_EQ(s::workspaceCommandWord(same), std::optional<std::string>(same));
    EXPECT_TRUE(s::isSupportedWorkspaceAction("fadeAndStop"));
    // This is the word that resume is translated to, yet it is not accepted as an action itself.
    // Matching is case-sensitive, so GO is refused too.
    EXPECT_FALSE(s::isSupportedWorkspaceAction("start"));
    EXPECT_FALSE(s::isSupportedWorkspaceAction("GO"));
    EXPECT_FALSE(s::isSupportedCueCommand("resume"));
    EXPECT_FALSE(s::isSupportedCueCommand("go"));
    EXPECT_TRUE(s::isSupportedCueCommand("hardStop"));
}

TEST(QLabScripts, workspacesParserKeepsTwoFieldLinesInOrder)
{
    // A line counts when it has exactly two fields, even with an empty name as for W2. The blank
    // line, W3 with three fields and the line with one are skipped without an error, and the last
    // line needs no line feed.
    const Value list = s::parseWorkspaces("W1\tFirst show\n\nW2\t\nW3\tName\twith tab\nlonely\nW4\tLast");
    EXPECT_EQ(list.dump(),
              R"([{"uniqueID":"W1","displayName":"First show"},{"uniqueID":"W2","displayName":""},)"
              R"({"uniqueID":"W4","displayName":"Last"}])");
    EXPECT_EQ(s::parseWorkspaces(""), Value::array());
}

TEST(QLabScripts, activeCueParser)
{
    // The row with six fields is dropped, so list[1] below is the one with ID-3. That row has nine
    // fields: the first seven count and the rest are ignored.
    const Value list = s::parseActiveCues("1\tIntro\tAudio\t12.5\t0.25\tfalse\tID-1\n"
                                          "\n"
                                          "2\tSix fields\tAudio\t1\t0.1\tfalse\n"
                                          "\tUnnumbered\tFade\tabc\t\tTRUE\tID-3\textra\tfields\n"
                                          "4\tOdd numbers\tVideo\tnan\tinf\tTrue\tID-4\n"
                                          "5\tExponent\tWait\t1.5e2\t-0.5\tyes\tID-5");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].dump(),
              R"({"number":"1","name":"Intro","type":"Audio","elapsed":12.5,"percent":0.25,)"
              R"("paused":false,"uniqueID":"ID-1","listName":""})");
    EXPECT_EQ(list[1]["number"], "");
    // Text that is no number and an empty field both read as 0; the cue itself is kept.
    EXPECT_EQ(list[1]["elapsed"], 0.0);
    EXPECT_EQ(list[1]["percent"], 0.0);
    EXPECT_EQ(list[1]["paused"], true);
    EXPECT_EQ(list[1]["uniqueID"], "ID-3");
    // Not finite is not a number a screen or a remote device can show.
    EXPECT_EQ(list[2]["elapsed"], 0.0);
    EXPECT_EQ(list[2]["percent"], 0.0);
    EXPECT_EQ(list[2]["paused"], true);
    // Exponents are understood, a negative percentage is kept without clamping, and yes does not
    // count as paused.
    EXPECT_EQ(list[3]["elapsed"], 150.0);
    EXPECT_EQ(list[3]["percent"], -0.5);
    EXPECT_EQ(list[3]["paused"], false);
}

TEST(QLabScripts, selectedCueParser)
{
    // The separator that the selected cue script writes. It is joined on as a string of its own
    // because a hex escape takes in every hex digit that follows: written directly, the A of Audio
    // would become part of it.
    const std::string rs = "\x1e";
    EXPECT_EQ(s::parseSelectedCue("").dump(), R"({"selected":false})");
    EXPECT_EQ(
        s::parseSelectedCue("3" + rs + "Intro" + rs + "Audio" + rs + "Note a b" + rs + "ID-3" + rs + "3 Intro").dump(),
        R"({"selected":true,"number":"3","name":"Intro","type":"Audio","notes":"Note a b","uniqueID":"ID-3",)"
        R"("displayName":"3 Intro"})");
    // An empty name falls back to the display name.
    const Value unnamed = s::parseSelectedCue("4" + rs + rs + "Fade" + rs + rs + "ID-4" + rs + "Fade: Intro");
    EXPECT_EQ(unnamed["name"], "Fade: Intro");
    EXPECT_EQ(unnamed["notes"], "");
    // Five fields: the display name is the name.
    const Value five = s::parseSelectedCue("5" + rs + "Five" + rs + "Memo" + rs + "n" + rs + "ID-5");
    EXPECT_EQ(five["displayName"], "Five");
    EXPECT_EQ(five["name"], "Five");
    try {
        s::parseSelectedCue("1" + rs + "a" + rs + "b" + rs + "c");
        FAIL() << "four fields accepted";
    } catch (const QLabError& e) {
        EXPECT_STREQ(e.what(), "QLab returned incomplete selected cue information.");
    }
}

TEST(QLabScripts, panicInTimePacket)
{
    const auto packet = s::panicInTimePacket("ABC", 3.0f);
    ASSERT_TRUE(packet);
    // The lengths are given because these strings hold zero bytes, where a QByteArray made from a
    // plain C string would stop. As a big-endian 32-bit float, 3.0 is 40 40 00 00.
    const QByteArray expected = QByteArray("/workspace/ABC/panicInTime") + QByteArray(2, '\0') + QByteArray(",f", 2)
        + QByteArray(2, '\0') + QByteArray("\x40\x40\x00\x00", 4);
    // 26 bytes of address with 2 of padding, 4 for the padded type tag and 4 for the float.
    EXPECT_EQ(packet->size(), 36);
    EXPECT_EQ(*packet, expected);
    // An address that is already a multiple of four still gets a full word of padding.
    const auto padded = s::panicInTimePacket("ABCDE", 1.5f);
    ASSERT_TRUE(padded);
    // The address takes 28 bytes, so the sum is 28 + 4 + 4 + 4; without the extra word it would
    // have no terminating zero.
    EXPECT_EQ(padded->size(), 40);
    EXPECT_EQ(padded->mid(28, 4), QByteArray(4, '\0'));
    EXPECT_EQ(padded->right(4), QByteArray("\x3f\xc0\x00\x00", 4));

    // The id becomes one part of an OSC address, where a slash would start another part and
    // characters such as * or ? have a meaning in patterns.
    for (const std::string bad : {"", "A B", "A/B", "A#", "A*", "A,", "A?", "A[", "A]", "A{", "A}", "A\x7f", "Ä"})
        EXPECT_FALSE(s::panicInTimePacket(bad, 3.0f)) << bad;
    EXPECT_TRUE(s::panicInTimePacket("4F1C-88A2_x.y!~", 3.0f));
}
