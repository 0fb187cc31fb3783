#pragma once

#include "console/widgets/text_style.h"

#include <QWidget>

namespace vantorel::console {

// A fader's scale text turned a quarter turn to read upwards, centred in its column.
class RotatedScaleLabel : public QWidget {
    Q_OBJECT
public:
    RotatedScaleLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    TextStyle _style;
};

}  // namespace vantorel::console
