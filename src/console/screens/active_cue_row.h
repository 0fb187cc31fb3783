#pragma once

#include "console/main/show_configuration.h"

#include <QWidget>

#include <optional>

namespace vantorel::console {

class TextLine;
class CueProgressBar;

// One running or paused cue of the list, a fixed height so the monitor's band holds whole rows.
// Setting the cue it already shows changes nothing.
class ActiveCueRow : public QWidget {
    Q_OBJECT
public:
    explicit ActiveCueRow(QWidget* parent = nullptr);
    void setCue(const Json& cue);
    // Seconds left of the cue's action: from its duration, or from how far it is in; none when
    // neither is known, so no guess is ever shown as a time.
    static std::optional<double> remainingSeconds(const Json& cue);
    // "−01:48", or "—" when the time left is unknown.
    static QString formatRemaining(std::optional<double> seconds);
    static inline const QString kPausedText = QStringLiteral("PAUSED");
    TextLine* title() const { return _title; }
    // "PAUSED" beside the title of a held cue; empty while it runs.
    TextLine* state() const { return _state; }
    TextLine* elapsed() const { return _elapsed; }
    TextLine* remaining() const { return _remaining; }
    TextLine* caption() const { return _caption; }
    CueProgressBar* progress() const { return _progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Json> _shown;
    TextLine* _title;
    TextLine* _state;
    TextLine* _elapsed;
    TextLine* _remaining;
    CueProgressBar* _progress;
    TextLine* _caption;
};

}  // namespace vantorel::console
