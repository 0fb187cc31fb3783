#pragma once

#include "console/workspace/workspace_model.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantorel::console {

class VantorelHomeState;

// The named show layouts: whole copies of the settings store kept in it, loaded, saved, deleted,
// exported and imported. Lives on the main thread.
class LayoutLibrary : public QObject {
    Q_OBJECT
public:
    explicit LayoutLibrary(VantorelHomeState& home);

    Json _readSavedLayouts() const;
    void _writeSavedLayouts(const Json& list);
    Json _captureCurrentLayout(const QString& name, bool includeCustomLogo = true) const;
    QCoro::Task<> loadShowLayout(Json layout);
    QCoro::Task<> saveNamedShowLayout(QString name);
    QCoro::Task<> deleteNamedShowLayout(QString name);
    QCoro::Task<bool> exportShowLayout(QString name);
    QCoro::Task<bool> importShowLayout();
    QCoro::Task<> _saveActiveLayoutSnapshot();

    // loadShowLayout in its two steps, for a new show that commits its own settings in between.
    // A layout's settings and logo in place of the show's, as one transaction; throws when the
    // layout is refused or could not be stored. Answers why the logo was left unchanged, or "".
    QString applyLayoutToSettings(const Json& layout);
    // The rest of loading a layout once its settings are stored: the controller reads them back,
    // the screens follow and the remote devices hear of it.
    QCoro::Task<> finishLoadingLayout(QString logoNotice);

private:
    void setActiveLayoutName(const QString& name);

    VantorelHomeState& _controller;
};

}  // namespace vantorel::console
