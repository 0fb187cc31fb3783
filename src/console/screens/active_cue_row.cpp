#include "console/screens/active_cue_row.h"

#include "console/qlab/qlab_control.h"
#include "console/screens/cue_progress_bar.h"
#include "console/screens/screen_painting.h"
#include "console/screens/text_line.h"
#include "console/workspace/json_identity.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace vantorel::console {

ActiveCueRow::ActiveCueRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("activeCueRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 9, 12, 9);
    column->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    _title = new TextLine(whiteText(18, 700), Qt::AlignLeft | Qt::AlignVCenter, this);
    _elapsed = new TextLine(whiteText(16), Qt::AlignRight | Qt::AlignVCenter, this);
    // The lines and the bar that change every second paint the row's fill beneath themselves.
    _elapsed->setBackground(kDarkFill);
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    _elapsed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(_title, 1);
    line->addWidget(_elapsed, 0);
    column->addLayout(line);
    column->addSpacing(7);
    _progress = new CueProgressBar(this);
    _progress->setBackground(kDarkFill);
    column->addWidget(_progress);
    column->addSpacing(3);
    _caption = new TextLine(whiteText(14), Qt::AlignLeft | Qt::AlignVCenter, this);
    _caption->setBackground(kDarkFill);
    column->addWidget(_caption);
}

void ActiveCueRow::setCue(const Json& cue)
{
    if (_shown && writesTheSame(cue, *_shown))
        return;
    _shown = cue;
    _title->setText(cueTitle(cue));
    const Json elapsed = cue.is_object() && cue.contains("elapsed") ? cue["elapsed"] : Json();
    const QString elapsedText = QLabControl::formatCueElapsed(elapsed);
    _elapsed->setText(elapsedText);
    _elapsed->setFixedWidth(_elapsed->sizeHint().width() + 1);  // the same width changes nothing
    const bool hasPercent = cue.is_object() && cue.contains("percent") && cue["percent"].is_number()
        && std::isfinite(cue["percent"].get<double>());
    _progress->setPaused(cue.is_object() && cue.contains("paused") && cue["paused"] == true);
    if (hasPercent) {
        const double percent = cue["percent"].get<double>();
        _progress->setValue(percent);
        _caption->setText(QString::number(std::lround(percent * 100)) + QStringLiteral("% elapsed"));
    } else {
        _progress->setValue(std::nullopt);
        _caption->setText(QStringLiteral("Elapsed ") + elapsedText);
    }
}

void ActiveCueRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRoundedRect(p, QRectF(rect()), 7, kDarkFill);
}

}  // namespace vantorel::console
