#pragma once

#include "console/main/show_configuration.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace vantorel::console {

class VantorelHomeState;

// The CONTROL BUTTONS tab: sub-tab categories, their transport buttons and their cue buttons,
// edited in place on the controller's live lists. An edit redraws this tab only; the QLab page
// shows it at its next redraw, and SAVE CONTROL BUTTONS stores it.
class ControlButtonEditor : public QWidget {
    Q_OBJECT
public:
    explicit ControlButtonEditor(VantorelHomeState& state, QWidget* parent = nullptr);

    // Redraws the whole tab from the live lists (the frame calls it whenever the tab is shown).
    void rebuild();
    void setExpanded(const QString& category, bool expanded);
    bool isExpanded(const QString& category) const { return _expanded.contains(category); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildCategories();
    QWidget* buildTransport();
    QWidget* buildSections();
    QWidget* buildCard(int flatIndex, int position, int count, QWidget* parent);
    void redrawCategories();
    void redrawTransportAndSections();
    void replace(QWidget*& current, QWidget* fresh);
    void renameFromField(int row, const QString& text);
    // Any edit other than typing into one category field ends the rename in progress.
    void endRename() { _rename.reset(); }

    VantorelHomeState& _controller;
    QVBoxLayout* _column;
    QWidget* _categories = nullptr;
    QWidget* _transport = nullptr;
    QWidget* _sections = nullptr;
    QSet<QString> _expanded;

    // What the lists held before the first keystroke of a rename: each keystroke renames from
    // there, so typing through another category's name on the way to a longer one does not
    // take that category's buttons and transport set along.
    struct RenameInProgress {
        int row = -1;
        QString original;
        CategoryTransportControls transport;
        std::vector<QString> buttonCategories;
    };
    std::optional<RenameInProgress> _rename;
};

}  // namespace vantorel::console
