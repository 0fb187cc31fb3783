#pragma once

#include "channels/method_result.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace vantorel::shell {

class AppDelegate;

// The computer's output volume for vantorel/system_audio, and the listeners that report its
// changes to the console.
class SystemAudioService : public QObject {
    Q_OBJECT
public:
    explicit SystemAudioService(AppDelegate& delegate);

    void installSystemAudioListeners();
    void removeSystemAudioListeners();

    static QCoro::Task<channels::MethodResult> handle(QPointer<AppDelegate> delegate, channels::MethodCall call);
};

}  // namespace vantorel::shell
