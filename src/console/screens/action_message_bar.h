#pragma once

#include <QLabel>

class QTimer;

namespace vantorel::console {

// The transient message bar at the bottom of the console. It never takes a press: a touch
// meant for the button under it reaches that button, since the operator's next cue is often
// right there. Messages that report a failure show in red with a warning sign, so a failed GO
// cannot be mistaken for a sent one at a glance.
class ActionMessageBar : public QLabel {
    Q_OBJECT
public:
    static constexpr int kMargin = 16;
    static constexpr int kMaxWidth = 900;

    explicit ActionMessageBar(QWidget* parent);

    // Shows `text` for `durationMs`, placed at the bottom centre of the parent.
    void showMessage(const QString& text, int durationMs);
    // The text while the bar is up; empty otherwise.
    QString currentMessage() const;
    bool showsFailure() const { return _failure; }
    // Places the bar again after the parent changed size.
    void place();

    // Whether a message of the console reports a failure: the fixed failure prefixes and
    // refusal texts of the operations, and a cue outcome ("label – …") that is not a sent one.
    static bool isFailureMessage(const QString& text);

signals:
    // Each message as it is given, a repeat of the text already up included: a second refusal
    // of the same save is news, though the bar looks the same.
    void messageGiven(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* _timer;
    bool _failure = false;
};

}  // namespace vantorel::console
