#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QVBoxLayout;
class QToolButton;

namespace vantorel::console {

class AdminButton;
class AdminSwitch;
class AdminTextBlock;
class OutlinedText;
class VantorelHomeState;
struct NetworkSettingsForm;

// The NETWORK tab: network output, OSC access, the remote port and passcode, the Remote PIN and
// Bonjour discovery, kept on this computer only. What a save may store is decided by
// planNetworkSettingsSave; the panel carries the plan out against the two stores: the passcode
// first, the settings as one transaction, and only then the advertisement, so a new passcode,
// port or discovery switch protects at once. A save the shell cannot apply (a port it cannot
// bind) keeps the old service and puts every stored value back.
class NetworkSettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit NetworkSettingsPanel(VantorelHomeState& home, QWidget* parent = nullptr);

    // Fills the panel from the stores; runs once by itself when the panel is created.
    QCoro::Task<> load();
    // The save button.
    QCoro::Task<> save();

    bool loading() const { return _loading; }
    bool saving() const { return _saving; }
    bool pinConfigured() const { return _pinConfigured; }
    bool pinShown() const { return _pinShown; }
    QString status() const;

    // The panel's controls, by what they hold.
    AdminSwitch* outputSwitch() const { return _output; }
    AdminSwitch* oscSwitch() const { return _osc; }
    AdminSwitch* discoverySwitch() const { return _discovery; }
    QComboBox* interfaceChoice() const { return _interface; }
    QLineEdit* destinationField() const { return _destination; }
    QLineEdit* destinationPortField() const { return _destinationPort; }
    QLineEdit* oscPortField() const { return _oscPort; }
    QLineEdit* plainUdpPortField() const { return _plainPort; }
    QLineEdit* remotePortField() const { return _remotePort; }
    QLineEdit* passcodeField() const { return _passcode; }
    QLineEdit* remotePinField() const { return _remotePin; }
    QAbstractButton* clearPinButton() const;
    QToolButton* showPinButton() const { return _eye; }
    AdminButton* saveButton() const { return _save; }
    QString pinStatusText() const;

private:
    QWidget* buildContent();
    // What the fields hold now; the decisions about it are made outside the widget.
    NetworkSettingsForm form() const;
    QLineEdit* addField(QVBoxLayout* card, QWidget* parent, const QString& label, const QString& hint,
                        const QString& objectName);
    QLineEdit* addPortField(QVBoxLayout* card, QWidget* parent, const QString& label, const QString& objectName);
    void setPinConfigured(bool configured);
    void setPinShown(bool shown);
    void setSaving(bool saving);
    void setStatus(const QString& text);
    void lockUnreadable(QLineEdit* field, bool unreadable);

    VantorelHomeState& _controller;
    bool _loading = true;
    bool _saving = false;
    bool _pinConfigured = false;
    bool _pinShown = false;
    // The secrets as loaded; one that could not be read is never written.
    bool _passcodeUnreadable = false;
    bool _pinUnreadable = false;
    QString _loadedPasscode;
    QString _loadedPin;

    QStackedLayout* _stack = nullptr;
    AdminSwitch* _output = nullptr;
    AdminSwitch* _osc = nullptr;
    AdminSwitch* _discovery = nullptr;
    QComboBox* _interface = nullptr;
    QLineEdit* _destination = nullptr;
    QLineEdit* _destinationPort = nullptr;
    QLineEdit* _oscPort = nullptr;
    QLineEdit* _plainPort = nullptr;
    QLineEdit* _remotePort = nullptr;
    QLineEdit* _passcode = nullptr;
    QLineEdit* _remotePin = nullptr;
    QToolButton* _eye = nullptr;
    AdminButton* _clearPin = nullptr;
    QLabel* _pinIcon = nullptr;
    OutlinedText* _pinStatus = nullptr;
    AdminButton* _save = nullptr;
    AdminTextBlock* _status = nullptr;
};

}  // namespace vantorel::console
