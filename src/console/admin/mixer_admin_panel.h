#pragma once

#include "console/mixer/mixer_fader_definition.h"
#include "console/mixer/mixer_status_notifier.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vantorel::console {

class AdminButton;
class AdminTextBlock;
class MixerConnection;
class MixerFaderStrip;
class OutlinedText;
class ProgressSpinner;
class VantorelHomeState;

// The MIXER tab: the connection's status with set-up, connect and disconnect, and the faders of
// the Sound page as editable strips with add, rename and remove. Content taller than the tab
// scrolls, at full size: text stays readable however many faders there are. Its strips show the
// same state as the Sound page (levels, mutes, links, live / syncing / offline, meters) from the
// same source, but take no input: levels are the Sound page's business.
class MixerAdminPanel : public QWidget {
    Q_OBJECT
public:
    explicit MixerAdminPanel(VantorelHomeState& home, QWidget* parent = nullptr);

    // The tab's own copy of the fader list, taken when it was created and after each add,
    // rename or remove made here.
    const MixerFaderList& adminMixerFaders() const { return _adminMixerFaders; }
    QList<MixerFaderStrip*> strips() const { return _strips; }
    // What the tab shows, at full size, inside its scroll area.
    QWidget* content() const;
    QScrollArea* scrollArea() const { return _scroll; }

    AdminButton* setupButton() const { return _setup; }
    AdminButton* connectButton() const { return _connect; }
    AdminButton* disconnectButton() const { return _disconnect; }
    AdminButton* addFaderButton() const { return _add; }
    ProgressSpinner* spinner() const { return _spinner; }
    QColor dotColour() const { return _dotColour; }
    QString endpointText() const;
    QString statusMessage() const;

private:
    void showStatus(const MixerStatusSnapshot& status);
    void refreshFaders();
    // The strips' levels, mutes, links and phase from the connection.
    void showFaderState();
    QCoro::Task<> addFader();
    QCoro::Task<> removeFader(MixerFaderDefinition definition);
    QCoro::Task<> renameFader(MixerFaderDefinition definition);

    VantorelHomeState& _controller;
    MixerConnection& _mixer;
    MixerFaderList _adminMixerFaders;

    QScrollArea* _scroll;
    QVBoxLayout* _column;
    OutlinedText* _endpoint;
    QWidget* _dot;
    QColor _dotColour;
    OutlinedText* _message;
    ProgressSpinner* _spinner;
    AdminButton* _setup;
    AdminButton* _connect;
    AdminButton* _disconnect;
    AdminButton* _add;
    QWidget* _faders;
    QList<MixerFaderStrip*> _strips;
};

}  // namespace vantorel::console
