#pragma once

#include "console/mixer/mixer_fader_definition.h"
#include "console/mixer/mixer_meter_notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vantorel::console {

class ElidedTextBlock;
class TextLine;
class StripButton;
class VerticalFader;
class SignalMeter;
class RotatedScaleLabel;

// One mixer fader as a strip: its name, level in dB, the mute button of an input, the fader
// with its meter and the LIVE / OFFLINE footer, in the grey box the Sound page uses. The
// Sound page builds it read-only; administration builds it `editable`, with rename and remove.
//
// The strip keeps none of the show's state: every setter shows what the controller holds, and
// operator actions only call the actions set here. Main thread only.
//
// Only a live strip takes input. Syncing (the mixer is being read back) and offline strips are
// greyed, and a touch on their fader or mute runs the refusal action instead, so the operator
// learns the change was not sent. A level or mute the mixer has not reported shows "—".
class MixerFaderStrip : public QWidget {
    Q_OBJECT
public:
    enum class Phase { live, syncing, offline };

    static constexpr int kFaderSteps = 10000;  // "continuous" for an operator's finger

    explicit MixerFaderStrip(const MixerFaderDefinition& definition, QWidget* parent = nullptr);

    // --- what the strip shows (each repaints only what changed) -------------------------------
    void setDefinition(const MixerFaderDefinition& definition);
    void setValue(double value);
    // live or offline; see setPhase for the read-back in between.
    void setConnected(bool connected);
    void setPhase(Phase phase);
    // Whether the level and the mute shown are ones the mixer reported.
    void setValueKnown(bool known);
    void setMuteKnown(bool known);
    // Whether this fader has a mute on the mixer; only then the button is shown.
    void setMuteAvailable(bool available);
    // False: the controls show the state but take no input at all (administration).
    void setInteractive(bool interactive);
    void setMuted(bool muted);
    void setStereoLinked(bool linked);
    void setEditable(bool editable);
    // The observable the meter follows; null shows silence. The strip does not own it.
    void setMeter(MixerMeterNotifier* meter);

    // --- what the operator's actions run -------------------------------------------------------
    void setOnChanged(std::function<void(double)> action) { _onChanged = std::move(action); }
    // Called with the opposite of `muted`.
    void setOnMuteChanged(std::function<void(bool)> action) { _onMuteChanged = std::move(action); }
    void setOnRemove(std::function<void()> action) { _onRemove = std::move(action); }
    // A touch on the fader or mute while the strip is not live.
    void setOnRefused(std::function<void()> action) { _onRefused = std::move(action); }
    // Empty: the strip offers no rename button.
    void setOnRename(std::function<void()> action);

    const MixerFaderDefinition& definition() const { return _definition; }
    double value() const { return _value; }
    bool connected() const { return _phase == Phase::live; }
    Phase phase() const { return _phase; }
    bool muted() const { return _muted; }
    bool stereoLinked() const { return _stereoLinked; }
    bool editable() const { return _editable; }

    // Parts, for the administration screen's layout and for tests.
    ElidedTextBlock* titleLabel() const { return _title; }
    StripButton* renameButton() const { return _rename; }
    StripButton* removeButton() const { return _remove; }
    StripButton* stereoBadge() const { return _badge; }
    TextLine* dbLabel() const { return _db; }
    // Null for every kind but `input`.
    StripButton* muteButton() const { return _mute; }
    VerticalFader* fader() const { return _fader; }
    SignalMeter* meter() const { return _meterView; }
    TextLine* footer() const { return _footer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A disabled button keeps its presses (Qt's guard against click-through): watched here.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMeterLevel();
    void refreshHeader();
    void refreshMute();
    void refreshConnection();
    void refreshFooter();
    void refreshDb();

    MixerFaderDefinition _definition;
    double _value = 0.0;
    Phase _phase = Phase::offline;
    bool _valueKnown = true;
    bool _muteKnown = true;
    bool _muteAvailable = false;
    bool _muteAvailabilitySet = false;
    bool _interactive = true;
    bool _muted = false;
    bool _stereoLinked = false;
    bool _editable = false;
    QPointer<MixerMeterNotifier> _meter;
    QMetaObject::Connection _meterConnection;
    std::function<void(double)> _onChanged;
    std::function<void(bool)> _onMuteChanged;
    std::function<void()> _onRemove;
    std::function<void()> _onRename;
    std::function<void()> _onRefused;

    ElidedTextBlock* _title;
    StripButton* _rename;
    StripButton* _remove;
    StripButton* _badge;
    TextLine* _db;
    StripButton* _mute = nullptr;
    VerticalFader* _fader;
    SignalMeter* _meterView;
    TextLine* _footer;
    QWidget* _shade;  // greys the strip while it is not live
};

// The strip's box: grey fill, 2-pixel black border, rounded corners. The master strip shares it.
void paintStripBox(QWidget& widget);
inline constexpr int kStripPadding = 10;

}  // namespace vantorel::console
