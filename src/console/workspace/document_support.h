#pragma once

// What the documents, the recovery snapshots and the layout library share: writing the settings
// store so that a failure throws with the store's reason, and telling the rest of the console that
// the show changed under it.

#include "console/platform/settings_store.h"
#include "console/workspace/workspace_model.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace vantorel::console {

class VantorelHomeState;

namespace document_support {

void storeSetting(SettingsStore& store, const QString& key, const SettingValue& value);
void removeSetting(SettingsStore& store, const QString& key);
// Throws with the store's reason when the transaction could not be written.
void commitSettings(SettingsStore& store, SettingsTransaction& transaction);

// Writes the logo carried as Base64 in `container[key]` to `fileName` and points the logo
// setting there; none there removes the setting. A logo that is not strict Base64 or too large
// leaves the logo as it was; the answer then says why, otherwise it is "".
QString applyCarriedLogo(VantorelHomeState& home, const Json& container, const char* key, const QString& fileName);

// The controller reads the stored settings back, and any administration screen that is open
// starts again from them.
QCoro::Task<> reloadConfiguration(VantorelHomeState& home);
// The show changed under any administration screen that is open: its tabs start again from
// what the controller now holds.
void showChanged(VantorelHomeState& home);
QCoro::Task<> publishToRemote(VantorelHomeState& home);

}  // namespace document_support

}  // namespace vantorel::console
