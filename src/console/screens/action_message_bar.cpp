/*
 * Judges a message by its wording alone and shows it for a limited time as a label over the bottom
 * of its parent. In showMessage() the verdict picks the style sheet, the new text is set, place()
 * sizes the bar to that text, and a single-shot timer hides it again. The verdict stays in
 * _failure, which paintEvent() reads to draw the warning sign, so _failure and the style sheet
 * have to change together.
 */
#include "console/screens/action_message_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

namespace vantorel::console {

namespace {
constexpr int kGlyphSize = 22;
constexpr int kGlyphGap = 12;
constexpr int kPaddingX = 24;

// A failure widens the left padding to 24 + 22 + 12 = 58 px, which keeps the text clear of the
// sign paintEvent() draws there; otherwise both sides have 24 px.
QString barStyle(bool failure)
{
    const int left = failure ? kPaddingX + kGlyphSize + kGlyphGap : kPaddingX;
    return QStringLiteral("QLabel { background: %1; color: white; padding: 14px %2px 14px %3px; font-size: 16px;"
                          " border-radius: 4px; %4 }")
        .arg(failure ? QStringLiteral("#B3261E") : QStringLiteral("#323232"))
        .arg(kPaddingX)
        .arg(left)
        .arg(failure ? QStringLiteral("font-weight: bold; border: 2px solid white;") : QString());
}
}  // namespace

ActionMessageBar::ActionMessageBar(QWidget* parent)
    : QLabel(parent)
    , _timer(new QTimer(this))
{
    setObjectName(QStringLiteral("actionMessageBar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
    // Messages carry the show's own text, so a name with angle brackets in it must appear as typed
    // and not be read as markup.
    setTextFormat(Qt::PlainText);
    // Has to match the initial _failure, since showMessage() sets the style again only when the
    // verdict changes.
    setStyleSheet(barStyle(false));
    hide();
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &QWidget::hide);
}

// The label part of the pattern is greedy, so a label may hold the dash itself: "GO – Act 2 – QLab
// cue 12 started." still counts as sent, while "GO – QLab cue 12 not found." is a failure.
bool ActionMessageBar::isFailureMessage(const QString& text)
{
    // A cue outcome puts the button's label (the show's own text) before " – "; only the
    // outcome after it decides, so a label can never turn a success red. A companion device's
    // command carried out puts the device's name there, with the same outcomes and two more.
    static const QRegularExpression sentOutcome(
        QStringLiteral("^.* – (QLab cue .+ started\\.|playhead moved to cue .+\\.|[A-Z ]+ sent to cue .+\\."
                       "|QLab [A-Z]+ sent\\.|system volume set to \\d+%\\.)$"),
        QRegularExpression::DotMatchesEverythingOption);
    if (text.contains(QStringLiteral(" – ")))
        return !sentOutcome.match(text).hasMatch();
    // Successes that end in the show's own text (a document or layout name).
    static const QStringList successPrefixes{
        QStringLiteral("Opened workspace: "), QStringLiteral("Recovered "), QStringLiteral("Loaded "),
        QStringLiteral("Exported "),          QStringLiteral("Deleted "),   QStringLiteral("Layout ")};
    // Has to run before the marks below: "Opened workspace: Doors must close" contains " must "
    // and would otherwise turn red.
    for (const QString& prefix : successPrefixes)
        if (text.startsWith(prefix))
            return false;
    // Searched anywhere in the text and case-sensitive, hence both spellings of some. A text with
    // none of these marks counts as a success.
    static const QStringList failureMarks{
        QStringLiteral("Could not "), QStringLiteral("could not "),   QStringLiteral("Cannot "),
        QStringLiteral("cannot "),    QStringLiteral(" failed: "),    QStringLiteral(" failed."),
        QStringLiteral(" must "),     QStringLiteral(" is required"), QStringLiteral(" first."),
        QStringLiteral("does not "),  QStringLiteral("unavailable"),  QStringLiteral("not currently running"),
    };
    return std::any_of(failureMarks.begin(), failureMarks.end(),
                       [&](const QString& mark) { return text.contains(mark); });
}

void ActionMessageBar::showMessage(const QString& text, int durationMs)
{
    const bool failure = isFailureMessage(text);
    if (failure != _failure) {
        _failure = failure;
        setStyleSheet(barStyle(failure));
    }
    setText(text);
    place();
    show();
    raise();
    // Starting a running timer restarts it, so a message that replaces another gets its full
    // duration.
    _timer->start(durationMs);
    emit messageGiven(text);
}

// The timer counts as well because isVisible() is false while the parent is hidden, though the
// message is still running.
QString ActionMessageBar::currentMessage() const { return isVisible() || _timer->isActive() ? text() : QString(); }

void ActionMessageBar::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    // A parent 1280 px wide gives 900 and x = 190; one 600 px wide gives 568 and x = 16. The width
    // is fixed before adjustSize() so that the height follows from the wrapped text.
    const int width = std::min(host->width() - 2 * kMargin, kMaxWidth);
    setFixedWidth(std::max(width, 100));
    adjustSize();
    move((host->width() - this->width()) / 2, host->height() - height() - kMargin);
}

void ActionMessageBar::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!_failure)
        return;
    // A warning sign: a white triangle with a red exclamation mark, centred on the first line.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = kGlyphSize;
    // Capping the height at one line plus its padding keeps the sign on the first line: with a 20
    // px line, top is (48 - 22) / 2 = 13 however many lines follow.
    const double top = std::max(0.0, (std::min(height(), 14 + fontMetrics().height() + 14) - s) / 2);
    const QRectF box(kPaddingX, top, s, s);
    QPainterPath triangle;
    triangle.moveTo(box.center().x(), box.top() + 1);
    triangle.lineTo(box.right(), box.bottom() - 1);
    triangle.lineTo(box.left(), box.bottom() - 1);
    triangle.closeSubpath();
    p.fillPath(triangle, Qt::white);
    // The round cap also turns the single point drawn last into a round dot.
    p.setPen(QPen(QColor(0xB3, 0x26, 0x1E), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(box.center().x(), box.top() + s * 0.36), QPointF(box.center().x(), box.top() + s * 0.66));
    p.drawPoint(QPointF(box.center().x(), box.top() + s * 0.82));
}

}  // namespace vantorel::console
