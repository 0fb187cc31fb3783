#pragma once

#include "console/admin/admin_icons.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

class QTimer;

namespace vantorel::console {

// The administration screen's full-width action button: a filled (or outlined) box with an
// optional icon and an outlined label. While busy it shows a small spinner in place of the icon.
class AdminButton : public QAbstractButton {
    Q_OBJECT
public:
    AdminButton(const QString& label, int height, QWidget* parent = nullptr);

    // A filled box with a black label (the default is an outlined box with a white label).
    void setFill(const QColor& fill);
    void setIcon(AdminIcon icon);
    void setLabelSize(double size)
    {
        _labelSize = size;
        update();
    }
    void setBusy(bool busy);
    bool busy() const { return _busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> _fill;
    std::optional<AdminIcon> _icon;
    double _labelSize = 15;
    bool _busy = false;
    int _spin = 0;
    QTimer* _spinner = nullptr;
};

}  // namespace vantorel::console
