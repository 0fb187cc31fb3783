#pragma once

#include "console/main/show_configuration.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>

namespace vantorel::console {

// One button of the workspace transport bar: label, action id, colour and icon name.
struct TransportBarAction {
    QString label;
    QString action;
    quint32 color;  // ARGB
    QString icon;   // play_arrow, pause, play_circle_outline, waves, stop
};
// The transport table, in the bar's order.
const QList<TransportBarAction>& transportBarActions();
// The transport actions enabled for a category, in table order.
QList<TransportBarAction> enabledTransportBarActions(const CategoryTransportControls& controls,
                                                     const QString& category);

class TransportButton : public QAbstractButton {
    Q_OBJECT
public:
    TransportButton(const TransportBarAction& action, QWidget* parent = nullptr);
    void setCompact(bool compact);
    const TransportBarAction& action() const { return _action; }
    QColor fill() const { return QColor::fromRgba(_action.color); }
    QColor foreground() const;
    double iconSize() const { return _compact ? 19 : 21; }
    double labelSize() const { return _compact ? 11 : 14; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TransportBarAction _action;
    bool _compact = false;
};

}  // namespace vantorel::console
