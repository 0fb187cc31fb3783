#pragma once

#include "channels/messenger.h"
#include "channels/method_channel.h"
#include "console/main/vantorel_home_state.h"
#include "console/platform/platform_services.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <qcoro/qcorotask.h>

class QStackedLayout;
class QTimer;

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

    VantorelHomeState* state() const { return _controller; }

    // The text of the message bar while it is up; empty otherwise.
    QString currentMessage() const;
    ActionMessageBar* messageBar() const { return _messageBar; }

    // Switches to what the controller's state asks for.
    void build();
    // Shows `page` over everything else, at the window's size, until it is deleted.
    void pushPage(QWidget* page);

    // The window's title: "<show name> — Vantorel", marked while the show has unsaved changes.
    // The shell's window shows this view's title as its own.
    static QString windowTitleFor(const QString& showName, bool unsaved);
    static constexpr const char* kWindowChannel = "vantorel/window";

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMessage(const QString& text, int durationMs);
    void updateWindowTitle();
    // Brings the document up to date with the settings first: only then does it know whether
    // anything is unsaved.
    QCoro::Task<> refreshUnsavedMark();
    // "confirmClose": the window is about to close (Quit, its close button, a desktop's
    // SIGTERM); answers {"close": bool} once unsaved changes are saved, discarded or kept.
    QCoro::Task<channels::MethodResult> handleWindowCall(channels::MethodCall call);

    channels::Messenger& _messenger;
    std::optional<PlatformServices> _services;
    ControllerTiming _timing;
    VantorelHomeState* _controller = nullptr;

    QStackedLayout* _stack = nullptr;
    QWidget* _startingPage = nullptr;
    QPointer<QWidget> _launchPage;
    QPointer<QWidget> _consolePage;
    QList<QPointer<QWidget>> _pushedPages;
    ActionMessageBar* _messageBar = nullptr;
    std::optional<channels::MethodChannel> _windowChannel;
    QTimer* _titleRefresh = nullptr;
    bool _titleRefreshRunning = false;
};

}  // namespace vantorel::console
