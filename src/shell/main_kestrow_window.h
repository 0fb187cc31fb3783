#pragma once

#include "channels/messenger.h"

#include <QMainWindow>
#include <QPointer>

#include <chrono>

namespace vantorel::shell {

class AppDelegate;

// The one window: hosts the console's view and the File menu, and goes full screen shortly after
// it appears.
class MainKestrowWindow : public QMainWindow {
    Q_OBJECT
public:
    // `delegate` may be null (a window without the application's delegate registers nothing).
    explicit MainKestrowWindow(AppDelegate* delegate, QWidget* parent = nullptr);
    ~MainKestrowWindow() override;

    // Creates the console's view and registers the channels; called once the window exists.
    void awakeFromNib();

    channels::Messenger* engineMessenger() const { return _messenger; }
    QWidget* consoleView() const { return _consoleView; }
    QMenuBar* mainMenu() const;

    // Runs the event loop until no channel call is on its way or `limit` has passed; true when
    // none is. Called once the main loop has ended, before the window and its console go.
    bool finishCallsInFlight(std::chrono::milliseconds limit);

    // The program is asked to end by a signal. With someone to answer, unsaved changes are
    // asked about as on Quit, for at most `terminationAnswerLimitMs`; with nobody, or on a second
    // signal, the window closes at once (the recovery snapshot is written on the way out).
    void terminationRequested(bool someoneCanAnswer);

    // Tests shrink the pause before full screen.
    int fullScreenDelayMs = 350;
    int terminationAnswerLimitMs = 60000;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    // Asks the console whether the show may go (it asks about unsaved changes); closes on yes.
    void askConsoleToClose();
    void closeNow();

    QPointer<AppDelegate> _delegate;
    channels::Messenger* _messenger = nullptr;
    QPointer<QWidget> _consoleView;
    bool _closeConfirmed = false;
    bool _askingToClose = false;
};

}  // namespace vantorel::shell
