#include "console/admin/admin_text_block.h"

#include <QFontMetricsF>
#include <QResizeEvent>

namespace vantorel::console {

AdminTextBlock::AdminTextBlock(const QString& text, const TextStyle& style, QWidget* parent)
    : OutlinedText(text, style, Qt::AlignLeft | Qt::AlignTop, Fit::None, parent)
    , _full(text)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The accessible name is the sentence, not its wrapped lines.
    setAccessibleName(text);
}

void AdminTextBlock::setFullText(const QString& text)
{
    _full = text;
    setAccessibleName(text);
    setText(wrapped(width()));
    updateGeometry();
}

QString AdminTextBlock::wrapped(int width) const
{
    if (width <= 0)
        return _full;
    const QFontMetricsF metrics(style().font());
    const double room = width - 2 * outlineWidth();
    QStringList lines;
    for (const QString& paragraph : _full.split(QLatin1Char('\n'))) {
        QString current;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (!current.isEmpty() && metrics.horizontalAdvance(candidate) > room) {
                lines << current;
                current = word;
            } else {
                current = candidate;
            }
        }
        lines << current;
    }
    return lines.join(QLatin1Char('\n'));
}

int AdminTextBlock::heightForWidth(int width) const
{
    const QStringList lines = wrapped(width).split(QLatin1Char('\n'));
    return int(measureTextBlock(lines, style()).height() + 2 * outlineWidth() + 1);
}

QSize AdminTextBlock::sizeHint() const { return {600, heightForWidth(600)}; }

QSize AdminTextBlock::minimumSizeHint() const
{
    // One line: the height at the real width comes from heightForWidth, and a minimum taken at
    // whatever width the block had before its first layout would stay in the layout's cache.
    return {50, int(measureTextBlock({QStringLiteral("X")}, style()).height() + 2 * outlineWidth() + 1)};
}

void AdminTextBlock::resizeEvent(QResizeEvent* event)
{
    OutlinedText::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        setText(wrapped(event->size().width()));
}

}  // namespace vantorel::console
