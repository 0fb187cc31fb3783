/*
 * Shows the network settings as a scrolling form and moves their values between the widgets, the
 * settings store and the secure store. The constructor puts up a busy page and starts load(),
 * which reads the two secrets, fills the fields and then switches to the form. save() collects the
 * widgets into a form, has it turned into either a refusal text or a plan, and carries the plan
 * out. The secrets as last loaded or saved, with their unreadable flags, link the two: they are
 * what a save is planned against. Both are coroutines that hold a QPointer to the panel and stop
 * if it was destroyed while they were suspended.
 */
#include "console/admin/network_settings_panel.h"

#include "channels/log.h"
#include "channels/platform_words.h"
#include "console/admin/admin_button.h"
#include "console/admin/admin_icons.h"
#include "console/admin/admin_style.h"
#include "console/admin/admin_switch.h"
#include "console/admin/admin_text_block.h"
#include "console/admin/network_settings_plan.h"
#include "console/main/vantorel_home_state.h"
#include "console/remote/remote_publisher.h"
#include "console/widgets/busy_page.h"
#include "console/widgets/outlined_text.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace vantorel::console {

namespace {
namespace key = network_key;

// These texts serve as both display and data: form() returns the chosen one and load() matches the
// stored value against them. Changing a spelling makes a value stored under the old one load as
// Automatic.
const QStringList kInterfaces{QStringLiteral("Automatic"), QStringLiteral("Wi-Fi"), QStringLiteral("Ethernet")};

// Returns the framed card and hands its column back through body. The column already holds the
// heading row, so what the caller adds lands beneath it, and body->parentWidget() is the frame
// itself, used as parent for the card's widgets.
QFrame* card(QWidget* parent, const QString& heading, AdminIcon icon, QVBoxLayout** body)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("networkCard"));
    frame->setStyleSheet(QStringLiteral("QFrame#networkCard { background: #666666; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* mark = new QLabel(frame);
    mark->setPixmap(adminPixmap(icon, Qt::white, 28));
    head->addWidget(mark);
    head->addWidget(admin::line(heading, 18, 700, frame), 1);
    column->addLayout(head);
    *body = column;
    return frame;
}

}  // namespace

NetworkSettingsPanel::NetworkSettingsPanel(VantorelHomeState& home, QWidget* parent)
    : QWidget(parent)
    , _controller(home)
{
    setObjectName(QStringLiteral("networkSettingsPanel"));
    _stack = new QStackedLayout(this);
    // The order of the pages matters: index 0 is the busy page and index 1 the form, and load()
    // switches by number.
    _stack->addWidget(busyPage(this, QStringLiteral("networkLoading")));
    _stack->addWidget(admin::scrolling(buildContent(), QStringLiteral("networkSettingsScroll")));
    _stack->setCurrentIndex(0);
    // Must come last, since the coroutine starts running at once and writes to widgets that
    // buildContent() creates.
    load();
}

QWidget* NetworkSettingsPanel::buildContent()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("networkSettingsContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // One variable is reused for all the cards: each card() call points it at a new column, so
    // rows must be added before the next card is made.
    QVBoxLayout* body = nullptr;
    column->addWidget(card(content, QStringLiteral("NETWORK OUTPUTS"), AdminIcon::NetworkBroadcast, &body));
    QWidget* outputs = body->parentWidget();
    _output
        = admin::switchRow(body, outputs, QStringLiteral("Enable Network Output"),
                           QString::fromUtf8(platform::kWords.networkOutputSubtitle), QStringLiteral("outputSwitch"));
    _destination = addField(body, outputs, QStringLiteral("Destination Host / IP Address"),
                            QStringLiteral("e.g. 192.168.1.100"), QStringLiteral("destinationField"));
    _destinationPort
        = addPortField(body, outputs, QStringLiteral("Destination Port"), QStringLiteral("destinationPortField"));
    body->addWidget(admin::line(QStringLiteral("Protocol"), 13, 600, outputs));
    auto* protocol = admin::field(outputs);
    protocol->setObjectName(QStringLiteral("protocolField"));
    // Fixed text for information: the field takes no focus, and form() does not read it.
    protocol->setText(QStringLiteral("UDP"));
    protocol->setReadOnly(true);
    protocol->setFocusPolicy(Qt::NoFocus);
    body->addWidget(protocol);
    body->addWidget(admin::line(QStringLiteral("Network Interface"), 13, 600, outputs));
    _interface = new QComboBox(outputs);
    _interface->setObjectName(QStringLiteral("interfaceChoice"));
    _interface->addItems(kInterfaces);
    _interface->setFont(admin::text(16).font());
    // Height follows the text scale, with the fraction cut off: at a scale of 1, 16 * 2.2 = 35.2
    // gives 35 pixels.
    _interface->setMinimumHeight(int(16 * admin::kTextScale * 2.2));
    _interface->setStyleSheet(QStringLiteral(
        "QComboBox { background: #454545; color: white; border: none; border-radius: 4px; padding: 4px 10px; }"
        "QComboBox QAbstractItemView { background: #454545; color: white; selection-background-color: #2196F3; }"));
    body->addWidget(_interface);

    column->addWidget(card(content, QStringLiteral("OSC ACCESS"), AdminIcon::NetworkPort, &body));
    QWidget* osc = body->parentWidget();
    _osc = admin::switchRow(body, osc, QStringLiteral("Enable OSC Access"),
                            QStringLiteral("Allow compatible OSC clients to communicate with this app."),
                            QStringLiteral("oscSwitch"));
    _oscPort = addPortField(body, osc, QStringLiteral("OSC Listening Port"), QStringLiteral("oscPortField"));
    _plainPort = addPortField(body, osc, QStringLiteral("Plain-text UDP Port"), QStringLiteral("plainUdpPortField"));
    _remotePort = addPortField(body, osc, QStringLiteral("Remote Control UDP Port"), QStringLiteral("remotePortField"));
    _passcode = addField(body, osc, QStringLiteral("Optional Network Passcode"),
                         QStringLiteral("Leave blank to disable the passcode"), QStringLiteral("passcodeField"));
    _passcode->setEchoMode(QLineEdit::Password);
    _passcode->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    body->addWidget(admin::paragraph(
        QStringLiteral("The network passcode is optional. Leave it blank if you do not want passcode authentication. "
                       "Remote communication and authentication will be implemented separately."),
        13, osc));

    column->addWidget(card(content, QStringLiteral("REMOTE AUTHENTICATION"), AdminIcon::Lock, &body));
    QWidget* auth = body->parentWidget();
    auto* statusRow = new QHBoxLayout;
    _pinIcon = new QLabel(auth);
    _pinIcon->setObjectName(QStringLiteral("remotePinIcon"));
    statusRow->addWidget(_pinIcon, 0, Qt::AlignTop);
    auto* statusTexts = new QVBoxLayout;
    _pinStatus = admin::line(QString(), 16, 700, auth);
    _pinStatus->setObjectName(QStringLiteral("remotePinStatus"));
    statusTexts->addWidget(_pinStatus);
    statusTexts->addWidget(admin::paragraph(QString::fromUtf8(platform::kWords.remotePinIntro), 14, auth));
    statusRow->addLayout(statusTexts, 1);
    body->addLayout(statusRow);
    body->addWidget(admin::line(QStringLiteral("Remote PIN"), 13, 600, auth));
    auto* pinRow = new QHBoxLayout;
    _remotePin = admin::field(auth, QStringLiteral("Enter a PIN for new remote devices"));
    _remotePin->setObjectName(QStringLiteral("remotePinField"));
    _remotePin->setAccessibleName(QStringLiteral("Remote PIN"));
    _remotePin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // Appended to the existing sheet because setStyleSheet() replaces the whole of it. Character
    // 8226 is the bullet, drawn in place of each hidden digit.
    _remotePin->setStyleSheet(_remotePin->styleSheet()
                              + QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    pinRow->addWidget(_remotePin, 1);
    _eye = new QToolButton(auth);
    _eye->setObjectName(QStringLiteral("showRemotePinButton"));
    _eye->setAutoRaise(true);
    _eye->setIconSize(QSize(28, 28));
    _eye->setCursor(Qt::PointingHandCursor);
    connect(_eye, &QToolButton::clicked, this, [this] { setPinShown(!_pinShown); });
    pinRow->addWidget(_eye);
    body->addLayout(pinRow);
    _clearPin = new AdminButton(QStringLiteral("Clear Remote PIN"), 44, auth);
    _clearPin->setObjectName(QStringLiteral("clearRemotePinButton"));
    _clearPin->setIcon(AdminIcon::Delete);
    _clearPin->setLabelSize(13);
    _clearPin->setEnabled(false);
    // Also fires when the code sets or clears the text, so the button follows the field during
    // load() as well as while typing.
    connect(_remotePin, &QLineEdit::textChanged, this,
            [this](const QString& text) { _clearPin->setEnabled(!text.isEmpty()); });
    // Empties the field and changes the status line, but leaves the secure store alone: a stored
    // PIN stays in force until save() has run.
    connect(_clearPin, &QAbstractButton::clicked, this, [this] {
        _remotePin->clear();
        setPinConfigured(false);
    });
    body->addWidget(_clearPin);
    body->addWidget(admin::paragraph(
        QStringLiteral(
            "The Remote PIN is separate from the optional Network Passcode. Save Network Settings to apply changes."),
        13, auth));

    column->addWidget(card(content, QStringLiteral("REMOTE DEVICES"), AdminIcon::Devices, &body));
    QWidget* devices = body->parentWidget();
    _discovery = admin::switchRow(body, devices, QStringLiteral("Bonjour Device Discovery"),
                                  QString::fromUtf8(platform::kWords.networkDiscoverySubtitle),
                                  QStringLiteral("discoverySwitch"));
    auto* divider = new QFrame(devices);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(255,255,255,90);"));
    body->addWidget(divider);
    auto* infoRow = new QHBoxLayout;
    auto* infoIcon = new QLabel(devices);
    infoIcon->setPixmap(adminPixmap(AdminIcon::Lock, Qt::white, 26));
    infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
    auto* infoTexts = new QVBoxLayout;
    infoTexts->addWidget(admin::line(QStringLiteral("Secure Remote Connections"), 16, 700, devices));
    infoTexts->addWidget(admin::paragraph(
        QStringLiteral(
            "TLS connections, remembered devices, approval and revocation will be added in the remote access "
            "implementation stage."),
        14, devices));
    infoRow->addLayout(infoTexts, 1);
    body->addLayout(infoRow);

    _save = new AdminButton(QStringLiteral("SAVE NETWORK SETTINGS"), 58, content);
    _save->setObjectName(QStringLiteral("saveNetworkSettingsButton"));
    _save->setFill(admin::kGreen);
    _save->setIcon(AdminIcon::Save);
    connect(_save, &QAbstractButton::clicked, this, [this] { save(); });
    column->addWidget(_save);
    _status = admin::paragraph(QStringLiteral("Network settings have not been saved yet."), 14, content);
    _status->setObjectName(QStringLiteral("networkStatus"));
    _status->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(_status);
    column->addStretch();

    // Both helpers write to the PIN widgets, so they can run only once those exist. They give the
    // form a defined state, not configured and hidden, until load() knows better.
    setPinConfigured(false);
    setPinShown(false);
    return content;
}

QLineEdit* NetworkSettingsPanel::addField(QVBoxLayout* body, QWidget* parent, const QString& label, const QString& hint,
                                          const QString& objectName)
{
    body->addWidget(admin::line(label, 13, 600, parent));
    QLineEdit* f = admin::field(parent, hint);
    f->setObjectName(objectName);
    f->setAccessibleName(label);
    body->addWidget(f);
    return f;
}

QLineEdit* NetworkSettingsPanel::addPortField(QVBoxLayout* body, QWidget* parent, const QString& label,
                                              const QString& objectName)
{
    // The range is a placeholder and the digits hint is a request to on-screen keyboards; neither
    // stops other text from being typed. The port travels on as text, and save() passes it to the
    // planning step.
    QLineEdit* f = addField(body, parent, label, QStringLiteral("1–65535"), objectName);
    f->setInputMethodHints(Qt::ImhDigitsOnly);
    return f;
}

QAbstractButton* NetworkSettingsPanel::clearPinButton() const { return _clearPin; }

QString NetworkSettingsPanel::status() const { return _status->fullText(); }

QString NetworkSettingsPanel::pinStatusText() const { return _pinStatus->text(); }

void NetworkSettingsPanel::setStatus(const QString& text) { _status->setFullText(text); }

void NetworkSettingsPanel::setPinConfigured(bool configured)
{
    // Remembered as well as shown, because save() puts the same status back when the PIN is
    // unreadable.
    _pinConfigured = configured;
    _pinStatus->setText(configured ? QStringLiteral("Remote PIN configured")
                                   : QStringLiteral("Remote PIN not configured"));
    // fromRgba() keeps the alpha byte, which the plain QRgb constructor of QColor would ignore:
    // 0xB3 is 179 of 255, so the lock is drawn in white at about 70 percent.
    _pinIcon->setPixmap(configured ? adminPixmap(AdminIcon::VerifiedUser, QColor::fromRgba(0xFF69F0AE), 30)
                                   : adminPixmap(AdminIcon::Lock, QColor::fromRgba(0xB3FFFFFF), 30));
}

void NetworkSettingsPanel::setPinShown(bool shown)
{
    _pinShown = shown;
    _remotePin->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    // The icon and its accessible name tell what the next click does, not the present state: the
    // crossed eye appears while the PIN is visible.
    _eye->setIcon(adminIcon(shown ? AdminIcon::EyeCrossed : AdminIcon::Eye, Qt::white, 28));
    _eye->setAccessibleName(shown ? QStringLiteral("Hide Remote PIN") : QStringLiteral("Show Remote PIN"));
}

void NetworkSettingsPanel::setSaving(bool saving)
{
    // The flag turns away a second save() in code; the disabled button does the same for the user.
    _saving = saving;
    _save->setText(saving ? QStringLiteral("SAVING\u2026") : QStringLiteral("SAVE NETWORK SETTINGS"));
    _save->setBusy(saving);
    _save->setEnabled(!saving);
}

QCoro::Task<> NetworkSettingsPanel::load()
{
    QPointer<NetworkSettingsPanel> guard(this);
    try {
        auto secure = _controller.platform.secureStore;
        const SecretRead pin = co_await secure->read(key::remotePin);
        // The panel may have been closed during the read. Past this point the members are used
        // again, so this check has to follow each await.
        if (!guard)
            co_return;
        QPointer<RemotePublisher> remote = _controller.remote;
        // Stands when there is no publisher to ask: the passcode then counts as absent, not as
        // unreadable.
        SecretRead passcode = SecretRead::absent();
        if (remote)
            passcode = co_await remote->readNetworkPasscode();
        if (!guard)
            co_return;
        // Nothing suspends from here on, so the fields are filled in one go. Settings never stored
        // get defaults: output and OSC off, discovery on, and a different port number for each of
        // the four port fields.
        const SettingsStore& s = _controller.settings();
        _output->setChecked(s.getBool(key::outputEnabled).value_or(false));
        _osc->setChecked(s.getBool(key::oscEnabled).value_or(false));
        _discovery->setChecked(s.getBool(key::bonjourEnabled).value_or(true));
        const QString stored = s.getString(key::networkInterface).value_or(QString());
        // A stored text that is not one of the choices shows as Automatic.
        _interface->setCurrentText(kInterfaces.contains(stored) ? stored : QStringLiteral("Automatic"));
        _destination->setText(s.getString(key::outputDestination).value_or(QStringLiteral("localhost")));
        _destinationPort->setText(QString::number(s.getInt(key::outputPort).value_or(54010)));
        _oscPort->setText(QString::number(s.getInt(key::oscPort).value_or(54011)));
        _plainPort->setText(QString::number(s.getInt(key::plainUdpPort).value_or(54012)));
        _remotePort->setText(QString::number(s.getInt(key::remotePort).value_or(54013)));

        // A secret that could not be read is neither shown as empty nor saved over: its field is
        // locked and the store keeps what it holds.
        _passcodeUnreadable = passcode.isUnreadable();
        _pinUnreadable = pin.isUnreadable();
        // Kept apart from the fields as the starting point for save(), which passes them to the
        // planning step beside the text now entered.
        _loadedPasscode = passcode.value;
        _loadedPin = pin.value;
        _passcode->setText(passcode.value);
        _remotePin->setText(pin.value);
        setPinConfigured(!pin.value.isEmpty());
        QStringList unreadable;
        if (_passcodeUnreadable)
            unreadable << QStringLiteral("The network passcode could not be read (%1).").arg(passcode.reason);
        if (_pinUnreadable)
            unreadable << QStringLiteral("The Remote PIN could not be read (%1).").arg(pin.reason);
        // Locking comes after the setText() calls so that its clearing and placeholder are what
        // remains in the field.
        lockUnreadable(_passcode, _passcodeUnreadable);
        lockUnreadable(_remotePin, _pinUnreadable);
        // Set again after locking, because the text changes above have already switched the button
        // through textChanged. An unreadable PIN cannot be cleared from here.
        _clearPin->setEnabled(!_pinUnreadable && !pin.value.isEmpty());
        // With both secrets unreadable, the two sentences are joined ahead of the shared ending.
        // When both were read, the status line keeps its initial text.
        if (!unreadable.isEmpty())
            setStatus(unreadable.join(QLatin1Char(' '))
                      + QStringLiteral(" It is not shown, and saving leaves it as it is."));
        // Comes after all fields are filled: save() returns early while this flag is set, so a
        // form that is not fully loaded cannot overwrite stored settings.
        _loading = false;
        _stack->setCurrentIndex(1);
    } catch (const std::exception& e) {
        // Caught here because the constructor drops the task, which leaves no caller to receive
        // the exception.
        log::debug(QStringLiteral("Could not load the network settings: ") + QString::fromUtf8(e.what()));
    }
}

void NetworkSettingsPanel::lockUnreadable(QLineEdit* field, bool unreadable)
{
    field->setEnabled(!unreadable);
    if (unreadable) {
        // A placeholder shows only in an empty field, so the text has to go for the message to
        // appear.
        field->clear();
        field->setPlaceholderText(QStringLiteral("Could not be read"));
    }
}

NetworkSettingsForm NetworkSettingsPanel::form() const
{
    NetworkSettingsForm f;
    f.outputEnabled = _output->isChecked();
    f.destination = _destination->text();
    f.destinationPort = _destinationPort->text();
    f.networkInterface = _interface->currentText();
    f.oscEnabled = _osc->isChecked();
    f.oscPort = _oscPort->text();
    f.plainUdpPort = _plainPort->text();
    f.remotePort = _remotePort->text();
    // A locked secret gives empty text, just as one the user cleared does. The form cannot tell
    // them apart; the unreadable flags that save() passes beside it do.
    f.passcode = _passcode->text();
    f.remotePin = _remotePin->text();
    f.discoveryEnabled = _discovery->isChecked();
    return f;
}

QCoro::Task<> NetworkSettingsPanel::save()
{
    QPointer<NetworkSettingsPanel> guard(this);
    // Checked before anything suspends, so a repeated call ends here without touching the status
    // or the running save.
    if (_saving || _loading)
        co_return;
    auto decided
        = planNetworkSettingsSave(form(), {{_loadedPasscode, _passcodeUnreadable}, {_loadedPin, _pinUnreadable}});
    // The result holds either a text saying why the form is refused or a plan. A refusal returns
    // before setSaving(), so the button stays usable and the entries remain for correction.
    if (const QString* refusal = std::get_if<QString>(&decided)) {
        setStatus(*refusal);
        co_return;
    }
    // Moved into a local of the coroutine, which keeps the plan alive through the await and for
    // the loop over its secrets afterwards.
    const NetworkSettingsPlan plan = std::get<NetworkSettingsPlan>(std::move(decided));
    setSaving(true);
    setStatus(QStringLiteral("Saving network settings\u2026"));

    const QString failure = co_await carryOutNetworkSettingsPlan(plan, _controller.platform.settings,
                                                                 _controller.platform.secureStore, _controller.remote);
    if (!guard)
        co_return;
    // An empty text means success; anything else is the reason, shown to the user as it is.
    if (failure.isEmpty()) {
        // The conditional picks which member is assigned: a write under the passcode key goes to
        // _loadedPasscode, and any other key is taken to be the PIN. A third kind of secret would
        // therefore need its own case. Updating them makes the next save start from the values
        // just written.
        for (const NetworkSecretWrite& w : plan.secrets)
            (w.key == key::passcode ? _loadedPasscode : _loadedPin) = w.value;
        // An unreadable PIN keeps the status it had, since its real content is unknown; otherwise
        // a non-empty PIN shows as configured and an empty one as not.
        setPinConfigured(_pinUnreadable ? _pinConfigured : !_loadedPin.isEmpty());
        setStatus(QString::fromUtf8(platform::kWords.networkSavedMessage));
    } else {
        // The remembered secrets stay as they were, so another attempt is planned against the same
        // starting values.
        setStatus(QStringLiteral("Could not save network settings: ") + failure);
    }
    // Success and failure both pass through here, which frees the button for another save.
    setSaving(false);
}

}  // namespace vantorel::console
