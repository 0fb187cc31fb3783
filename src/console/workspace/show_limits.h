#pragma once

#include "console/main/show_configuration.h"
#include "console/workspace/workspace_model.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace vantorel::console {

// What a document, layout or logo may hold at most. Each bound is far beyond any real show; they
// exist so that a crafted file cannot make the console lay out, store or rewrite without end.
namespace ShowLimits {

inline constexpr int kMaxButtons = 10000;
inline constexpr int kMaxCategories = 1000;
inline constexpr int kMaxFaders = 1000;
inline constexpr int kMaxLabelCharacters = 1000;
inline constexpr qint64 kMaxLogoBytes = configuration::kMaxLogoBytes;

// Throws WorkspaceFormatError naming the first bound that `settings` (settings-store form: key →
// value, JSON-valued keys as text or decoded) breaks.
void checkSettings(const Json& settings);
// The same for a document, through the keys it would write. `sourceBytes` is the size of the
// file it was read from; documents of a few megabytes are checked without rewriting them.
void checkWorkspace(const VtlWorkspace& workspace, std::size_t sourceBytes = SIZE_MAX);

// The logo's bytes when `base64` is strict standard Base64 (RFC 4648, padded, no line breaks)
// of at most kMaxLogoBytes; otherwise none, with the reason in `problem`.
std::optional<QByteArray> decodeLogo(const std::string& base64, QString* problem);
using configuration::logoSizeProblem;

}  // namespace ShowLimits

}  // namespace vantorel::console
