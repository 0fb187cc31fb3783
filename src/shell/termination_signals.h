#pragma once

#include <QObject>

class QSocketNotifier;

namespace vantorel::shell {

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so that a service manager or
// Ctrl+C ends the program the same clean way as closing its window.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Whether someone may be at the screen to answer a question before the program ends: a
    // SIGTERM from a desktop session (its logout, a task manager's "End") may be asked about;
    // one from a service manager, a script, a kiosk display or Ctrl+C in a terminal is not.
    static bool someoneCanAnswer(int signalNumber);

signals:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier* _notifier = nullptr;
};

}  // namespace vantorel::shell
