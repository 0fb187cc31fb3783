/*
 * Lays out the computer's volume strip as a column and ties it to SystemAudioState in both
 * directions. Operator actions on the fader and the mute button go straight to the audio state,
 * and refresh() copies the state's fields back into the widgets. The strip connects to none of the
 * state's signals, so whoever owns it has to call refresh() after a change.
 */
#include "console/screens/master_fader_strip.h"

#include "channels/platform_words.h"
#include "console/audio/system_audio_state.h"
#include "console/screens/elided_text_block.h"
#include "console/screens/mixer_fader_strip.h"
#include "console/screens/rotated_scale_label.h"
#include "console/screens/screen_geometry.h"
#include "console/screens/screen_painting.h"
#include "console/screens/strip_button.h"
#include "console/screens/text_line.h"
#include "console/screens/vertical_fader.h"

#include <QBoxLayout>

#include <cmath>

namespace vantorel::console {

namespace {
const QColor kGreen = QColor::fromRgba(0xFF00F000);
const QColor kRed = QColor::fromRgba(0xFFF44336);
const QColor kYellow = QColor::fromRgba(0xFFFFFF00);
}  // namespace

MasterFaderStrip::MasterFaderStrip(SystemAudioState& audio, QWidget* parent)
    : QWidget(parent)
    , _audio(audio)
{
    setObjectName(QStringLiteral("masterFaderStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kStripPadding, kStripPadding, kStripPadding, kStripPadding);
    column->setSpacing(6);

    _title = new ElidedTextBlock(whiteText(17, 700), 2, this);
    _title->setObjectName(QStringLiteral("masterTitle"));
    _title->setText(QString::fromUtf8(platform::kWords.masterStripTitle));
    _title->setFixedHeight(_title->reservedHeight());
    column->addWidget(_title);

    _device = new TextLine(whiteText(10), Qt::AlignCenter, this);
    _device->setObjectName(QStringLiteral("masterDeviceName"));
    column->addWidget(_device);

    _percent = new TextLine(whiteText(21, 700), Qt::AlignCenter, this);
    _percent->setObjectName(QStringLiteral("masterPercent"));
    column->addWidget(_percent);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    FaderLook look;
    look.activeTrack = kGreen;
    // 0.54 of 255 is 137.7, so the alpha becomes 138.
    look.inactiveTrack = QColor(255, 255, 255, int(std::lround(0.54 * 255)));
    look.trackThickness = 10;
    look.thumbRadius = 15;
    _fader = new VerticalFader(kSteps, look, this);
    _fader->setObjectName(QStringLiteral("masterFader"));
    connect(_fader, &VerticalFader::operatorChanged, this, [this](double level) { _audio.updateMasterVolume(level); });
    // Press and release bracket the drag for the audio state, while the level changes travel
    // separately through operatorChanged.
    connect(_fader, &QSlider::sliderPressed, this, [this] { _audio.beginMasterFaderDrag(); });
    connect(_fader, &QSlider::sliderReleased, this, [this] { _audio.endMasterFaderDrag(); });
    row->addStretch(1);
    row->addWidget(new RotatedScaleLabel(QStringLiteral("0%"), whiteText(13, 700), this));
    row->addWidget(_fader);
    row->addWidget(new RotatedScaleLabel(QStringLiteral("100%"), whiteText(13, 700), this));
    row->addStretch(1);
    // The stretch of 1 gives this row the spare height, so the fader grows with the strip while
    // the title and mute button keep their fixed heights.
    column->addLayout(row, 1);

    _mute = new StripButton(this);
    _mute->setObjectName(QStringLiteral("masterMuteButton"));
    _mute->setFixedHeight(40);
    connect(_mute, &QAbstractButton::clicked, this, [this] { _audio.toggleMute(); });
    column->addWidget(_mute);

    _status = new TextLine(whiteText(14, 700), Qt::AlignCenter, this);
    _status->setObjectName(QStringLiteral("masterStatusLine"));
    column->addWidget(_status);

    refresh();
}

void MasterFaderStrip::refresh()
{
    _device->setText(_audio.systemAudioDeviceName);
    const bool supported = _audio.systemAudioSupported;
    // Without a reading there is no level to show: a default beside "CONTROL UNAVAILABLE" would
    // read as the computer's volume.
    const bool known = supported && _audio.masterVolumeKnown;
    // Rounds to the nearest whole percent: 0.426 shows as 43%.
    _percent->setText(known ? QString::number(std::lround(_audio.masterVolume * 100)) + QStringLiteral("%")
                            : QStringLiteral("\u2014"));
    // An unknown level is drawn at 0, and the flag set next tells the fader that this is not a
    // real reading of 0.
    _fader->showLevel(known ? _audio.masterVolume : 0.0);
    _fader->setLevelKnown(known);
    // Depends on support alone: a missing reading does not take the controls away from the
    // operator.
    _fader->setEnabled(supported);
    _mute->setEnabled(supported);
    // The caption names what a press will do, not the present state, so a muted output offers a
    // green UNMUTE. The mixer strips do the opposite and show the state.
    if (_audio.masterMuted)
        _mute->setLook(QStringLiteral("UNMUTE"), kGreen, Qt::black);
    else
        _mute->setLook(QStringLiteral("MUTE"), kRed, Qt::white);
    // An old reading says how old it is; a lost device is red, one without control yellow.
    const SourceFreshness freshness = _audio.freshness;
    // An age text takes precedence over both other messages. It must be tested for emptiness
    // before its first letter is capitalised, because at(0) needs a character.
    const QString age = _audio.ageText();
    // Starts from a fresh style on each call; every branch sets its own colour before the style is
    // applied.
    TextStyle statusStyle = whiteText(14, 700);
    if (!age.isEmpty()) {
        _status->setText(age.at(0).toUpper() + age.mid(1));
        statusStyle.color = freshness == SourceFreshness::Stale ? palette::kStale : palette::kLost;
    } else if (!supported) {
        _status->setText(QStringLiteral("CONTROL UNAVAILABLE"));
        statusStyle.color = freshness == SourceFreshness::Lost ? palette::kLost : kYellow;
    } else {
        _status->setText(QString::fromUtf8(platform::kWords.masterStatusLine));
        statusStyle.color = kGreen;
    }
    _status->setStyle(statusStyle);
}

void MasterFaderStrip::paintEvent(QPaintEvent*) { paintStripBox(*this); }

}  // namespace vantorel::console
