#include "console/screens/qlab_page.h"

#include "console/main/vantorel_home_state.h"
#include "console/qlab/qlab_control.h"
#include "console/screens/cue_monitor_panel.h"
#include "console/screens/horizontal_scroll_area.h"
#include "console/screens/screen_geometry.h"
#include "console/screens/text_line.h"
#include "console/widgets/control_button.h"
#include "console/widgets/outlined_text.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vantorel::console {

namespace {
QRect rounded(const QRectF& r)
{
    const int left = int(std::lround(r.left()));
    const int top = int(std::lround(r.top()));
    return QRect(left, top, int(std::lround(r.right())) - left, int(std::lround(r.bottom())) - top);
}

// Icons drawn on a 24-unit grid, scaled to the icon size.
void paintIcon(QPainter& p, const QString& icon, const QRectF& box, const QColor& color)
{
    p.save();
    p.translate(box.topLeft());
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
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(10, 7.5), QPointF(10, 16.5), QPointF(16, 12)}));
    } else if (icon == QLatin1String("waves")) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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
    const QStringList enabled = controls.get(category) ? *controls.get(category) : QStringList();
    QList<TransportBarAction> kept;
    for (const TransportBarAction& a : transportBarActions())
        if (enabled.contains(a.action))
            kept << a;
    return kept;
}

MainCueButtonList buttonsOfCategory(const MainCueButtonList& buttons, const QStringList& categories, const QString& category)
{
    const QString first = categories.isEmpty() ? QString() : categories.first();
    MainCueButtonList out;
    for (const MainCueButton& b : buttons) {
        const QString owner = b.categoryId.isEmpty() ? first : b.categoryId;
        if (owner == category)
            out.push_back(b);
    }
    return out;
}

// ---- TransportButton ----------------------------------------------------------------------------

TransportButton::TransportButton(const TransportBarAction& action, QWidget* parent)
    : QAbstractButton(parent)
    , _action(action)
{
    setText(action.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void TransportButton::setCompact(bool compact)
{
    if (compact == _compact)
        return;
    _compact = compact;
    update();
}

QColor TransportButton::foreground() const
{
    return contrastingForeground(fill(), 0.45);
}

void TransportButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    p.fillPath(shape, fill());
    if (isDown())
        p.fillPath(shape, QColor(0, 0, 0, 60));

    const QColor fg = foreground();
    const QFont font = pixelFont(QStringLiteral("Arial"), labelSize(), 700);
    const QFontMetricsF fm(font);
    const double icon = iconSize();
    constexpr double gap = 8;
    const double available = std::max(0.0, width() - 10 - icon - gap);
    const QString label = fm.elidedText(_action.label, Qt::ElideRight, available);
    const double contentW = icon + gap + fm.horizontalAdvance(label);
    const double left = std::max(5.0, (width() - contentW) / 2);
    paintIcon(p, _action.icon, QRectF(left, (height() - icon) / 2, icon, icon), fg);
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QRectF(left + icon + gap, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
}

// ---- CategoryTab --------------------------------------------------------------------------------

CategoryTab::CategoryTab(const QString& name, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void CategoryTab::setMetrics(const Metrics& metrics)
{
    if (metrics == _metrics)
        return;
    _metrics = metrics;
    updateGeometry();
    update();
}

void CategoryTab::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

QColor CategoryTab::fill() const
{
    return _selected ? palette::kGreen : QColor::fromRgba(0xFF555555);
}

QColor CategoryTab::labelColor() const
{
    return _selected ? QColor(Qt::black) : QColor(Qt::white);
}

QColor CategoryTab::borderColor() const
{
    return _selected ? palette::kGreen : QColor(255, 255, 255, int(std::lround(0.54 * 255)));
}

QSize CategoryTab::sizeHint() const
{
    TextStyle style;
    style.size = _metrics.labelSize;
    style.weight = 700;
    const TextBlockMetrics m = measureTextBlock({text()}, style);
    const double labelW = std::min(m.width(), _metrics.maxLabelWidth);
    return {int(std::ceil(labelW + 2 * (_metrics.horizontalInset + _metrics.borderWidth))),
            int(std::ceil(m.height() + 2 * (_metrics.verticalInset + _metrics.borderWidth)))};
}

void CategoryTab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = _metrics.borderWidth;
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    p.fillPath(shape, fill());
    if (isDown())
        p.fillPath(shape, QColor(0, 0, 0, 50));
    p.setPen(QPen(borderColor(), bw));
    p.drawPath(shape);

    // Plain text (no outline) scaled down to the tab's maximum label width.
    TextStyle style;
    style.size = _metrics.labelSize;
    style.weight = 700;
    const TextBlockMetrics m = measureTextBlock({text()}, style);
    const double scale = m.width() > _metrics.maxLabelWidth && m.width() > 0 ? _metrics.maxLabelWidth / m.width() : 1.0;
    style.size *= scale;
    p.setFont(style.font());
    p.setPen(labelColor());
    p.drawText(QRectF(rect()).adjusted(bw + _metrics.horizontalInset, 0, -bw - _metrics.horizontalInset, 0),
               Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- QLabPage -----------------------------------------------------------------------------------

QLabPage::QLabPage(VantorelHomeState& state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
{
    setObjectName(QStringLiteral("qlabPage"));
    triggerMainCue = [this](const MainCueButton& b) { _state.qlab->triggerMainCue(b); };
    runWorkspaceTransport = [this](const QString& action, const QString& label) {
        _state.qlab->runWorkspaceTransport(action, label);
    };
    _monitor = new CueMonitorPanel(state, this);
    _transport = new QWidget(this);
    _transport->setObjectName(QStringLiteral("transportBar"));
    _transport->hide();
    _categoryScroll = new HorizontalScrollArea(this);
    _categoryScroll->setObjectName(QStringLiteral("categoryBar"));
    _categoryRow = _categoryScroll->row();
    _grid = new QWidget(this);
    _grid->setObjectName(QStringLiteral("buttonGrid"));
    _emptyGrid = new QLabel(_grid);
    _emptyGrid->setObjectName(QStringLiteral("emptyGridText"));
    _emptyGrid->setAlignment(Qt::AlignCenter);
    _emptyGrid->setFont(pixelFont(QStringLiteral("Arial"), 18));
    _emptyGrid->setStyleSheet(QStringLiteral("color: white;"));
    _emptyGrid->hide();
    refresh();
}

void QLabPage::refresh()
{
    _monitor->refresh();
    syncTransport();
    syncCategories();
    syncGrid();
}

void QLabPage::syncTransport()
{
    const QList<TransportBarAction> actions = enabledTransportBarActions(_state.categoryTransportControls, _state.selectedCategory);
    QStringList ids;
    for (const TransportBarAction& a : actions)
        ids << a.action;
    if (ids == _transportShown)
        return;
    const bool hadBar = !_transportShown.isEmpty();
    _transportShown = ids;
    retireWidgets(_transportButtons);
    for (const TransportBarAction& a : actions) {
        auto* b = new TransportButton(a, _transport);
        b->setObjectName(QStringLiteral("transportButton"));
        connect(b, &QAbstractButton::clicked, this, [this, a] {
            if (runWorkspaceTransport)
                runWorkspaceTransport(a.action, a.label);
        });
        b->show();
        _transportButtons << b;
    }
    _transport->setVisible(!ids.isEmpty());
    if (hadBar != !ids.isEmpty())
        place();  // the bands' weights change with the bar
    else
        placeTransport();
}

void QLabPage::syncCategories()
{
    const QStringList& categories = _state.mainCueCategories;
    if (categories != _categoriesShown) {
        _categoriesShown = categories;
        retireWidgets(_categoryTabs);
        for (const QString& name : categories) {
            auto* tab = new CategoryTab(name, _categoryRow);
            tab->setObjectName(QStringLiteral("categoryTab"));
            connect(tab, &QAbstractButton::clicked, this, [this, name] {
                _state.selectedCategory = name;
                _state.rebuild();
            });
            tab->show();
            _categoryTabs << tab;
        }
        placeCategories();
    }
    for (CategoryTab* tab : _categoryTabs)
        tab->setSelected(tab->text() == _state.selectedCategory);
}

void QLabPage::syncGrid()
{
    const MainCueButtonList buttons = buttonsOfCategory(_state.mainCueButtons, _state.mainCueCategories, _state.selectedCategory);
    const QString emptyText = QStringLiteral("No buttons in ") + _state.selectedCategory + QLatin1Char('.');
    if (_emptyGrid->text() != emptyText)
        _emptyGrid->setText(emptyText);
    if (_gridSynced && buttons == _gridShown)
        return;
    _gridSynced = true;
    const bool countChanged = _gridButtons.size() != int(buttons.size());
    _gridShown = buttons;
    while (_gridButtons.size() > int(buttons.size()))
        retireWidget(_gridButtons.takeLast());
    for (int i = 0; i < int(buttons.size()); ++i) {
        const MainCueButton& b = buttons[size_t(i)];
        const QString label = b.label.isEmpty() ? QStringLiteral("QLAB BUTTON") : b.label;
        const QColor fill = palette::mainCueButtonColor(b.color, i);
        const QColor text = contrastingForeground(fill, 0.45);
        if (i >= _gridButtons.size()) {
            auto* cb = new ControlButton(label, fill, text, {}, _grid);
            cb->setObjectName(QStringLiteral("controlButton"));
            cb->show();
            _gridButtons << cb;
        } else {
            _gridButtons[i]->setLabel(label);
            _gridButtons[i]->setFillColor(fill);
            _gridButtons[i]->setTextColor(text);
        }
        // The press sends the record as shown, so a redraw between press and release cannot
        // fire a different cue.
        _gridButtons[i]->setOnPressed([this, b] {
            if (triggerMainCue)
                triggerMainCue(b);
        });
    }
    _emptyGrid->setVisible(buttons.empty());
    if (countChanged)
        placeGrid();
}

void QLabPage::resizeEvent(QResizeEvent*)
{
    place();
}

void QLabPage::place()
{
    const geometry::QLabPageBands bands = geometry::qlabPageBands(width(), height(), !_transportShown.isEmpty());
    _monitor->setGeometry(rounded(bands.monitor));
    if (bands.transport)
        _transport->setGeometry(rounded(*bands.transport));
    _categoryScroll->setGeometry(rounded(bands.categoryBar));
    _grid->setGeometry(rounded(bands.grid));
    placeTransport();
    placeCategories();
    placeGrid();
}

void QLabPage::placeTransport()
{
    const int n = int(_transportButtons.size());
    if (n == 0)
        return;
    constexpr double gap = 7;
    const double w = (_transport->width() - (n - 1) * gap) / n;
    for (int i = 0; i < n; ++i) {
        _transportButtons[i]->setCompact(isCompact());
        _transportButtons[i]->setGeometry(rounded(QRectF(i * (w + gap), 0, w, _transport->height())));
    }
}

void QLabPage::placeCategories()
{
    const double W = width(), H = height();
    CategoryTab::Metrics m;
    m.labelSize = geometry::clampedShare(H, 0.032, 14, 26);
    m.maxLabelWidth = geometry::clampedShare(W, 0.42, 120, 520);
    m.borderWidth = geometry::clampedShare(W, 0.0012, 1, 2);
    m.horizontalInset = geometry::clampedShare(W, 0.012, 10, 24);
    m.verticalInset = geometry::clampedShare(H, 0.012, 5, 12);
    const double gap = geometry::clampedShare(W, 0.008, 6, 16);
    double rowW = 0;
    for (CategoryTab* tab : _categoryTabs) {
        tab->setMetrics(m);
        rowW += tab->sizeHint().width() + gap;
    }
    rowW = std::max(1.0, rowW - gap);
    const int barH = _categoryScroll->rowHeightFor(int(std::lround(rowW)));
    double x = 0;
    for (CategoryTab* tab : _categoryTabs) {
        const QSize hint = tab->sizeHint();
        const int h = std::min(hint.height(), barH);
        tab->setGeometry(int(std::lround(x)), (barH - h) / 2, hint.width(), h);
        x += hint.width() + gap;
    }
    _categoryRow->resize(int(std::lround(rowW)), barH);
}

void QLabPage::placeGrid()
{
    const QRectF area(0, 0, _grid->width(), _grid->height());
    _emptyGrid->setGeometry(_grid->rect());
    const geometry::GridShape shape = geometry::qlabGridShape(int(_gridButtons.size()), isCompact());
    const std::vector<QRectF> cells = geometry::gridCells(shape, int(_gridButtons.size()), area);
    for (size_t i = 0; i < cells.size(); ++i)
        _gridButtons[int(i)]->setGeometry(rounded(cells[i]));
}

}  // namespace vantorel::console
