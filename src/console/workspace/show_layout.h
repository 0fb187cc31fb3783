#pragma once

#include "console/workspace/workspace_model.h"

#include <QByteArray>
#include <QSet>
#include <QString>

namespace vantorel::console {

// The pure side of saved show layouts: their keys, their checks and their JSON. The controller's
// layout operations (DocumentLifecycle) use these on the settings store.
namespace ShowLayout {

inline constexpr const char* kFormat = "vantorel-layout";
inline const QString kSavedLayoutsKey = QStringLiteral("vtl_saved_show_layouts_v1");
inline const QString kLastOpenedLayoutKey = QStringLiteral("vtl_last_opened_layout_v1");

// Keys a layout never captures, and loading one never removes or overwrites.
const QSet<QString>& excludedKeys();
// Secrets that must never travel in a layout, an export or a document, whatever the store holds.
const QSet<QString>& secretKeys();
bool isExcluded(const QString& key);

// `version` equal to the number 1 (1.0 matches too).
bool isVersionOne(const Json* version);
// format "vantorel-layout", version 1 and an object `preferences`.
bool isSupportedLayout(const Json& value);

// A copy of a preferences object without the secret keys.
Json withoutSecrets(const Json& preferences);

// A layout object of the settings snapshot `settings`: excluded keys and values of other kinds
// left out; `logo` non-empty adds customLogoBase64.
Json capture(const QString& name, const Json& settings, const QByteArray& logo);

// The saved list as stored; anything unreadable is an empty list.
Json parseSavedLayouts(const std::optional<QString>& stored);
// Replaces the first layout named `name` in place, or appends.
void replaceOrAppend(Json& list, const Json& layout);

// The name with every run of characters other than A–Z, a–z, 0–9, "_" and "-" made one "_",
// followed by ".vtl".
QString suggestedFileName(const QString& name);

}  // namespace ShowLayout

}  // namespace vantorel::console
