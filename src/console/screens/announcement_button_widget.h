#pragma once

#include <QAbstractButton>
#include <QColor>

namespace vantorel::console {

// One announcement button: the category's colour, black border, outlined label scaled down.
class AnnouncementButtonWidget : public QAbstractButton {
    Q_OBJECT
public:
    AnnouncementButtonWidget(QWidget* parent = nullptr);
    void setLabel(const QString& label);
    void setFill(const QColor& fill);
    QColor fill() const { return _fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _fill;
};

}  // namespace vantorel::console
