#pragma once

#include <QWidget>

namespace vantorel::console {

class SystemAudioState;
class ElidedTextBlock;
class TextLine;
class StripButton;
class VerticalFader;

// The first strip of the Sound page: the computer's own output volume, its mute button that
// remembers the level to return to, and whether the device lets software change it.
class MasterFaderStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSteps = 100;

    explicit MasterFaderStrip(SystemAudioState& audio, QWidget* parent = nullptr);
    // Shows the state's fields; touches only what changed.
    void refresh();

    ElidedTextBlock* titleLabel() const { return _title; }
    TextLine* deviceLabel() const { return _device; }
    TextLine* percentLabel() const { return _percent; }
    VerticalFader* fader() const { return _fader; }
    StripButton* muteButton() const { return _mute; }
    TextLine* statusLine() const { return _status; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SystemAudioState& _audio;
    ElidedTextBlock* _title;
    TextLine* _device;
    TextLine* _percent;
    VerticalFader* _fader;
    StripButton* _mute;
    TextLine* _status;
};

}  // namespace vantorel::console
