#pragma once

#include "console/main/show_configuration.h"

#include <QWidget>

#include <optional>

namespace vantorel::console {

class TextLine;
class CueProgressBar;

// One running or paused cue of the list. Setting the cue it already shows changes nothing.
class ActiveCueRow : public QWidget {
    Q_OBJECT
public:
    explicit ActiveCueRow(QWidget* parent = nullptr);
    void setCue(const Json& cue);
    TextLine* title() const { return _title; }
    TextLine* elapsed() const { return _elapsed; }
    TextLine* caption() const { return _caption; }
    CueProgressBar* progress() const { return _progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Json> _shown;
    TextLine* _title;
    TextLine* _elapsed;
    CueProgressBar* _progress;
    TextLine* _caption;
};

}  // namespace vantorel::console
