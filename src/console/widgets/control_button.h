#pragma once

#include "console/widgets/text_style.h"

#include <QAbstractButton>

#include <functional>

namespace vantorel::console {

// The label a control button shows and the size it is drawn at.
struct FittedLabel {
    QString text;
    double size = 8.0;
    bool operator==(const FittedLabel&) const = default;
};

// How much text a fit measured, so that its bound can be checked.
struct FitWork {
    int measuredCandidates = 0;
    qint64 measuredCharacters = 0;
};

// Chooses the biggest bold size at which the label, as given or broken onto two lines at one of
// its word gaps, fits an inner area of `area`. Never smaller than 8: an over-long label is drawn
// at 8 and clipped. The work is bounded whatever the label: at most 33 candidates, each measured
// once, and text too long to show at size 8 is not measured.
FittedLabel fitControlButtonLabel(const QString& label, const QSizeF& area,
                                  const QString& family = QStringLiteral("Arial"), FitWork* work = nullptr);

// The large colour-filled cue button. Its label always uses the biggest font that fits, drawn as
// outlined text so it reads on any fill. Always enabled.
class ControlButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kInset = 6;
    static constexpr double kCornerRadius = 12.0;

    ControlButton(const QString& label, const QColor& fill, const QColor& textColor, std::function<void()> onPressed,
                  QWidget* parent = nullptr);

    // Each setter repaints only when the value changed.
    void setLabel(const QString& label);
    void setFillColor(const QColor& color);
    void setTextColor(const QColor& color);
    void setOnPressed(std::function<void()> onPressed) { _onPressed = std::move(onPressed); }

    QString label() const { return _label; }
    QColor fillColor() const { return _fill; }
    QColor textColor() const { return _textColor; }
    // The label as laid out for the current size.
    const FittedLabel& fittedLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit() const;

    QString _label;
    QColor _fill;
    QColor _textColor;
    std::function<void()> _onPressed;
    mutable FittedLabel _fitted;
    mutable QSize _fittedFor{-1, -1};
};

}  // namespace vantorel::console
