/*
 * Builds the mixer settings page: a connection status panel above a list of editable fader strips.
 * Status changes arrive by signal and lead through showStatus to showFaderState, which copies the
 * mixer's current values into the strips on show. Changes to the set of faders run as coroutines
 * that await a dialog, the mixer or both, and then call refreshFaders to rebuild the strips as a
 * new widget. The mixer object holds the state; the panel keeps a copy of the definitions and
 * pointers to its strips.
 */
#include "console/admin/mixer_admin_panel.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_style.h"
#include "console/admin/admin_text_block.h"
#include "console/admin/editor_controls.h"
#include "console/admin/flow_layout.h"
#include "console/admin/mixer_dialogs.h"
#include "console/admin/progress_spinner.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/screens/mixer_fader_strip.h"
#include "console/screens/sound_page.h"
#include "console/screens/text_line.h"
#include "console/widgets/outlined_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel::console {

namespace {
// The status dot: a filled circle of the colour it is given.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(11, 11);
    }
    void setColour(const QColor& c)
    {
        _colour = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would draw a black outline around the dot.
        p.setPen(Qt::NoPen);
        p.setBrush(_colour);
        p.drawEllipse(rect());
    }

private:
    QColor _colour = Qt::red;
};
}  // namespace

// Builds the status panel, the fader heading and an empty holder, then fills them from the mixer.
// home.mixer is dereferenced here and kept as a reference, so it has to exist now and outlive the
// panel.
MixerAdminPanel::MixerAdminPanel(VantorelHomeState& home, QWidget* parent)
    : QWidget(parent)
    , _controller(home)
    , _mixer(*home.mixer)
    , _adminMixerFaders(home.mixer->mixerFaders)
{
    setObjectName(QStringLiteral("mixerAdminPanel"));
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("mixerAdminContent"));
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(20, 20, 20, 20);
    _column->setSpacing(14);
    _column->addWidget(admin::line(QStringLiteral("DIGITAL MIXER CONFIGURATION"), 24, 700, content));
    _column->addWidget(admin::paragraph(
        QStringLiteral(
            "Mixer connections and fader layout are administrator settings. Operators can adjust configured faders "
            "from the Sound tab but cannot add or remove them."),
        14, content));

    QFrame* status = admin::panel(admin::kPanelFill, 2, 10, content);
    status->setObjectName(QStringLiteral("mixerStatusPanel"));
    auto* sv = new QVBoxLayout(status);
    sv->setContentsMargins(16, 14, 16, 14);
    sv->setSpacing(10);
    _endpoint = admin::line(QString(), 17, 700, status);
    _endpoint->setObjectName(QStringLiteral("mixerEndpoint"));
    sv->addWidget(_endpoint);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    _dot = new StatusDot(status);
    row->addWidget(_dot, 0, Qt::AlignVCenter);
    _message = admin::line(QString(), 14, 400, status);
    _message->setObjectName(QStringLiteral("mixerStatusMessage"));
    row->addWidget(_message, 1);
    _spinner = new ProgressSpinner(18, status);
    row->addWidget(_spinner, 0, Qt::AlignVCenter);
    sv->addLayout(row);
    auto* buttons = new QWidget(status);
    auto* flow = new FlowLayout(buttons, 10);
    _setup = admin::compactButton(QStringLiteral("MIXER CONNECTION"), 46, buttons, AdminIcon::Settings);
    _setup->setFill(admin::kSelectedTabFill);
    _connect = admin::compactButton(QStringLiteral("CONNECT"), 46, buttons, AdminIcon::Network);
    _connect->setFill(admin::kGreen);
    _disconnect = admin::compactButton(QStringLiteral("DISCONNECT"), 46, buttons, AdminIcon::Unlink);
    _setup->setObjectName(QStringLiteral("mixerConnectionButton"));
    _connect->setObjectName(QStringLiteral("connectMixerButton"));
    _disconnect->setObjectName(QStringLiteral("disconnectMixerButton"));
    for (AdminButton* b : {_setup, _connect, _disconnect})
        flow->addWidget(b);
    sv->addWidget(buttons);
    _column->addWidget(status);

    auto* faderRow = new QHBoxLayout;
    faderRow->addWidget(admin::line(QStringLiteral("SOUND TAB FADERS"), 21, 700, content), 1);
    _add = admin::compactButton(QStringLiteral("ADD FADER"), 46, content, AdminIcon::Add);
    _add->setFill(admin::kGreen);
    _add->setObjectName(QStringLiteral("addFaderButton"));
    faderRow->addWidget(_add);
    _column->addLayout(faderRow);
    // An empty placeholder that marks the position in the column; refreshFaders swaps the real
    // list in here.
    _faders = new QWidget(content);
    _column->addWidget(_faders);
    _column->addWidget(admin::paragraph(
        QStringLiteral(
            "Removing a fader here only removes it from the Sound tab layout. It does not delete or alter anything on "
            "the physical mixer."),
        12, content));

    QPointer<MixerAdminPanel> self(this);
    connect(_setup, &QAbstractButton::clicked, this, [this] { showMixerSetupDialog(&_mixer, this); });
    connect(_connect, &QAbstractButton::clicked, this, [this] { _mixer.connectMixer(); });
    connect(_disconnect, &QAbstractButton::clicked, this, [this] { _mixer.disconnectMixer(); });
    connect(_add, &QAbstractButton::clicked, this, [this] { addFader(); });
    // The notifier may be null; then no updates arrive, and a default snapshot fills the status
    // panel below.
    if (_mixer.mixerStatus)
        connect(_mixer.mixerStatus, &MixerStatusNotifier::changed, this, &MixerAdminPanel::showStatus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("mixerAdminScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content follow the viewport's width, which the wrapping button row needs because
    // the horizontal scroll bar is off.
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    _scroll->setWidget(content);
    outer->addWidget(_scroll);
    // Runs while _strips is still empty, so it sets just the status panel; refreshFaders then
    // builds the strips and fills them itself.
    showStatus(_mixer.mixerStatus ? _mixer.mixerStatus->value() : MixerStatusSnapshot{});
    refreshFaders();
}

QWidget* MixerAdminPanel::content() const { return _scroll->widget(); }

QString MixerAdminPanel::endpointText() const { return _endpoint->text(); }
QString MixerAdminPanel::statusMessage() const { return _message->text(); }

void MixerAdminPanel::showStatus(const MixerStatusSnapshot& status)
{
    _endpoint->setText(status.endpoint);
    _message->setText(status.message);
    // Connected wins over connecting: green if connected, else yellow during an attempt, else red.
    _dotColour = status.connected ? admin::kGreen
        : status.connecting       ? QColor::fromRgba(0xFFFFFF00)
                                  : QColor::fromRgba(0xFFFF5252);
    static_cast<StatusDot*>(_dot)->setColour(_dotColour);
    _spinner->setVisible(status.connecting);
    // Blocks a second connect while an attempt is running; the button comes back with the first
    // status that is no longer connecting.
    _connect->setEnabled(!status.connecting);
    // A connection that stands can be closed, live or not.
    _disconnect->setEnabled(status.connected || status.established);
    showFaderState();
}

// Updates the existing strips in place, so a status change does not recreate widgets. The phase is
// worked out once before the loop because it depends on the mixer and not on a single fader.
void MixerAdminPanel::showFaderState()
{
    const MixerFaderStrip::Phase phase = mixerStripPhase(_mixer);
    for (MixerFaderStrip* strip : std::as_const(_strips)) {
        const QString& id = strip->definition().id;
        // A null pointer means the mixer has no value for this id. The strip then gets 0.0
        // together with a false known flag, which keeps an unread level apart from a real 0.0;
        // mute is handled the same way.
        const double* value = _mixer.mixerValues.get(id);
        strip->setValue(value ? *value : 0.0);
        strip->setValueKnown(value != nullptr);
        strip->setPhase(phase);
        strip->setMuteAvailable(_mixer.mixerFaderHasMute(strip->definition()));
        const bool* muted = _mixer.mixerMuted.get(id);
        strip->setMuted(muted && *muted);
        strip->setMuteKnown(muted != nullptr);
        // The link has no unknown state: a missing entry counts as not linked.
        const bool* linked = _mixer.mixerLinked.get(id);
        strip->setStereoLinked(linked && *linked);
    }
}

void MixerAdminPanel::refreshFaders()
{
    // Copied afresh, so the strips match the mixer's list as it stands after an add, remove or
    // rename.
    _adminMixerFaders = _mixer.mixerFaders;
    auto* box = new QWidget(_faders->parentWidget());
    box->setObjectName(QStringLiteral("mixerAdminFaders"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    // Emptied before the old widget is retired, so showFaderState cannot reach strips that are
    // being replaced.
    _strips.clear();
    if (_adminMixerFaders.isEmpty()) {
        QFrame* empty = admin::panel(admin::kPanelFill, 2, 10, box);
        empty->setObjectName(QStringLiteral("noMixerFaders"));
        auto* ev = new QVBoxLayout(empty);
        ev->setContentsMargins(16, 16, 16, 16);
        ev->addWidget(
            admin::paragraph(QStringLiteral("No faders configured. Use ADD FADER to choose input channels, buses, FX "
                                            "returns, sends or the main output."),
                             14, empty));
        v->addWidget(empty);
    }
    for (const MixerFaderDefinition& fader : _adminMixerFaders) {
        auto* strip = new MixerFaderStrip(fader, box);
        strip->setFixedHeight(360);
        strip->setEditable(true);
        // Levels and mutes are the Sound page's business: here the controls only show them.
        strip->setInteractive(false);
        strip->setMeter(_mixer.mixerMeterNotifier(fader.id));
        // Editing here means rename and remove; level and mute changes reported by the strip are
        // dropped by these empty handlers.
        strip->setOnChanged([](double) {});
        strip->setOnMuteChanged([](bool) {});
        // The definition is captured by value because refreshFaders overwrites _adminMixerFaders,
        // the list that the loop variable refers into.
        strip->setOnRemove([this, fader] { removeFader(fader); });
        strip->setOnRename([this, fader] { renameFader(fader); });
        v->addWidget(strip);
        _strips << strip;
    }
    // The layout hands back the item it held for the old widget; it is ours to free.
    delete _column->replaceWidget(_faders, box);
    retireWidget(_faders);
    _faders = box;
    box->show();
    showFaderState();
}

// Waits for the dialog and then rebuilds the list whatever the answer was. The panel may be gone
// by the time the dialog ends, hence the QPointer check after the wait.
QCoro::Task<> MixerAdminPanel::addFader()
{
    QPointer<MixerAdminPanel> self(this);
    co_await showAddMixerFaderDialog(&_mixer, this);
    if (self)
        refreshFaders();
}

// Takes the definition by value: the frame keeps its own copy while the mixer works, even if the
// strip whose callback started it is replaced meanwhile.
QCoro::Task<> MixerAdminPanel::removeFader(MixerFaderDefinition definition)
{
    QPointer<MixerAdminPanel> self(this);
    co_await _mixer.removeMixerFader(definition);
    if (self)
        refreshFaders();
}

// Can suspend twice, for the dialog and for the mixer, and the panel may vanish during either, so
// the guard is tested after both. No name from the dialog means no change and no rebuild.
QCoro::Task<> MixerAdminPanel::renameFader(MixerFaderDefinition definition)
{
    QPointer<MixerAdminPanel> self(this);
    const std::optional<QString> name = co_await askMixerFaderName(definition.displayLabel(), this);
    if (!self || !name)
        co_return;
    co_await _mixer.renameMixerFader(definition, *name);
    if (self)
        refreshFaders();
}

}  // namespace vantorel::console
