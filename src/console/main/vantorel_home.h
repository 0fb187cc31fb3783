#pragma once

#include "channels/messenger.h"
#include "console/main/vantorel_home_state.h"
#include "console/platform/platform_services.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace vantorel::console {

class ActionMessageBar;

// The console's one full-window screen. It creates the controller the first time it runs and
// shows what the controller's build() decides: the start-up indicator, the launch screen or the
// console itself, with the transient message bar on top.
class VantorelHome : public QWidget {
    Q_OBJECT
public:
    explicit VantorelHome(channels::Messenger& messenger, QWidget* parent = nullptr);
    ~VantorelHome() override;

    // Set before start(); without them the machine's real services are used.
    void setPlatformServices(PlatformServices services) { _services = std::move(services); }
    void setTiming(ControllerTiming timing) { _timing = timing; }

    // Creates the controller and runs its start-up. Runs by itself on the first event-loop turn
    // after construction, so the shell can register its channels and services first.
    void start();

    VantorelHomeState* state() const { return _state; }

    // The text of the message bar while it is up; empty otherwise.
    QString currentMessage() const;
    ActionMessageBar* messageBar() const { return _messageBar; }

    // Switches to what the controller's state asks for.
    void build();
    // Shows `page` over everything else, at the window's size, until it is deleted.
    void pushPage(QWidget* page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMessage(const QString& text, int durationMs);

    channels::Messenger& _messenger;
    std::optional<PlatformServices> _services;
    ControllerTiming _timing;
    VantorelHomeState* _state = nullptr;

    QStackedLayout* _stack = nullptr;
    QWidget* _startingPage = nullptr;
    QPointer<QWidget> _launchPage;
    QPointer<QWidget> _consolePage;
    QList<QPointer<QWidget>> _pushedPages;
    ActionMessageBar* _messageBar = nullptr;
};

}  // namespace vantorel::console
