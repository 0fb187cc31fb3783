/*
 * Shows the controller's QLab state as two selectable views under a header with a status line and
 * a coloured dot. State is pulled in: refresh() reads the controller and passes the values to the
 * children, while a chip click only tells the controller which view is wanted. The stacked widget
 * therefore switches in refresh(), not in the click handler. place() does the geometry and runs on
 * a resize and when the status text changes.
 */
#include "console/screens/cue_monitor_panel.h"

#include "console/main/vantorel_home_state.h"
#include "console/qlab/qlab_control.h"
#include "console/screens/active_cues_view.h"
#include "console/screens/monitor_chip.h"
#include "console/screens/screen_geometry.h"
#include "console/screens/screen_painting.h"
#include "console/screens/selected_cue_view.h"
#include "console/screens/text_line.h"

#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <algorithm>
#include <cmath>

namespace vantorel::console {

namespace {
// Painting reads the colour directly and nothing watches it, so code that changes it must also
// call update().
class StatusDot : public QWidget {
public:
    using QWidget::QWidget;
    QColor color;
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(rect()));
    }
};
}  // namespace

CueMonitorPanel::CueMonitorPanel(VantorelHomeState& state, QWidget* parent)
    : QWidget(parent)
    , _controller(state)
{
    setObjectName(QStringLiteral("cueMonitorPanel"));
    _activeChip = new MonitorChip(QStringLiteral("ACTIVE CUES"), this);
    _selectedChip = new MonitorChip(QStringLiteral("SELECTED CUE"), this);
    connect(_activeChip, &QAbstractButton::clicked, this, [this] { _controller.selectCueMonitorView(0); });
    connect(_selectedChip, &QAbstractButton::clicked, this, [this] { _controller.selectCueMonitorView(1); });
    _dot = new StatusDot(this);
    _dot->setFixedSize(11, 11);
    _status = new TextLine(whiteText(15), Qt::AlignRight | Qt::AlignVCenter, this);
    _status->setObjectName(QStringLiteral("qlabStatus"));
    _views = new QStackedWidget(this);
    _activeView = new ActiveCuesView(state, _views);
    _selectedView = new SelectedCueView(_views);
    _views->addWidget(_activeView);
    _views->addWidget(_selectedView);
    // Must stay last: refresh() uses the chips, dot, status line and views created above, and
    // gives the dot its first colour.
    refresh();
}

// The cast holds because the constructor stores nothing but a StatusDot in _dot.
QColor CueMonitorPanel::statusDotColor() const { return static_cast<StatusDot*>(_dot)->color; }

QWidget* CueMonitorPanel::currentView() const { return _views->currentWidget(); }

void CueMonitorPanel::refresh()
{
    // Values other than 1 fall back to the active cues, so one chip is selected whatever the
    // controller holds.
    const int view = _controller.cueMonitorView() == 1 ? 1 : 0;
    _activeChip->setSelected(view == 0);
    _selectedChip->setSelected(view == 1);
    const QString status = _controller.qlab->qlabStatus;
    using Freshness = QLabControl::Freshness;
    const Freshness freshness = _controller.qlab->freshness;
    // What QLab last said stays readable only while it is recent; after that, how old it is.
    QString shown = status;
    // An age of "seen 12 s ago" replaces a stale status as "Seen 12 s ago", but is added after a
    // lost one, as in "Connected • seen 12 s ago". The empty checks also protect at(0), which
    // needs at least one character.
    const QString age = _controller.qlab->ageText();
    if (freshness == Freshness::Stale && !age.isEmpty())
        shown = age.at(0).toUpper() + age.mid(1);
    else if (freshness == Freshness::Lost && !age.isEmpty())
        shown = status + QStringLiteral(" • ") + age;
    // The text's width decides where both the text and the dot start, so new text needs a new
    // placement.
    if (_status->text() != shown) {
        _status->setText(shown);
        place();
    }
    // Old cues stay listed (amber, with their age); a lost QLab is red, never a quiet grey.
    const bool seesQLab = status.startsWith(QLatin1String("Connected")) || freshness == Freshness::Stale;
    // Freshness is tested before the status wording: a lost QLab may still have a status beginning
    // with "Connected", and would turn green if the order were reversed.
    const QColor dot = freshness == Freshness::Stale ? palette::kStale
        : freshness == Freshness::Lost               ? palette::kLost
        : seesQLab                                   ? palette::kGreen
                                                     : QColor(255, 255, 255, int(std::lround(0.54 * 255)));
    auto* d = static_cast<StatusDot*>(_dot);
    if (d->color != dot) {
        d->color = dot;
        d->update();
    }
    // After a failed look at QLab the monitor cannot say that nothing is running: cues may well
    // be running out of its sight, and why it cannot see them is what the operator needs.
    const bool notLookedYet = status == QLatin1String("Waiting for QLab connection")
        || status == QLatin1String("Select a QLab workspace in Administration.");
    _activeView->setEmptyText(seesQLab || notLookedYet ? QStringLiteral("No cues are currently running or paused.")
                                                       : status);
    // Both views are filled, including the hidden one, so switching between them shows current
    // cues straight away.
    _activeView->setCues(_controller.qlab->activeCues);
    _selectedView->setCue(_controller.qlab->selectedCue);
    if (_views->currentIndex() != view)
        _views->setCurrentIndex(view);
}

void CueMonitorPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // One pixel in, half of the 2-pixel pen, so the outline is not cut off at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    p.fillPath(path, kPanelFill);
    p.setPen(QPen(Qt::black, 2));
    p.drawPath(path);
}

void CueMonitorPanel::resizeEvent(QResizeEvent*) { place(); }

void CueMonitorPanel::place()
{
    // The band is sized to whole rows from these same constants (screen_geometry).
    const int pad = int(geometry::kMonitorPadding);
    const QRect inner = rect().adjusted(pad, pad, -pad, -pad);
    const QSize a = _activeChip->sizeHint();
    const QSize s = _selectedChip->sizeHint();
    const int rowH = int(geometry::kMonitorHeaderHeight);
    int x = inner.left();
    // The height is capped at the header row, so a tall chip cannot reach into the view below.
    _activeChip->setGeometry(x, inner.top(), a.width(), std::min(rowH, a.height()));
    x += a.width() + 8;
    _selectedChip->setGeometry(x, inner.top(), s.width(), std::min(rowH, s.height()));
    x += s.width();
    const int statusH = _status->sizeHint().height();
    // Leftmost start of the text: a gap of 7, the 11-pixel dot and another gap of 7 after the
    // chips.
    const int statusLeft = x + 7 + 11 + 7;
    // QRect::right() is the last pixel inside, so adding 1 gives the true edge. A narrow panel
    // yields zero here, not a negative width.
    const int statusW = std::max(0, inner.right() + 1 - statusLeft);
    const int textW = std::min(statusW, _status->sizeHint().width() + 1);
    // The text box is only as wide as its text and sits against the right edge, so the dot stays
    // beside the words. With 200 free and a hint of 80, the box is 81 wide and the dot starts 18
    // pixels to its left.
    const int textLeft = inner.right() + 1 - textW;
    _status->setGeometry(textLeft, inner.top() + (rowH - statusH) / 2, textW, statusH);
    _dot->move(textLeft - 7 - 11, inner.top() + (rowH - 11) / 2);
    const int viewTop = inner.top() + rowH + int(geometry::kMonitorHeaderGap);
    _views->setGeometry(inner.left(), viewTop, inner.width(), std::max(0, inner.bottom() + 1 - viewTop));
}

}  // namespace vantorel::console
