#pragma once

#include <QWidget>

class QVBoxLayout;

namespace vantorel::console {

class VantorelHomeState;

// The ANNOUNCEMENTS tab: announcement categories (the built-in SHOW STOPS and SHOW DELAYS fixed
// at the top) and each category's buttons, edited in place on the controller's live list and
// map; SAVE ANNOUNCEMENTS stores them.
class AnnouncementsEditor : public QWidget {
    Q_OBJECT
public:
    explicit AnnouncementsEditor(VantorelHomeState& state, QWidget* parent = nullptr);

    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildAnnouncementsConfig();
    QWidget* buildAnnouncementEditors();
    void replace(QWidget*& current, QWidget* fresh);
    void redrawEditors();

    VantorelHomeState& _controller;
    QVBoxLayout* _column;
    QWidget* _categories = nullptr;
    QWidget* _editors = nullptr;
};

}  // namespace vantorel::console
