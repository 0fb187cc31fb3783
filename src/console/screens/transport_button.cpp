/*
 * Holds the fixed table of transport actions, filters it for a category, and paints one button per
 * action. A button keeps its own copy of its table row, from which the label, fill and icon are
 * drawn, so it does not depend on the list it was made from. The action id is what a category's
 * enabled list is matched against; the icon name selects a drawing in paintIcon. Compact mode
 * changes only the icon and label sizes.
 */
#include "console/screens/transport_button.h"

#include "console/widgets/plain_button_text.h"
#include "console/widgets/text_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace vantorel::console {

namespace {
// Icons drawn on a 24-unit grid, scaled to the icon size.
void paintIcon(QPainter& p, const QString& icon, const QRectF& box, const QColor& color)
{
    // The translation and scale below must not leak out: the label is drawn afterwards with the
    // same painter, in widget coordinates.
    p.save();
    p.translate(box.topLeft());
    // Pen widths scale along with the shapes: a pen of 2 units in a 21-pixel icon is 1.75 pixels
    // wide. A name that matches no branch draws nothing.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (icon == QLatin1String("play_arrow")) {
        p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(8, 19), QPointF(19, 12)}));
    } else if (icon == QLatin1String("pause")) {
        p.drawRect(QRectF(6, 5, 4, 14));
        p.drawRect(QRectF(14, 5, 4, 14));
    } else if (icon == QLatin1String("play_circle_outline")) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 2));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The ring needed a pen and no brush; both are switched back so that the triangle is
        // filled without an outline.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(10, 7.5), QPointF(10, 16.5), QPointF(16, 12)}));
    } else if (icon == QLatin1String("waves")) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Each wave is a crest, a trough and a shorter crest about its own y. The three share one
        // shape 5 units apart, so they run parallel and never cross.
        for (double y : {7.0, 12.0, 17.0}) {
            QPainterPath wave;
            wave.moveTo(2, y);
            wave.cubicTo(4.5, y - 3, 7, y - 3, 9.5, y);
            wave.cubicTo(12, y + 3, 14.5, y + 3, 17, y);
            wave.cubicTo(18.5, y - 2, 20.5, y - 2, 22, y);
            p.drawPath(wave);
        }
    } else if (icon == QLatin1String("stop")) {
        p.drawRect(QRectF(6, 6, 12, 12));
    }
    p.restore();
}
}  // namespace

const QList<TransportBarAction>& transportBarActions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<TransportBarAction> actions{
        {QStringLiteral("GO"), QStringLiteral("go"), 0xFF00F000u, QStringLiteral("play_arrow")},
        {QStringLiteral("PAUSE"), QStringLiteral("pause"), 0xFFFFD02Fu, QStringLiteral("pause")},
        {QStringLiteral("RESUME"), QStringLiteral("resume"), 0xFF00E6E6u, QStringLiteral("play_circle_outline")},
        {QStringLiteral("FADE & STOP"), QStringLiteral("fadeAndStop"), 0xFFE58A28u, QStringLiteral("waves")},
        {QStringLiteral("HARD STOP"), QStringLiteral("hardStop"), 0xFFE00000u, QStringLiteral("stop")},
    };
    return actions;
}

QList<TransportBarAction> enabledTransportBarActions(const CategoryTransportControls& controls, const QString& category)
{
    // A category without an entry gets an empty list, and so no buttons.
    const QStringList enabled = controls.get(category) ? *controls.get(category) : QStringList();
    QList<TransportBarAction> kept;
    // Walking the table rather than the enabled list keeps the bar's order, shows a repeated id
    // once and drops ids the table does not have.
    for (const TransportBarAction& a : transportBarActions())
        if (enabled.contains(a.action))
            kept << a;
    return kept;
}

TransportButton::TransportButton(const TransportBarAction& action, QWidget* parent)
    : QAbstractButton(parent)
    , _action(action)
{
    setPlainButtonText(*this, action.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TransportButton::setCompact(bool compact)
{
    if (compact == _compact)
        return;
    _compact = compact;
    update();
}

QColor TransportButton::foreground() const { return contrastingForeground(fill(), 0.45); }

void TransportButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    p.fillPath(shape, fill());
    // The press shade goes over the fill but under the icon and label, whose colour is still
    // chosen from the unpressed fill.
    if (isDown())
        p.fillPath(shape, QColor(0, 0, 0, 60));

    const QColor fg = foreground();
    const QFont font = pixelFont(QStringLiteral("Arial"), labelSize(), 700);
    const QFontMetricsF fm(font);
    const double icon = iconSize();
    constexpr double gap = 8;
    // The 10 is a 5-pixel margin at each side. A normal button 100 wide leaves 100 - 10 - 21 - 8 =
    // 61 for the label, and a longer one is elided to that.
    const double available = std::max(0.0, width() - 10 - icon - gap);
    const QString label = fm.elidedText(_action.label, Qt::ElideRight, available);
    const double contentW = icon + gap + fm.horizontalAdvance(label);
    const double left = std::max(5.0, (width() - contentW) / 2);
    paintIcon(p, _action.icon, QRectF(left, (height() - icon) / 2, icon, icon), fg);
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QRectF(left + icon + gap, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               label);
}

}  // namespace vantorel::console
