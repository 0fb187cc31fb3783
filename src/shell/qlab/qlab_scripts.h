#pragma once

#include "channels/value.h"

#include <QByteArray>

#include <optional>
#include <string>

// The texts the bridge sends to QLab and the readers of QLab's answers. Pure functions, so the
// exact bytes can be pinned by tests without QLab.
namespace vantorel::shell::qlabscripts {

inline constexpr const char* kQLabBundleIdentifier = "com.figure53.QLab.5";
inline constexpr quint16 kQLabOscPort = 53000;

// Backslashes doubled, then quotes escaped, wrapped in quotes.
std::string appleScriptStringLiteral(const std::string& text);

// Addresses the workspace by its unique id and runs one command line inside it.
std::string workspaceTargetedScript(const std::string& workspaceID, const std::string& commandLine);

std::string versionScript();
std::string workspacesScript();
std::string activeCuesScript(const std::string& workspaceID);
std::string selectedCueScript(const std::string& workspaceID);

// The command line of a cue command ("start cue \"1\"") and of moving the playhead.
std::string cueCommandLine(const std::string& command, const std::string& cue);
std::string goToCueCommandLine(const std::string& cue);

// Workspace transport action → the word QLab receives; none for an unsupported action.
// "fadeAndStop" is not a script and answers none here as well.
std::optional<std::string> workspaceCommandWord(const std::string& action);
bool isSupportedWorkspaceAction(const std::string& action);
bool isSupportedCueCommand(const std::string& command);
bool isValidCueNumber(const std::string& cue);
// False for an id holding a curly double quote: AppleScript may take one for the end of the
// string literal, and the id comes from show files, so it must not get to end it.
bool isSafeWorkspaceID(const std::string& workspaceID);

// Readers of QLab's delimited answers. Lines of the wrong shape are dropped.
channels::Value parseWorkspaces(const std::string& text);
channels::Value parseActiveCues(const std::string& text);
// Throws QLabError when the answer has fewer than five fields.
channels::Value parseSelectedCue(const std::string& text);

// True when the id makes exactly one segment of an OSC address.
bool isOscAddressSegment(const std::string& workspaceID);
// The complete "/workspace/{id}/panicInTime ,f seconds" datagram; none when the id cannot form
// one address segment.
std::optional<QByteArray> panicInTimePacket(const std::string& workspaceID, float seconds);

}  // namespace vantorel::shell::qlabscripts
