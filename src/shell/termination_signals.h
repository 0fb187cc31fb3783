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

signals:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier* _notifier = nullptr;
};

}  // namespace vantorel::shell
