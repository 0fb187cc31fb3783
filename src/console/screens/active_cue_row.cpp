/*
 * Turns one cue's JSON into a row with title, paused mark, elapsed and remaining time above a
 * progress bar with its caption. setCue() does the work: it returns early for a cue that reads the
 * same as the one shown, and otherwise refreshes the texts and fits the narrow fields to them.
 * Values in the JSON may be missing or of the wrong type, so numbers are checked before they are
 * used, and an unknown time left shows as a dash. The two static functions need no row and can be
 * called on their own.
 */
#include "console/screens/active_cue_row.h"

#include "console/qlab/qlab_control.h"
#include "console/screens/cue_progress_bar.h"
#include "console/screens/screen_geometry.h"
#include "console/screens/screen_painting.h"
#include "console/screens/text_line.h"
#include "console/workspace/json_identity.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vantorel::console {

namespace {
// Checks object, key and type before reading, so a cue without the field, or with text or null in
// it, gives no value instead of an error. NaN and infinity count as no value too, which lets
// callers compare and divide without testing for them.
std::optional<double> finiteNumber(const Json& cue, const char* key)
{
    if (!cue.is_object() || !cue.contains(key) || !cue[key].is_number())
        return std::nullopt;
    const double v = cue[key].get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}
}  // namespace

ActiveCueRow::ActiveCueRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("activeCueRow"));
    setFixedHeight(int(geometry::kCueRowHeight));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    _title = new TextLine(whiteText(18, 700), Qt::AlignLeft | Qt::AlignVCenter, this);
    TextStyle pausedStyle = whiteText(15, 700);
    pausedStyle.color = CueProgressBar::kPausedFill;
    _state = new TextLine(pausedStyle, Qt::AlignRight | Qt::AlignVCenter, this);
    _elapsed = new TextLine(whiteText(16), Qt::AlignRight | Qt::AlignVCenter, this);
    TextStyle remainingStyle = whiteText(16);
    remainingStyle.color = QColor(255, 255, 255, 190);
    _remaining = new TextLine(remainingStyle, Qt::AlignRight | Qt::AlignVCenter, this);
    // The lines and the bar that change every second paint the row's fill beneath themselves.
    for (TextLine* t : {_state, _elapsed, _remaining}) {
        t->setBackground(kDarkFill);
        t->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The title ignores its own width hint and takes the stretch, so a long title gets what the
    // fixed fields leave over and cannot push them out of the row.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    line->addWidget(_title, 1);
    line->addWidget(_state, 0);
    line->addWidget(_elapsed, 0);
    line->addWidget(_remaining, 0);
    column->addLayout(line);
    // In the fixed row height this stretch holds the text line at the top and the bar line at the
    // bottom.
    column->addStretch(1);
    auto* barLine = new QHBoxLayout;
    barLine->setSpacing(10);
    _progress = new CueProgressBar(this);
    _progress->setBackground(kDarkFill);
    _caption = new TextLine(whiteText(13), Qt::AlignRight | Qt::AlignVCenter, this);
    _caption->setBackground(kDarkFill);
    _caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    barLine->addWidget(_progress, 1, Qt::AlignVCenter);
    barLine->addWidget(_caption, 0);
    column->addLayout(barLine);
}

// A known duration wins over the share: elapsed 92 of 200 leaves 108 s. Without one, elapsed 30 at
// a share of 0.25 means 120 s in all and so 90 s left. Both results stop at 0 when the cue runs
// past its end.
std::optional<double> ActiveCueRow::remainingSeconds(const Json& cue)
{
    const std::optional<double> elapsed = finiteNumber(cue, "elapsed");
    if (!elapsed || *elapsed < 0)
        return std::nullopt;
    if (const std::optional<double> duration = finiteNumber(cue, "duration"); duration && *duration > 0)
        return std::max(0.0, *duration - *elapsed);
    // Without a duration, the share of the action that has run gives it; a cue that has just
    // started (or reports no share) tells nothing yet, and a share beyond the whole is not one.
    const std::optional<double> percent = finiteNumber(cue, "percent");
    // The lower bound also keeps the divisor below away from zero, where a tiny rounding error in
    // the share would swing the estimate widely.
    if (!percent || *percent < 0.01 || *percent > 1 || *elapsed <= 0)
        return std::nullopt;
    return std::max(0.0, *elapsed / *percent - *elapsed);
}

QString ActiveCueRow::formatRemaining(std::optional<double> seconds)
{
    if (!seconds)
        return QStringLiteral("—");
    // Counted down in whole seconds up: 0.4 s left is still a second to go.
    return QStringLiteral("−") + QLabControl::formatCueElapsed(std::ceil(*seconds - 1e-9));
}

void ActiveCueRow::setCue(const Json& cue)
{
    // _shown is empty until the first call, so the first cue is written to the fields whatever it
    // holds.
    if (_shown && writesTheSame(cue, *_shown))
        return;
    _shown = cue;
    _title->setText(cueTitle(cue));
    // Only a JSON true counts as paused; a missing field, a number or a string leaves the cue
    // shown as running.
    const bool paused = cue.is_object() && cue.contains("paused") && cue["paused"] == true;
    const QString stateText = paused ? kPausedText : QString();
    // The width follows the text only when the state flips. At width 0 a running cue leaves the
    // place of the paused mark to the title.
    if (_state->text() != stateText) {
        _state->setText(stateText);
        _state->setFixedWidth(paused ? _state->sizeHint().width() + 1 : 0);
    }
    // A missing field is passed on as a null value, so the formatter is called in either case.
    const Json elapsed = cue.is_object() && cue.contains("elapsed") ? cue["elapsed"] : Json();
    const QString elapsedText = QLabControl::formatCueElapsed(elapsed);
    _elapsed->setText(elapsedText);
    _elapsed->setFixedWidth(_elapsed->sizeHint().width() + 1);  // the same width changes nothing
    _remaining->setText(formatRemaining(remainingSeconds(cue)));
    _remaining->setFixedWidth(_remaining->sizeHint().width() + 1);
    // The share runs from 0 to 1: 0.456 is captioned "46% elapsed". Without a usable share the bar
    // gets no value and the caption repeats the elapsed time instead.
    const bool hasPercent = cue.is_object() && cue.contains("percent") && cue["percent"].is_number()
        && std::isfinite(cue["percent"].get<double>());
    _progress->setPaused(paused);
    if (hasPercent) {
        const double percent = cue["percent"].get<double>();
        _progress->setValue(percent);
        _caption->setText(QString::number(std::lround(percent * 100)) + QStringLiteral("% elapsed"));
    } else {
        _progress->setValue(std::nullopt);
        _caption->setText(QStringLiteral("Elapsed ") + elapsedText);
    }
    _caption->setFixedWidth(_caption->sizeHint().width() + 1);
}

// Uses the same fill that the changing fields paint behind themselves, so their rectangles blend
// into the row; a new colour has to be set in both places.
void ActiveCueRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRoundedRect(p, QRectF(rect()), 7, kDarkFill);
}

}  // namespace vantorel::console
