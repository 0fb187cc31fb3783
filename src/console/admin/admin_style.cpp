/*
 * Factory functions that give the administration screen's texts, fields, scroll areas and switch
 * rows a common look. The text scale is applied to fonts in text(), so callers pass unscaled
 * sizes. Most widgets are created under the parent passed in, but the scroll area is returned
 * without one for the caller to place.
 */
#include "console/admin/admin_style.h"

#include "console/admin/admin_text_block.h"
#include "console/widgets/outlined_text.h"

#include <QLineEdit>

namespace vantorel::console::admin {

TextStyle text(double size, int weight, const QColor& color)
{
    TextStyle s;
    // A size of 20 becomes 27 here, so a size that was already scaled would be enlarged twice.
    s.size = size * kTextScale;
    s.weight = weight;
    s.color = color;
    return s;
}

OutlinedText* line(const QString& content, double size, int weight, QWidget* parent, Qt::Alignment alignment)
{
    auto* t = new OutlinedText(content, text(size, weight), alignment, OutlinedText::Fit::ScaleDown, parent);
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The minimum follows the unshrunk text, so a crowded column cannot make the line shrink for
    // lack of height.
    t->setMinimumHeight(int(t->naturalSize().height() + 4));
    return t;
}

AdminTextBlock* paragraph(const QString& content, double size, QWidget* parent, int weight)
{
    return new AdminTextBlock(content, text(size, weight), parent);
}

QLineEdit* field(QWidget* parent, const QString& hint, const QColor& fill)
{
    auto* f = new QLineEdit(parent);
    f->setPlaceholderText(hint);
    f->setFont(text(16).font());
    // Gives 47 pixels: 16 * 1.35 * 2.2 is 47.52, cut to a whole number.
    f->setMinimumHeight(int(16 * kTextScale * 2.2));
    f->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; border: none; border-radius: 4px;"
                                    " padding: 4px 10px; }")
                         .arg(fill.name()));
    QPalette p = f->palette();
    p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 150));
    f->setPalette(p);
    return f;
}

}  // namespace vantorel::console::admin

#include "console/admin/admin_switch.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel::console::admin {

QScrollArea* scrolling(QWidget* content, const QString& objectName)
{
    auto* area = new QScrollArea;
    area->setObjectName(objectName);
    // The content follows the area's width, which matters because the horizontal bar is off and
    // anything wider could not be scrolled to.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    // The area takes ownership of the content here.
    area->setWidget(content);
    return area;
}

// The returned switch starts off and has no handler; connecting it and setting its state is left
// to the caller.
AdminSwitch* switchRow(QBoxLayout* column, QWidget* parent, const QString& title, const QString& subtitle,
                       const QString& objectName)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(line(title, 16, 700, parent));
    texts->addWidget(paragraph(subtitle, 14, parent));
    row->addLayout(texts, 1);
    auto* toggle = new AdminSwitch(title, parent);
    toggle->setObjectName(objectName);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    column->addLayout(row);
    return toggle;
}

}  // namespace vantorel::console::admin

namespace vantorel::console::admin {

// Constructing the layout on w installs it, so w must not have a layout yet.
QVBoxLayout* column(QWidget* w, int margin, int spacing)
{
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace vantorel::console::admin
