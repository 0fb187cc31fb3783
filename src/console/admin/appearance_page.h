#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class QLineEdit;

namespace vantorel::console {

class AdminScreen;
class LogoPreview;

// The APPEARANCE tab: the project or show name and the company logo. The name is a working copy
// until SAVE; CHOOSE and RESTORE apply the logo at once through the controller.
class AppearancePage : public QWidget {
    Q_OBJECT
public:
    explicit AppearancePage(AdminScreen& screen);

    QLineEdit* nameField() const { return _name; }
    LogoPreview* preview() const { return _preview; }

    QCoro::Task<> _pickAdminLogo();
    QCoro::Task<> _restoreAdminLogo();

private:
    AdminScreen& _screen;
    QLineEdit* _name = nullptr;
    LogoPreview* _preview = nullptr;
};

}  // namespace vantorel::console
