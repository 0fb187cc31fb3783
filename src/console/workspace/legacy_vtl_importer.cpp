/*
 * Checks a parsed layout in a fixed order (format, version, preferences), throws
 * WorkspaceFormatError at the first check that fails, and otherwise builds a new workspace from
 * it. The converted preferences become the configuration, and a copy without secrets is kept
 * beside them under legacyCompatibility.
 */
#include "console/workspace/legacy_vtl_importer.h"

#include "console/workspace/configuration_bridge.h"
#include "console/workspace/show_layout.h"

namespace vantorel::console {

VtlWorkspace LegacyVtlImporter::importDocument(const Json& layout) const
{
    // The pointer looks into layout, so it is valid only while layout lives. A layout that isn't
    // an object yields null for each key and so fails the format check.
    const auto field = [&](const char* key) -> const Json* {
        if (!layout.is_object())
            return nullptr;
        const auto it = layout.find(key);
        return it == layout.end() ? nullptr : &*it;
    };
    const Json* format = field("format");
    if (!format || !format->is_string() || format->get<std::string>() != ShowLayout::kFormat)
        throw WorkspaceFormatError("The file is not a recognised legacy VTL layout.");
    if (!ShowLayout::isVersionOne(field("version")))
        throw WorkspaceFormatError("This legacy VTL version is not supported.");
    const Json* preferences = field("preferences");
    if (!preferences || !preferences->is_object())
        throw WorkspaceFormatError("The legacy layout preferences are missing or invalid.");

    const std::string now = isoTimestampNow().toStdString();
    VtlWorkspace w;
    const Json* name = field("name");
    const QString trimmed
        = name && name->is_string() ? QString::fromStdString(name->get<std::string>()).trimmed() : QString();
    w.name = trimmed.isEmpty() ? QStringLiteral("Imported Show") : trimmed;

    w.configuration = WorkspaceConfigurationBridge::configurationFromSettings(*preferences);
    Json legacy = Json::object();
    legacy["sourceFormat"] = ShowLayout::kFormat;
    legacy["sourceVersion"] = 1;
    // Kept for reference, but secrets an old layout may carry never enter a document.
    legacy["originalPreferences"] = ShowLayout::withoutSecrets(*preferences);
    // Added after the conversion above, which assigns the whole configuration and would drop this
    // entry.
    w.configuration["legacyCompatibility"] = std::move(legacy);

    if (const Json* logo = field("customLogoBase64"); logo && logo->is_string() && !logo->get<std::string>().empty())
        w.assets["logoBase64"] = *logo;

    const Json* created = field("createdAt");
    // A string is taken over as written, without a date check; otherwise the import time stands
    // in.
    w.metadata["createdAt"] = created && created->is_string() ? *created : Json(now);
    w.metadata["modifiedAt"] = now;
    w.metadata["importedAt"] = now;
    w.metadata["importedFromLegacy"] = true;
    return w;
}

}  // namespace vantorel::console
