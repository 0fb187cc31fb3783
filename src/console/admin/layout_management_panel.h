#pragma once

#include "console/main/show_configuration.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace vantorel::console {

class LabelledField;
class VantorelHomeState;
class AdminTextBlock;
class AdminButton;

// The six layout operations of the controller the panel runs. Errors arrive as exceptions;
// export and import answer false when the operator cancelled the file dialog.
struct LayoutOperations {
    std::function<Json()> readSavedLayouts;
    std::function<QCoro::Task<>(QString name)> saveNamedShowLayout;
    std::function<QCoro::Task<>(QString name)> deleteNamedShowLayout;
    std::function<QCoro::Task<bool>(QString name)> exportShowLayout;
    std::function<QCoro::Task<bool>()> importShowLayout;
    std::function<QCoro::Task<>(Json layout)> loadShowLayout;

    static LayoutOperations boundTo(VantorelHomeState& state);
};

// The LAYOUTS tab: saves the configuration as a named layout, imports layout files, and loads,
// exports or deletes saved layouts, reporting in one status line. One action runs at a time.
class LayoutManagementPanel : public QWidget {
    Q_OBJECT
public:
    static inline const QString kInitialStatus
        = QStringLiteral("Layouts store the complete show configuration, including appearance, QLab controls, mixer "
                         "faders and announcements.");

    explicit LayoutManagementPanel(LayoutOperations operations, QWidget* parent = nullptr);

    void refresh();
    // Runs one operation; it answers false when the operator cancelled (nothing to report).
    QCoro::Task<> runAction(std::function<QCoro::Task<bool>()> action, QString successMessage);
    void saveCurrent();

    bool busy() const { return _busy; }
    QString statusText() const;
    const Json& savedLayouts() const { return _savedLayouts; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setBusy(bool busy);
    void setStatus(const QString& text);
    void rebuildCards();
    void askThenRun(QString question, QString text, QString confirm, std::function<QCoro::Task<bool>()> action,
                    QString successMessage);

    LayoutOperations _operations;
    Json _savedLayouts = Json::array();
    bool _busy = false;
    LabelledField* _name;
    QList<AdminButton*> _actionButtons;
    QWidget* _cards;
    QVBoxLayout* _column;
    AdminTextBlock* _status;
};

}  // namespace vantorel::console
