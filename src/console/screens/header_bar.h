#pragma once

#include "console/screens/logo_button.h"
#include "console/widgets/outlined_text.h"

#include <QWidget>

namespace vantorel::console {

class LogoButton;

// The header band: the show title, fitted, and the logo at the right.
class HeaderBar : public QWidget {
    Q_OBJECT
public:
    explicit HeaderBar(QWidget* parent = nullptr);
    void setTitle(const QString& title) { _title->setText(title); }
    OutlinedText* title() const { return _title; }
    LogoButton* logo() const { return _logo; }
    // "2 devices connected" beside the title; nothing while none is.
    void setDevicesConnected(int count);
    OutlinedText* devices() const { return _devices; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    OutlinedText* _title;
    LogoButton* _logo;
    OutlinedText* _devices;
};

}  // namespace vantorel::console
