/*
 * Keeps the sound page in step with the system audio and the mixer: a master strip, one strip per
 * configured fader, a link label with its dot, and a message line. The mixer's status notifier
 * leads to refresh, which updates all of these, or only marks the page as behind while it is
 * hidden; showing it then catches up. A timer that runs while the page is shown lets the age of
 * the mixer's last answer grow in the label. Layout goes from place, which sets the rows and the
 * scroll area, to placeFlow, which arranges the strips inside that area.
 */
#include "console/screens/sound_page.h"

#include "console/audio/system_audio_state.h"
#include "console/main/source_freshness.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/screens/elided_text_block.h"
#include "console/screens/master_fader_strip.h"
#include "console/screens/mixer_fader_strip.h"
#include "console/screens/screen_geometry.h"
#include "console/screens/screen_painting.h"
#include "console/screens/sound_page_layout.h"
#include "console/screens/text_line.h"
#include "console/widgets/outlined_text.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vantorel::console {

namespace {
const QColor kGreen = QColor::fromRgba(0xFF00F000);
const QColor kOrange = QColor::fromRgba(0xFFFFAB40);
const QColor kYellow = QColor::fromRgba(0xFFFFFF00);
constexpr int kDotSize = 10;
// The mixer's state is old once this many of the driver's probes went unanswered.
constexpr int kStaleAfterMissedProbes = 2;

void setDotColor(QWidget* dot, const QColor& color)
{
    // The colour is remembered in a property because the freshness timer comes here several times
    // a second, and setting a style sheet makes Qt restyle the widget. Before the first call the
    // property is unset and reads as an invalid colour, which differs from the real ones.
    if (dot->property("dotColor").value<QColor>() == color)
        return;
    dot->setProperty("dotColor", color);
    dot->setStyleSheet(
        QStringLiteral("background-color: %1; border-radius: %2px;").arg(color.name()).arg(kDotSize / 2));
}
}  // namespace

SoundPage::SoundPage(VantorelHomeState& state, QWidget* parent)
    : QWidget(parent)
    , _controller(state)
{
    setObjectName(QStringLiteral("soundPage"));
    _title = new OutlinedText(QStringLiteral("SOUND"), whiteText(29, 700), Qt::AlignCenter,
                              OutlinedText::Fit::ScaleDown, this);
    _title->setObjectName(QStringLiteral("soundTitle"));
    _subtitle = new TextLine(whiteText(23, 700), Qt::AlignCenter, this);
    _subtitle->setObjectName(QStringLiteral("soundSubtitle"));
    _subtitle->setText(QStringLiteral("MASTER AUDIO & DIGITAL MIXER"));
    _dot = new QWidget(this);
    _dot->setObjectName(QStringLiteral("mixerConnectionDot"));
    _dot->setAttribute(Qt::WA_StyledBackground);
    _dot->setFixedSize(kDotSize, kDotSize);
    _connection = new TextLine(whiteText(14, 700), Qt::AlignLeft | Qt::AlignVCenter, this);
    _connection->setObjectName(QStringLiteral("mixerConnectionLabel"));

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("soundStripArea"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // placeFlow sizes the content itself, since its height depends on how the strips wrap.
    _scroll->setWidgetResizable(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("soundStripFlow"));
    _content->setAutoFillBackground(false);
    // The scroll area takes ownership of the content, which was created without a parent.
    _scroll->setWidget(_content);

    _master = new MasterFaderStrip(*_controller.systemAudio, _content);
    _empty = new QWidget(_content);
    _empty->setObjectName(QStringLiteral("noMixerFadersPanel"));
    _empty->setAttribute(Qt::WA_StyledBackground);
    _empty->setStyleSheet(QStringLiteral(
        "#noMixerFadersPanel { background-color: #777777; border: 2px solid black; border-radius: 12px; }"));
    _emptyText = new TextLine(whiteText(16, 700), Qt::AlignCenter, _empty);
    _emptyText->setText(QStringLiteral("No mixer faders configured."));

    _message = new ElidedTextBlock(whiteText(12), 2, this);
    _message->setObjectName(QStringLiteral("systemAudioMessage"));

    // Between the mixer's own reports nothing else would notice the age growing.
    _freshnessTick = new QTimer(this);
    connect(_freshnessTick, &QTimer::timeout, this, [this] {
        showMixerLink();
        if (!_controller.systemAudio->ageText().isEmpty())
            _master->refresh();
    });

    // Comes last because it uses the widgets and the timer created above. It also makes the first
    // connection to the notifier and builds the first strips.
    refresh();
}

void SoundPage::refresh()
{
    MixerConnection& mixer = *_controller.mixer;
    // The status notifier carries every level, mute and link change the mixer reports.
    if (_mixerStatus != mixer.mixerStatus) {
        // The mixer may have put another notifier in place. Without dropping the old connection,
        // both would trigger refreshes.
        if (_mixerStatus)
            disconnect(_mixerStatus, nullptr, this, nullptr);
        _mixerStatus = mixer.mixerStatus;
        if (_mixerStatus)
            connect(_mixerStatus, &MixerStatusNotifier::changed, this, &SoundPage::mixerStatusChanged);
    }
    // Cleared because the steps below bring everything up to date, whichever way refresh was
    // reached.
    _behind = false;
    _master->refresh();
    showMixerLink();
    syncStrips();
    _message->setText(_controller.systemAudio->systemAudioMessage);
}

// Works out how fresh the mixer's state is, then shows it in the dot and the label. It runs on
// each refresh and on each tick of the timer, so it touches the widgets only when something
// differs.
void SoundPage::showMixerLink()
{
    using Clock = std::chrono::steady_clock;
    const MixerConnection& mixer = *_controller.mixer;
    const bool connected = mixer.mixerConnected;
    const bool up = connected || mixer.mixerSyncing;
    // Only a later time replaces the remembered one. It therefore outlives a driver that is gone
    // or replaced by one that has heard nothing yet, and a lost link can still show its age.
    if (mixer.mixerDriver)
        if (const auto heard = mixer.mixerDriver->lastHeard(); heard && (!_mixerLastHeard || *heard > *_mixerLastHeard))
            _mixerLastHeard = heard;
    // Closed on purpose (or never configured): the mixer is not lost, nobody is asking it.
    if (!up && !mixer.mixerAutoReconnect)
        _mixerLastHeard.reset();
    // At least 1: an interval of 0 would make the stale limit below zero as well, and any link
    // already heard from would count as stale. The value also sets the timer, where 1000 gives 500
    // and is cut to 250.
    const int probeMs = std::max(1, mixer.mixerDriver ? mixer.mixerDriver->probeIntervalMs() : 1000);
    const Clock::duration age = _mixerLastHeard ? Clock::now() - *_mixerLastHeard : Clock::duration::zero();
    SourceFreshness freshness = SourceFreshness::Unknown;
    // An open link is stale from two probe intervals on: with 1000 ms, an age of 1999 ms is fresh
    // and 2000 ms is stale. One that has not been heard from yet counts as fresh. A closed link is
    // lost if it was ever heard from, and otherwise stays unknown.
    if (up)
        freshness = _mixerLastHeard && age >= kStaleAfterMissedProbes * std::chrono::milliseconds(probeMs)
            ? SourceFreshness::Stale
            : SourceFreshness::Fresh;
    else if (_mixerLastHeard)
        freshness = SourceFreshness::Lost;

    // Age comes before the link state, so a connected mixer that has stopped answering does not
    // stay green. Orange is left for a link that is down with no earlier answer to count from.
    setDotColor(_dot,
                freshness == SourceFreshness::Stale      ? palette::kStale
                    : freshness == SourceFreshness::Lost ? palette::kLost
                    : connected                          ? kGreen
                    : mixer.mixerSyncing                 ? kYellow
                                                         : kOrange);
    QString label = connected ? QStringLiteral("MIXER CONNECTED")
        : mixer.mixerSyncing  ? QStringLiteral("MIXER SYNCING")
                              : QStringLiteral("MIXER OFFLINE");
    // Both cases require a remembered time, so the age is a real one and not the zero used when
    // nothing was heard.
    if (freshness == SourceFreshness::Stale || freshness == SourceFreshness::Lost)
        label += QStringLiteral(" \u2022 ") + noAnswerText(age);
    if (_connection->text() != label) {
        _connection->setText(label);
        // A label that grows must not overflow its row.
        if (_connection->sizeHint().width() != _connection->width())
            place();
    }
    // Half a probe: the amber comes within a probe of being due.
    _freshnessTick->setInterval(std::clamp(probeMs / 2, 20, 250));
}

// A hidden page needs no growing age; showEvent starts the timer again.
void SoundPage::hideEvent(QHideEvent*) { _freshnessTick->stop(); }

MixerFaderStrip::Phase mixerStripPhase(const MixerConnection& mixer)
{
    // Connected wins if the syncing flag is set too.
    if (mixer.mixerConnected)
        return MixerFaderStrip::Phase::live;
    return mixer.mixerSyncing ? MixerFaderStrip::Phase::syncing : MixerFaderStrip::Phase::offline;
}

// isVisible is also false when a parent is hidden. However many reports arrive meanwhile, they
// cost one refresh when the page is shown.
void SoundPage::mixerStatusChanged()
{
    if (isVisible())
        refresh();
    else
        _behind = true;
}

void SoundPage::showEvent(QShowEvent*)
{
    if (_behind)
        refresh();
    else
        showMixerLink();
    _freshnessTick->start();
}

// Brings the strips in line with the mixer's fader list. They are rebuilt only when the ids or
// their order differ; after that every strip gets its current values, whether new or kept.
void SoundPage::syncStrips()
{
    MixerConnection& mixer = *_controller.mixer;
    const MixerFaderList& faders = mixer.mixerFaders;
    // The size is compared first, so the loop does not index past the shorter list. Two faders
    // that swap places also count as a difference, because strips and faders are paired by index.
    bool sameIds = _strips.size() == faders.size();
    for (int i = 0; sameIds && i < faders.size(); ++i)
        sameIds = _strips[i]->definition().id == faders[i].id;
    if (!sameIds) {
        // New strips start with fresh meters; strips that stay keep their peak.
        retireWidgets(_strips);
        // Relies on _strips being empty by now, so that _strips[i] belongs to faders[i] in the
        // loop below.
        for (const MixerFaderDefinition& definition : faders) {
            auto* strip = new MixerFaderStrip(definition, _content);
            const QString id = definition.id;
            // The callback keeps the id and looks the fader up when it is used, because the list
            // may have changed since the strip was built. An id that is gone does nothing.
            // Returning right after the update keeps the loop from going on over a list the call
            // might have altered.
            strip->setOnChanged([this, id](double level) {
                for (const auto& d : _controller.mixer->mixerFaders)
                    if (d.id == id) {
                        _controller.mixer->updateMixerFader(d, level);
                        return;
                    }
            });
            strip->setOnRefused([this] { _controller.mixer->refuseMixerChange(); });
            // Looks the fader up by id at the time of use, as for the level.
            strip->setOnMuteChanged([this, id](bool muted) {
                for (const auto& d : _controller.mixer->mixerFaders)
                    if (d.id == id) {
                        _controller.mixer->updateMixerMute(d, muted);
                        return;
                    }
            });
            // Qt keeps a child hidden when it is added to a parent that is already visible, until
            // it is shown explicitly.
            strip->show();
            _strips << strip;
        }
    }
    for (int i = 0; i < faders.size(); ++i) {
        const MixerFaderDefinition& d = faders[i];
        MixerFaderStrip* strip = _strips[i];
        // Kept strips need this too: the same id can come with an otherwise changed definition.
        strip->setDefinition(d);
        // A null pointer means there is no value for this fader. The strip then gets 0.0, and
        // setValueKnown tells that apart from a fader really at 0.
        const double* value = mixer.mixerValues.get(d.id);
        strip->setValue(value ? *value : 0.0);
        strip->setValueKnown(value != nullptr);
        strip->setPhase(mixerStripPhase(mixer));
        strip->setMuteAvailable(mixer.mixerFaderHasMute(d));
        // Handled like the level: a missing state is set as not muted but marked as unknown.
        const bool* muted = mixer.mixerMuted.get(d.id);
        strip->setMuted(muted && *muted);
        strip->setMuteKnown(muted != nullptr);
        // A missing link state simply counts as not linked.
        const bool* linked = mixer.mixerLinked.get(d.id);
        strip->setStereoLinked(linked && *linked);
        strip->setMeter(mixer.mixerMeterNotifier(d.id));
    }
    _empty->setVisible(faders.isEmpty());
    // New strips have no geometry yet. With unchanged ids the number of cells is the same, so the
    // layout can stay.
    if (!sameIds)
        placeFlow();
}

void SoundPage::resizeEvent(QResizeEvent*) { place(); }

// Sets the rows from the top down with y as the running edge, then the message from the bottom up;
// the scroll area gets what is left. It has to run again when the label's width changes, because
// the subtitle row is centred as a whole.
void SoundPage::place()
{
    const geometry::SoundPageMetrics m = geometry::soundPageMetrics(width(), height());
    const double inner = std::max(0.0, width() - 2 * m.horizontalMargin);
    double y = m.verticalMargin;

    TextStyle titleStyle = whiteText(m.titleSize, 700);
    // The style goes first, since the natural height read next depends on it.
    _title->setStyle(titleStyle);
    const int titleH = int(std::ceil(_title->naturalSize().height()));
    _title->setGeometry(snappedRect(QRectF(m.horizontalMargin, y, inner, titleH)));
    y += titleH + 6;

    _subtitle->setStyle(whiteText(m.subtitleSize, 700));
    const QSize sub = _subtitle->sizeHint();
    const QSize con = _connection->sizeHint();
    const double rowH = std::max({sub.height(), con.height(), kDotSize});
    // Subtitle, gap 14, dot 10, gap 8, label. With texts 300 and 150 wide the row is 482, so in
    // 800 it starts 159 past the margin. A row that is too wide starts at the margin.
    const double rowW = sub.width() + 14 + kDotSize + 8 + con.width();
    double x = m.horizontalMargin + std::max(0.0, (inner - rowW) / 2);
    _subtitle->setGeometry(snappedRect(QRectF(x, y, std::min<double>(sub.width(), inner), rowH)));
    x += sub.width() + 14;
    _dot->move(int(std::lround(x)), int(std::lround(y + (rowH - kDotSize) / 2)));
    x += kDotSize + 8;
    _connection->setGeometry(snappedRect(QRectF(x, y, con.width(), rowH)));
    y += rowH + m.spacing;

    const int messageH = _message->reservedHeight();
    const double bottom = height() - m.verticalMargin;
    _message->setGeometry(snappedRect(QRectF(m.horizontalMargin, bottom - messageH, inner, messageH)));
    // Ends 8 pixels above the message. On a very low page the height stops at 0 instead of turning
    // negative.
    _scroll->setGeometry(snappedRect(QRectF(m.horizontalMargin, y, inner, std::max(0.0, bottom - messageH - 8 - y))));
    // Last, because placeFlow reads the size the scroll area has just been given.
    placeFlow();
}

// Arranges the master strip in cell 0 and the fader strips from cell 1 on, in the coordinates of
// the scrolled content.
void SoundPage::placeFlow()
{
    const geometry::SoundPageMetrics m = geometry::soundPageMetrics(width(), height());
    // Without faders the "No mixer faders" panel takes the second cell, so there are at least two:
    // no strips give 2 cells, three strips give 4.
    const int count = 1 + std::max(1, int(_strips.size()));
    // From the area's own size: the viewport learns its size only once the page is shown.
    QSize viewport = _scroll->size();
    std::vector<QRectF> cells = geometry::centredFlow(count, m.strip, m.spacing, viewport.width());
    double contentH = cells.empty() ? 0 : cells.back().bottom();
    // The first pass assumes no scroll bar. If the flow turns out too high, the bar will take some
    // width, so the cells are laid out again in the narrower space, which may add a row.
    if (contentH > viewport.height()) {
        viewport.rwidth() -= _scroll->verticalScrollBar()->sizeHint().width();
        cells = geometry::centredFlow(count, m.strip, m.spacing, viewport.width());
        contentH = cells.back().bottom();
    }
    // A flow shorter than its area sits in the middle of it.
    const double offset = std::max(0.0, (viewport.height() - contentH) / 2);
    // A flow 300 high in an area of 500 moves down by 100; one that scrolls has offset 0 and
    // starts at the top.
    for (QRectF& cell : cells)
        cell.translate(0, offset);
    // At least as high as the area, so the centred cells fit inside. Rounding up keeps the last
    // fraction of a pixel of the bottom row within the scroll range.
    _content->resize(viewport.width(), int(std::ceil(std::max<double>(contentH, viewport.height()))));
    _master->setGeometry(snappedRect(cells[0]));
    if (_strips.isEmpty()) {
        _empty->setGeometry(snappedRect(cells[1]));
        _emptyText->setGeometry(_empty->rect().adjusted(8, 0, -8, 0));
    }
    for (int i = 0; i < _strips.size(); ++i)
        _strips[i]->setGeometry(snappedRect(cells[size_t(i) + 1]));
}

}  // namespace vantorel::console
