#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vantorel::console {

class MixerConnection;

// The mixer tab's dialogs, laid over the window of `anchor`. Each returns once its dialog has
// closed (or, for the add dialog, at once when there is nothing left to add).

// DIGITAL MIXER SETUP: edits the pending fields, which it first fills from the saved settings;
// SAVE SETTINGS saves them (the save's refusals are shown as action messages) and closes.
QCoro::Task<> showMixerSetupDialog(MixerConnection* mixer, QWidget* anchor);
// ADD MIXER FADER: offers the model's faders not yet on the Sound page.
QCoro::Task<> showAddMixerFaderDialog(MixerConnection* mixer, QWidget* anchor);
// RENAME FADER: the text entered, or none when cancelled.
QCoro::Task<std::optional<QString>> askMixerFaderName(QString current, QWidget* anchor);

}  // namespace vantorel::console
