#pragma once

#include <QString>

// The settings-store keys of the show configuration, spelled once for every part of the console
// that reads or writes them.
namespace vantorel::console::settings_keys {

inline const QString kMainCueButtons = QStringLiteral("main_cue_buttons");
inline const QString kMainCueCategories = QStringLiteral("main_cue_categories");
inline const QString kMainCueSelectedCategory = QStringLiteral("main_cue_selected_category");
inline const QString kCategoryTransportControls = QStringLiteral("category_transport_controls");
inline const QString kShowStopButtons = QStringLiteral("show_stop_buttons");
inline const QString kShowDelayButtons = QStringLiteral("show_delay_buttons");
inline const QString kAnnouncementCategories = QStringLiteral("announcement_categories");
inline const QString kAnnouncementCategoryButtons = QStringLiteral("announcement_category_buttons");
inline const QString kAppDisplayTitle = QStringLiteral("app_display_title");
inline const QString kCustomLogoPath = QStringLiteral("custom_logo_path");
inline const QString kOperatorTabQLab = QStringLiteral("operator_tab_qlab");
inline const QString kOperatorTabSound = QStringLiteral("operator_tab_sound");
inline const QString kOperatorTabAnnouncements = QStringLiteral("operator_tab_announcements");
inline const QString kCueMappings = QStringLiteral("cue_mappings");
inline const QString kQLabSelectedWorkspaceId = QStringLiteral("qlab_selected_workspace_id");
// Where QLab's OSC API is: an address or name (empty: this computer) and its port.
inline const QString kQLabHost = QStringLiteral("qlab_host");
inline const QString kQLabPort = QStringLiteral("qlab_port");
inline constexpr int kQLabDefaultPort = 53000;
// The QLab workspace passcode: a secure-store key; found in the settings file only as a leftover
// of an older console, and moved out of it at start.
inline const QString kQLabPasscode = QStringLiteral("qlab_passcode");

}  // namespace vantorel::console::settings_keys
