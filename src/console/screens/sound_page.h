#pragma once

#include "console/mixer/mixer_fader_definition.h"
#include "console/screens/mixer_fader_strip.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QScrollArea;
class QTimer;

namespace vantorel::console {

class VantorelHomeState;
class OutlinedText;
class TextLine;
class ElidedTextBlock;
class MasterFaderStrip;
class MixerStatusNotifier;
class MixerConnection;

// The Sound page: the computer's master fader, then one strip per configured mixer fader in a
// centred flow that wraps, and the system-audio message at the bottom. It redraws from the
// controller on every rebuild and on every mixer status (fader levels, mutes and links arrive
// that way); meters bypass both and repaint on their own. A mixer status that arrives while the
// page is hidden is drawn when the page comes on screen. While shown, the mixer's status says how
// long the mixer has been silent: amber after two missed probes, red once it is lost.
class SoundPage : public QWidget {
    Q_OBJECT
public:
    explicit SoundPage(VantorelHomeState& state, QWidget* parent = nullptr);
    void refresh();

    OutlinedText* title() const { return _title; }
    TextLine* subtitle() const { return _subtitle; }
    QWidget* connectionDot() const { return _dot; }
    TextLine* connectionLabel() const { return _connection; }
    MasterFaderStrip* masterStrip() const { return _master; }
    QList<MixerFaderStrip*> strips() const { return _strips; }
    QWidget* emptyPanel() const { return _empty; }
    ElidedTextBlock* messageLabel() const { return _message; }
    QScrollArea* flowArea() const { return _scroll; }
    QWidget* flowContent() const { return _content; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void mixerStatusChanged();
    void place();
    void placeFlow();
    void syncStrips();
    // The connection dot and its label, with the age of the mixer's last answer when it is late.
    void showMixerLink();

    VantorelHomeState& _controller;
    OutlinedText* _title;
    TextLine* _subtitle;
    QWidget* _dot;
    TextLine* _connection;
    QScrollArea* _scroll;
    QWidget* _content;
    MasterFaderStrip* _master;
    QWidget* _empty;
    TextLine* _emptyText;
    QList<MixerFaderStrip*> _strips;
    ElidedTextBlock* _message;
    QPointer<MixerStatusNotifier> _mixerStatus;
    bool _behind = false;  // a mixer status came while hidden
    QTimer* _freshnessTick;
    // The latest the mixer was heard, kept across the drivers of one run of reconnections.
    std::optional<std::chrono::steady_clock::time_point> _mixerLastHeard;
};

// How the strips of `mixer`'s faders are shown: live, being read back, or offline. The Sound page
// and the MIXER tab both take it from here.
MixerFaderStrip::Phase mixerStripPhase(const MixerConnection& mixer);

}  // namespace vantorel::console
