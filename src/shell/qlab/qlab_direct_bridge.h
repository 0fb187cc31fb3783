#pragma once

#include "channels/method_result.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace vantorel::shell {

class AppDelegate;

// The shell's side of vantorel/qlab_direct: checks each call's arguments, runs the QLab
// operation on the serial QLab queue and answers on the main thread.
class QLabDirectBridge : public QObject {
    Q_OBJECT
public:
    explicit QLabDirectBridge(AppDelegate& delegate);
    ~QLabDirectBridge() override;

    // Handles one call; `delegate` is held weakly so a call after shutdown answers
    // "APP_UNAVAILABLE".
    static QCoro::Task<channels::MethodResult> handle(QPointer<AppDelegate> delegate, channels::MethodCall call);
};

}  // namespace vantorel::shell
