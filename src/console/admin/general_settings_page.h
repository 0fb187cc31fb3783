#pragma once

#include <QWidget>

namespace vantorel::console {

class AdminScreen;
class AdminSwitch;

// The GENERAL tab: which operator pages exist. The switches change only the screen's working
// copies; SAVE GENERAL SETTINGS hands them to the controller.
class GeneralSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsPage(AdminScreen& screen);

    AdminSwitch* qlabSwitch() const { return _qlab; }
    AdminSwitch* soundSwitch() const { return _sound; }
    AdminSwitch* announcementsSwitch() const { return _announcements; }

private:
    AdminSwitch* addSwitch(const QString& title, const QString& subtitle, bool* copy, const QString& objectName);

    AdminScreen& _screen;
    AdminSwitch* _qlab = nullptr;
    AdminSwitch* _sound = nullptr;
    AdminSwitch* _announcements = nullptr;
};

}  // namespace vantorel::console
