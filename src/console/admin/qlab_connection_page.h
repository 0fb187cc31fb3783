#pragma once

#include "console/main/show_configuration.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace vantorel::console {

class AdminButton;
class AdminScreen;
class AdminTextBlock;

// The QLAB tab: the workspaces open in QLab, the one the console drives, and SAVE / TEST. The
// list and its status live only as long as the screen; SELECT writes the choice into the
// controller's own QLab settings map, so the console's next press or poll uses it.
class QLabConnectionPage : public QWidget {
    Q_OBJECT
public:
    explicit QLabConnectionPage(AdminScreen& screen);

    QCoro::Task<> _refreshWorkspaces();
    // The tab came into view: lists what is open in QLab and which one this show drives, so
    // REFRESH is for later changes rather than a step before anything is shown.
    void opened();
    QCoro::Task<> _selectWorkspace(QString id);
    // Writes "QLab computer", its port and the passcode, then points the shell at them.
    QCoro::Task<> _saveQLabComputer();
    // Lists the QLab computers that announce themselves over Bonjour; USE fills the address in.
    QCoro::Task<> _findQLabComputers();

    const std::vector<Json>& workspaces() const { return _workspaces; }
    std::optional<QString> highlightedID() const { return _highlighted; }
    bool searching() const { return _searching; }
    QString status() const;
    AdminButton* refreshButton() const { return _refresh; }

    QString computerStatus() const;

private:
    QWidget* buildComputerBox();
    QCoro::Task<> loadQLabComputer();
    void rebuildCards();
    void setStatus(const QString& text);

    AdminScreen& _screen;
    std::vector<Json> _workspaces;
    std::optional<QString> _highlighted;
    bool _searching = false;

    AdminButton* _refresh = nullptr;
    AdminTextBlock* _status = nullptr;
    QWidget* _cards = nullptr;
    QVBoxLayout* _cardList = nullptr;
    QLineEdit* _host = nullptr;
    QLineEdit* _port = nullptr;
    QLineEdit* _passcode = nullptr;
    AdminTextBlock* _computerStatus = nullptr;
    AdminButton* _find = nullptr;
    QVBoxLayout* _foundList = nullptr;
    bool _passcodeUnreadable = false;
    bool _savingComputer = false;
};

}  // namespace vantorel::console
