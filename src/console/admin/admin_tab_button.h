#pragma once

#include <QAbstractButton>

namespace vantorel::console {

// One tab of the administration screen's tab bar: a box the tab's full width, its caption centred
// in bold and shrunk to fit (never wrapped).
class AdminTabButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 65;
    AdminTabButton(const QString& caption, int index, QWidget* parent = nullptr);

    int index() const { return _index; }
    void setSelected(bool selected);
    bool selected() const { return _selected; }
    // The scale the caption is drawn at in the current width (1 when it fits as it is).
    double captionScale() const;

    QSize sizeHint() const override { return {120, kHeight}; }
    QSize minimumSizeHint() const override { return {1, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF captionArea() const;
    int _index;
    bool _selected = false;
};

}  // namespace vantorel::console
