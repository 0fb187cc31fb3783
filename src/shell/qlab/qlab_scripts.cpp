/*
 * Builds the AppleScript texts and the one OSC packet meant for QLab, checks the words and ids
 * that go into them, and reads the delimited text the scripts return. Each query script has a
 * reader that picks fields by position: workspacesScript with parseWorkspaces, activeCuesScript
 * with parseActiveCues, selectedCueScript with parseSelectedCue. A field added or moved in a
 * script must therefore change in its reader too. The builders do not call the checks on ids, cue
 * numbers and commands, so a caller has to run those first; panicInTimePacket alone checks its own
 * id.
 */
#include "shell/qlab/qlab_scripts.h"

#include "shell/qlab/qlab_error.h"

#include <QRegularExpression>
#include <QString>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

namespace vantorel::shell::qlabscripts {

using channels::Value;

namespace {

const std::string kTellQLab = std::string("tell application id \"") + kQLabBundleIdentifier + "\"";

std::string targetWorkspaceLine(const std::string& workspaceID)
{
    return "  set targetWorkspace to first workspace whose unique id is " + appleScriptStringLiteral(workspaceID);
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

// Keeps empty fields: an empty cue number or name is still a field.
std::vector<std::string> split(const std::string& text, const std::string& separator)
{
    // "a", two tabs and "b" give three parts, the middle one empty, and an empty text gives one
    // empty part. The separator must not be empty: it would be found at the same place forever.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::vector<std::string> nonEmptyLines(const std::string& text)
{
    std::vector<std::string> lines;
    // The scripts end every row with a linefeed, so the last part of the split is empty and is
    // dropped here.
    for (auto& line : split(text, "\n"))
        if (!line.empty())
            lines.push_back(std::move(line));
    return lines;
}

// QLab's number as text; anything that is not a finite decimal number reads as 0.
double decimalOrZero(const std::string& text)
{
    // The pattern has to match the whole text because strtod alone would also take "inf", "nan",
    // hexadecimal or the front of "12abc". A match can still overflow: "1e999" becomes infinity,
    // which the last line turns into 0.
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(R"(\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*)"));
    if (!decimal.match(QString::fromStdString(text)).hasMatch())
        return 0.0;
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

std::string lowerAscii(std::string text)
{
    // Only A to Z change, so the bytes of other UTF-8 characters pass through and the locale plays
    // no part.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::string appleScriptStringLiteral(const std::string& text)
{
    // The order of the two passes matters. If quotes were escaped first, the backslash put before
    // each would be doubled by the other pass, and the quote would end the literal early. As it
    // stands, a"b becomes "a\"b" with its outer quotes.
    std::string escaped;
    escaped.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    }
    std::string quoted = "\"";
    for (char c : escaped) {
        if (c == '"')
            quoted += "\\\"";
        else
            quoted += c;
    }
    quoted += '"';
    return quoted;
}

// The command line goes in as it is, so text inside it must already be quoted, as cueCommandLine
// and goToCueCommandLine do for the cue.
std::string workspaceTargetedScript(const std::string& workspaceID, const std::string& commandLine)
{
    return joinLines({
        kTellQLab,
        targetWorkspaceLine(workspaceID),
        "  tell targetWorkspace",
        "    " + commandLine,
        "  end tell",
        "end tell",
    });
}

std::string versionScript() { return kTellQLab + " to get version"; }

std::string workspacesScript()
{
    return joinLines({
        kTellQLab,
        "  set outputText to \"\"",
        "  repeat with w in workspaces",
        "    set outputText to outputText & (unique id of w as text) & tab & (name of w as text) & linefeed",
        "  end repeat",
        "  return outputText",
        "end tell",
    });
}

std::string activeCuesScript(const std::string& workspaceID)
{
    // Each row holds seven tab-separated fields: number, display name, type, elapsed, percent,
    // paused and id.
    return joinLines({
        kTellQLab,
        targetWorkspaceLine(workspaceID),
        "  set outputText to \"\"",
        "  tell targetWorkspace",
        "    set runningCues to active cues",
        "    repeat with c in runningCues",
        "      set outputText to outputText & (q number of c as text) & tab & (q display name of c as text) & tab & "
        "(q type of c as text) & tab & (action elapsed of c as text) & tab & (percent action elapsed of c as text) & "
        "tab & (paused of c as text) & tab & (uniqueID of c as text) & linefeed",
        "    end repeat",
        "  end tell",
        "  return outputText",
        "end tell",
    });
}

std::string selectedCueScript(const std::string& workspaceID)
{
    // Notes can span several lines, so the fields are parted by character 30 instead of tabs and
    // linefeeds. The handler stands outside the tell block and is called with "my", otherwise the
    // call would be sent to the workspace. It splits at tabs, joins with spaces and then resets
    // the delimiters. With nothing selected the answer is empty; with several cues selected only
    // the first is described.
    return joinLines({
        "on replaceTabs(theText)",
        "  set AppleScript's text item delimiters to tab",
        "  set textParts to text items of theText",
        "  set AppleScript's text item delimiters to \" \"",
        "  set joinedText to textParts as text",
        "  set AppleScript's text item delimiters to \"\"",
        "  return joinedText",
        "end replaceTabs",
        kTellQLab,
        targetWorkspaceLine(workspaceID),
        "  tell targetWorkspace",
        "    set selectedCues to selected",
        "    if (count of selectedCues) is 0 then return \"\"",
        "    set c to item 1 of selectedCues",
        "    set cueNumber to (q number of c as text)",
        "    set cueName to my replaceTabs(q name of c as text)",
        "    set cueDisplayName to my replaceTabs(q display name of c as text)",
        "    set cueType to (q type of c as text)",
        "    set cueNotes to my replaceTabs(notes of c as text)",
        "    set cueID to (uniqueID of c as text)",
        "    set recordSeparator to (character id 30)",
        "    return cueNumber & recordSeparator & cueName & recordSeparator & cueType & recordSeparator & cueNotes & "
        "recordSeparator & cueID & recordSeparator & cueDisplayName",
        "  end tell",
        "end tell",
    });
}

std::string cueCommandLine(const std::string& command, const std::string& cue)
{
    return command + " cue " + appleScriptStringLiteral(cue);
}

std::string goToCueCommandLine(const std::string& cue)
{
    return "set playback position of current cue list to cue " + appleScriptStringLiteral(cue);
}

// Accepts one action more than workspaceCommandWord has a word for: "fadeAndStop" passes here but
// gets none there, so a caller must handle it before asking for the word.
bool isSupportedWorkspaceAction(const std::string& action)
{
    return action == "go" || action == "pause" || action == "resume" || action == "stop" || action == "hardStop"
        || action == "fadeAndStop";
}

std::optional<std::string> workspaceCommandWord(const std::string& action)
{
    // Resuming is sent as "start"; the other actions keep their own name.
    if (action == "resume")
        return std::string("start");
    if (action == "go" || action == "pause" || action == "stop" || action == "hardStop")
        return action;
    return std::nullopt;
}

bool isSupportedCueCommand(const std::string& command)
{
    return command == "start" || command == "stop" || command == "pause" || command == "hardStop";
}

bool isValidCueNumber(const std::string& cue)
{
    // Anchored at both ends: a plain "$" would also accept a cue number followed by a newline.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern("[A-Za-z0-9_.-]{1,64}"));
    // "1.5" and "A-2" pass; "Q 1" fails because of its space, and so does anything over 64
    // characters. Quotes and backslashes are outside the set as well.
    return !cue.empty() && pattern.match(QString::fromStdString(cue)).hasMatch();
}

bool isSafeWorkspaceID(const std::string& workspaceID)
{
    // Looks for the two curly quotes only. Straight quotes and backslashes are left to
    // appleScriptStringLiteral, and an empty id passes.
    return workspaceID.find("\u201c") == std::string::npos && workspaceID.find("\u201d") == std::string::npos;
}

Value parseWorkspaces(const std::string& text)
{
    Value list = Value::array();
    for (const auto& line : nonEmptyLines(text)) {
        const auto fields = split(line, "\t");
        if (fields.size() != 2)
            continue;
        Value info = Value::object();
        info["uniqueID"] = fields[0];
        info["displayName"] = fields[1];
        list.push_back(std::move(info));
    }
    return list;
}

Value parseActiveCues(const std::string& text)
{
    Value list = Value::array();
    for (const auto& line : nonEmptyLines(text)) {
        const auto fields = split(line, "\t");
        // Fields after the seventh are ignored. A time or percentage that is not a number reads as
        // 0 and does not cost the row.
        if (fields.size() < 7)
            continue;
        Value cue = Value::object();
        cue["number"] = fields[0];
        cue["name"] = fields[1];
        cue["type"] = fields[2];
        cue["elapsed"] = decimalOrZero(fields[3]);
        cue["percent"] = decimalOrZero(fields[4]);
        cue["paused"] = lowerAscii(fields[5]) == "true";
        cue["uniqueID"] = fields[6];
        // The script does not ask for the cue list, so this stays empty.
        cue["listName"] = "";
        list.push_back(std::move(cue));
    }
    return list;
}

Value parseSelectedCue(const std::string& text)
{
    Value cue = Value::object();
    // An empty answer means no cue is selected, which is a normal result and not an error.
    if (text.empty()) {
        cue["selected"] = false;
        return cue;
    }
    const auto fields = split(text, "\x1e");
    if (fields.size() < 5)
        throw qlabError("QLab returned incomplete selected cue information.");
    // The display name is the sixth field, and an answer of five falls back to the plain name. The
    // other way round, a cue with an empty name and the display name "Intro" gets "Intro" for
    // both.
    const std::string& displayName = fields.size() >= 6 ? fields[5] : fields[1];
    cue["selected"] = true;
    cue["number"] = fields[0];
    cue["name"] = fields[1].empty() ? displayName : fields[1];
    cue["type"] = fields[2];
    cue["notes"] = fields[3];
    cue["uniqueID"] = fields[4];
    cue["displayName"] = displayName;
    return cue;
}

bool isOscAddressSegment(const std::string& workspaceID)
{
    if (workspaceID.empty())
        return false;
    // Admits printable ASCII without the space. A slash would split the id into two segments, and
    // the other listed characters are reserved in OSC addresses.
    for (unsigned char c : workspaceID) {
        if (c < 0x21 || c > 0x7e)
            return false;
        if (std::strchr("#*,/?[]{}", c))
            return false;
    }
    return true;
}

std::optional<QByteArray> panicInTimePacket(const std::string& workspaceID, float seconds)
{
    if (!isOscAddressSegment(workspaceID))
        return std::nullopt;
    QByteArray packet("/workspace/");
    packet += QByteArray::fromStdString(workspaceID);
    packet += "/panicInTime";
    // OSC strings end with at least one NUL and fill a multiple of four bytes, so the padding is 1
    // to 4, not 0 to 3. The id "AB" makes an address of 25 bytes, padded by 3 to 28; an address of
    // 28 bytes gets 4 more.
    const int addressPadding = 4 - static_cast<int>(packet.size() % 4);
    packet.append(addressPadding, '\0');
    // The type tag for one float follows the same rule: two characters and two NULs.
    packet.append(",f", 2);
    packet.append(2, '\0');
    quint32 bits = 0;
    static_assert(sizeof(bits) == sizeof(seconds));
    // Copies the float's bits unchanged so they can be written in OSC's big-endian order: 1.5 is
    // sent as 3F C0 00 00.
    std::memcpy(&bits, &seconds, sizeof(bits));
    char bigEndian[4];
    qToBigEndian(bits, bigEndian);
    packet.append(bigEndian, 4);
    return packet;
}

}  // namespace vantorel::shell::qlabscripts
