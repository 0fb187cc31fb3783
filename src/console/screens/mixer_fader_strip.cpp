/*
 * Shows one mixer fader and passes the operator's actions on through callbacks. Each setter stores
 * its value and runs the small refresh method for the parts that depend on it, mostly after
 * checking that something changed. Moving the fader or pressing mute does not alter the stored
 * level or mute; these follow only when the owner calls setValue() or setMuted(). The phase
 * decides whether the controls are enabled, whether the dark veil is visible, what the footer says
 * and whether the meter moves. The mute button comes and goes, so code that uses it has to allow
 * for null.
 */
#include "console/screens/mixer_fader_strip.h"

#include "console/screens/elided_text_block.h"
#include "console/screens/rotated_scale_label.h"
#include "console/screens/screen_painting.h"
#include "console/screens/signal_meter.h"
#include "console/screens/strip_button.h"
#include "console/screens/text_line.h"
#include "console/screens/vertical_fader.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vantorel::console {

namespace {
const QColor kGreen = QColor::fromRgba(0xFF00F000);
const QColor kOrange = QColor::fromRgba(0xFFFFAB40);
const QColor kYellow = QColor::fromRgba(0xFFFFFF00);
const QColor kUnknownGrey = QColor::fromRgba(0xFF5A5A5A);
const QString kNoValue = QStringLiteral("\u2014");

// Paints the strip's box in a dark veil; it takes no input, the strip under it does.
class StripShade : public QWidget {
public:
    explicit StripShade(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("stripShade"));
    }

protected:
    // Uses the same inset and corner radius as paintStripBox(), so the veil covers the box
    // exactly; change them together. An alpha of 110 out of 255 darkens by about 43 percent.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        p.fillPath(path, QColor(0, 0, 0, 110));
    }
};
const QColor kMutedRed = QColor::fromRgba(0xFFE00000);
const QColor kUnmutedGreen = QColor::fromRgba(0xFF00A000);

// NaN is caught first because std::clamp would hand it back, and as NaN never equals itself, the
// equality test in setValue() would stop working. Otherwise 1.2 becomes 1.0 and -0.1 becomes 0.0.
double clampedValue(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

StripButton* iconButton(StripButton::Icon icon, const QString& tip, QWidget* parent)
{
    auto* b = new StripButton(parent);
    b->setLook(QString(), Qt::transparent, Qt::white, icon);
    b->setToolTip(tip);
    // The button has an icon and no text, so the tip also serves as its name for assistive
    // technology.
    b->setAccessibleName(tip);
    b->setFixedSize(28, 28);
    return b;
}
}  // namespace

void paintStripBox(QWidget& widget)
{
    QPainter p(&widget);
    p.setRenderHint(QPainter::Antialiasing);
    // A 2-pixel pen is centred on its path, so the 1-pixel inset keeps the whole border inside the
    // widget. At a width of 100 the path runs from 1 to 99 and the pen covers 0 to 2 and 98 to
    // 100.
    const QRectF r = QRectF(widget.rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, 12, 12);
    p.fillPath(path, kPanelFill);
    p.setPen(QPen(Qt::black, 2));
    p.drawPath(path);
}

MixerFaderStrip::MixerFaderStrip(const MixerFaderDefinition& definition, QWidget* parent)
    : QWidget(parent)
    , _definition(definition)
{
    setObjectName(QStringLiteral("mixerFaderStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kStripPadding, kStripPadding, kStripPadding, kStripPadding);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(2);
    _title = new ElidedTextBlock(whiteText(17, 700), 2, this);
    _title->setObjectName(QStringLiteral("stripTitle"));
    // Fixed, so that names of different lengths leave the rows below in the same place.
    _title->setFixedHeight(_title->reservedHeight());
    _rename = iconButton(StripButton::Icon::Pencil, QStringLiteral("Rename fader"), this);
    _rename->setObjectName(QStringLiteral("renameFaderButton"));
    _remove = iconButton(StripButton::Icon::Close, QStringLiteral("Remove fader"), this);
    _remove->setObjectName(QStringLiteral("removeFaderButton"));
    header->addWidget(_title, 1);
    header->addWidget(_rename, 0, Qt::AlignTop);
    header->addWidget(_remove, 0, Qt::AlignTop);
    column->addLayout(header);
    connect(_rename, &QAbstractButton::clicked, this, [this] {
        if (_onRename)
            _onRename();
    });
    connect(_remove, &QAbstractButton::clicked, this, [this] {
        if (_onRemove)
            _onRemove();
    });

    // A button used only for its look: it takes neither focus nor mouse input.
    _badge = new StripButton(this);
    _badge->setObjectName(QStringLiteral("stereoLinkBadge"));
    _badge->setLook(QStringLiteral("STEREO LINKED"), Qt::transparent, kGreen, StripButton::Icon::Link);
    _badge->setFocusPolicy(Qt::NoFocus);
    _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    _badge->setFixedHeight(22);
    column->addWidget(_badge);

    _db = new TextLine(whiteText(21, 700), Qt::AlignCenter, this);
    _db->setObjectName(QStringLiteral("stripDbLabel"));
    column->addWidget(_db);

    auto* faderRow = new QHBoxLayout;
    faderRow->setSpacing(4);
    FaderLook look;
    look.activeTrack = kGreen;
    // 0.38 of 255 is 96.9, so the alpha becomes 97.
    look.inactiveTrack = QColor(0, 0, 0, int(std::lround(0.38 * 255)));
    _fader = new VerticalFader(kFaderSteps, look, this);
    _fader->setObjectName(QStringLiteral("stripFader"));
    connect(_fader, &VerticalFader::operatorChanged, this, [this](double level) {
        if (_onChanged)
            _onChanged(level);
    });
    _meterView = new SignalMeter(0.0, this);
    faderRow->addStretch(1);
    faderRow->addWidget(new RotatedScaleLabel(QStringLiteral("\u2212\u221E"), whiteText(13, 700), this));
    faderRow->addWidget(_fader);
    faderRow->addWidget(_meterView);
    faderRow->addWidget(new RotatedScaleLabel(QStringLiteral("+10"), whiteText(13, 700), this));
    faderRow->addStretch(1);
    column->addLayout(faderRow, 1);

    _footer = new TextLine(whiteText(14, 700), Qt::AlignCenter, this);
    _footer->setObjectName(QStringLiteral("stripFooter"));
    column->addWidget(_footer);

    // Created after the other children so that it lies above them, and before the refresh calls,
    // which use it.
    _shade = new StripShade(this);
    // The refreshes are run by hand because the setters skip values equal to the defaults:
    // setPhase(offline) on a new strip does nothing.
    refreshHeader();
    refreshMute();
    refreshConnection();
    refreshDb();
    _fader->showLevel(_value);
    _badge->setVisible(_stereoLinked);
}

// An unknown level hides the number but keeps _value, so the label returns without a new
// setValue() once the level is known.
void MixerFaderStrip::refreshDb()
{
    _db->setText(_valueKnown ? mixerDbLabel(_value) : kNoValue);
    _fader->setLevelKnown(_valueKnown);
}

void MixerFaderStrip::setDefinition(const MixerFaderDefinition& definition)
{
    if (definition == _definition)
        return;
    // Has to be worked out before the assignment overwrites the old kind. The kind matters to the
    // mute only until setMuteAvailable() has been called.
    const bool kindChanged = definition.kind != _definition.kind;
    _definition = definition;
    refreshHeader();
    if (kindChanged)
        refreshMute();
}

void MixerFaderStrip::setValue(double value)
{
    // Compares the clamped value, so 1.3 arriving at a strip already at 1.0 counts as no change.
    const double v = clampedValue(value);
    if (v == _value)
        return;
    _value = v;
    refreshDb();
    _fader->showLevel(v);
}

void MixerFaderStrip::setConnected(bool connected) { setPhase(connected ? Phase::live : Phase::offline); }

void MixerFaderStrip::setPhase(Phase phase)
{
    if (phase == _phase)
        return;
    _phase = phase;
    refreshConnection();
}

void MixerFaderStrip::setValueKnown(bool known)
{
    if (known == _valueKnown)
        return;
    _valueKnown = known;
    refreshDb();
}

void MixerFaderStrip::setMuteKnown(bool known)
{
    if (known == _muteKnown)
        return;
    _muteKnown = known;
    refreshMute();
}

void MixerFaderStrip::setMuteAvailable(bool available)
{
    // The first call must get through even when it passes false, which equals the default;
    // otherwise an input would keep the mute its kind gave it.
    if (_muteAvailabilitySet && available == _muteAvailable)
        return;
    _muteAvailabilitySet = true;
    _muteAvailable = available;
    refreshMute();
}

// Leaves the enabled state alone, so a live strip keeps its normal look. Presses then fall through
// to the strip itself, where mousePressEvent() checks _interactive and runs no refusal. Rename and
// remove are not affected.
void MixerFaderStrip::setInteractive(bool interactive)
{
    _interactive = interactive;
    _fader->setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    if (_mute)
        _mute->setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
}

void MixerFaderStrip::mousePressEvent(QMouseEvent* event)
{
    // A disabled fader or mute hands its press to us: the operator tried to change something.
    const QPoint at = event->position().toPoint();
    // Fader and mute are direct children of the strip, so their geometry is in the same
    // coordinates as the press.
    const bool onControl = _fader->geometry().contains(at) || (_mute && _mute->geometry().contains(at));
    if (_interactive && _phase != Phase::live && onControl && _onRefused) {
        event->accept();
        _onRefused();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Returning true ends the event here, so the press does not also reach mousePressEvent() and run
// the refusal twice. Other events, and presses on a live strip, go on to the button.
bool MixerFaderStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _mute && event->type() == QEvent::MouseButtonPress && _interactive && _phase != Phase::live
        && _onRefused) {
        _onRefused();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MixerFaderStrip::resizeEvent(QResizeEvent*)
{
    // The veil is in no layout, so it has to be resized by hand.
    _shade->setGeometry(rect());
    _shade->raise();
}

void MixerFaderStrip::setMuted(bool muted)
{
    if (muted == _muted)
        return;
    // Stored even while the mute is unknown. The button then still shows a dash, but a click on it
    // sends the opposite of this value.
    _muted = muted;
    refreshMute();
}

void MixerFaderStrip::setStereoLinked(bool linked)
{
    if (linked == _stereoLinked)
        return;
    _stereoLinked = linked;
    _badge->setVisible(linked);
}

void MixerFaderStrip::setEditable(bool editable)
{
    if (editable == _editable)
        return;
    _editable = editable;
    refreshHeader();
}

void MixerFaderStrip::setOnRename(std::function<void()> action)
{
    _onRename = std::move(action);
    // Unlike the other actions, this one decides whether a button is visible, so the header is
    // refreshed at once.
    refreshHeader();
}

void MixerFaderStrip::setMeter(MixerMeterNotifier* meter)
{
    if (meter == _meter)
        return;
    // Without this the previous notifier would go on triggering updates. On the first call the
    // connection is empty and disconnecting it does nothing.
    disconnect(_meterConnection);
    _meter = meter;
    if (meter)
        _meterConnection = connect(meter, &MixerMeterNotifier::valueChanged, this, &MixerFaderStrip::showMeterLevel);
    // Shows the new source's present level without waiting for its next signal, or silence for
    // null.
    showMeterLevel();
}

void MixerFaderStrip::showMeterLevel()
{
    // Reads 0 unless the strip is live, so a meter does not freeze at its last level when the
    // mixer goes away. _meter is a QPointer and turns null if the notifier is destroyed.
    _meterView->setLevel(_phase == Phase::live && _meter ? _meter->value() : 0.0);
}

void MixerFaderStrip::refreshHeader()
{
    _title->setText(_definition.displayLabel().toUpper());
    _rename->setVisible(_editable && bool(_onRename));
    _remove->setVisible(_editable);
}

// Creates or removes the button as needed, then sets its look. Both paths end in refreshFooter(),
// because the footer says MUTED only while a button exists.
void MixerFaderStrip::refreshMute()
{
    // Until told otherwise, only an input has a mute.
    const bool hasMute = _muteAvailabilitySet ? _muteAvailable : _definition.kind == MixerFaderKind::input;
    if (!hasMute) {
        if (_mute) {
            retireWidget(_mute);
            // Cleared at once, since the other methods test this pointer to learn whether the
            // strip has a mute.
            _mute = nullptr;
        }
        refreshFooter();
        return;
    }
    if (!_mute) {
        _mute = new StripButton(this);
        _mute->setObjectName(QStringLiteral("stripMuteButton"));
        _mute->setFixedHeight(40);
        // Below the dB label, above the fader row.
        auto* column = static_cast<QVBoxLayout*>(layout());
        // The column holds the header at 0, the badge at 1 and the dB label at 2, so the button
        // goes in at 3 and pushes the fader row to 4.
        column->insertWidget(column->indexOf(_db) + 1, _mute);
        connect(_mute, &QAbstractButton::clicked, this, [this] {
            if (_onMuteChanged)
                _onMuteChanged(!_muted);
        });
        _mute->installEventFilter(this);
        // Phase and interactivity may have been set while there was no button, and their setters
        // skip a null one, so a new button catches up here.
        _mute->setEnabled(_phase == Phase::live);
        _mute->setAttribute(Qt::WA_TransparentForMouseEvents, !_interactive);
        // A child added to a window already on screen stays hidden until it is shown. It also
        // lands on top of its siblings, so the veil is raised again afterwards.
        _mute->show();
        _shade->raise();
    }
    if (!_muteKnown)
        _mute->setLook(kNoValue, kUnknownGrey, Qt::white, StripButton::Icon::Speaker);
    else if (_muted)
        _mute->setLook(QStringLiteral("MUTED"), kMutedRed, Qt::white, StripButton::Icon::SpeakerOff);
    else
        _mute->setLook(QStringLiteral("UNMUTED"), kUnmutedGreen, Qt::white, StripButton::Icon::Speaker);
    refreshFooter();
}

void MixerFaderStrip::refreshConnection()
{
    const bool live = _phase == Phase::live;
    _fader->setEnabled(live);
    if (_mute)
        _mute->setEnabled(live);
    _shade->setVisible(!live);
    refreshFooter();
    showMeterLevel();
}

void MixerFaderStrip::refreshFooter()
{
    const bool live = _phase == Phase::live;
    // A channel that sends nothing is not "LIVE", however well the mixer answers.
    const bool silenced = live && _mute && _muteKnown && _muted;
    // Silenced already implies live, so a muted strip that is being read back says SYNCING, not
    // MUTED. The colour choice below tests in the same order; keep the two in step.
    _footer->setText(silenced                       ? QStringLiteral("MUTED")
                         : live                     ? QStringLiteral("LIVE")
                         : _phase == Phase::syncing ? QStringLiteral("SYNCING")
                                                    : QStringLiteral("OFFLINE"));
    TextStyle footerStyle = whiteText(14, 700);
    footerStyle.color = silenced ? kMutedRed : live ? kGreen : _phase == Phase::syncing ? kYellow : kOrange;
    _footer->setStyle(footerStyle);
}

void MixerFaderStrip::paintEvent(QPaintEvent*) { paintStripBox(*this); }

}  // namespace vantorel::console
