#pragma once

#include "channels/messenger.h"

#include <QPointer>

#include <string>

namespace vantorel::channels {

// A named channel seen from one end. Cheap to copy; holds the messenger weakly so a channel
// that outlives its messenger answers every call with an error instead of crashing.
class MethodChannel {
public:
    MethodChannel(Messenger& messenger, End end, std::string name);

    const std::string& name() const { return _name; }
    End end() const { return _end; }
    Messenger* messenger() const { return _messenger.data(); }

    QCoro::Task<MethodResult> invokeMethod(std::string method, Value arguments = nullptr) const;
    void setMethodCallHandler(Handler handler) const;

private:
    QPointer<Messenger> _messenger;
    End _end;
    std::string _name;
};

}  // namespace vantorel::channels
