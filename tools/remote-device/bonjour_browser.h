#pragma once

#include <QMap>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Finds services of a type by Bonjour browse and resolves every one found (DNS-SD API).
class BonjourBrowser : public QObject {
    Q_OBJECT
public:
    struct Found {
        QString name;
        QString hostTarget;
        quint16 port = 0;
        QMap<QString, QString> txt;
    };
    // One resolve in flight; the DNS-SD callback's context.
    struct Resolve {
        BonjourBrowser* browser = nullptr;
        QString name;
        void* ref = nullptr;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    ~BonjourBrowser() override;

    // Starts browsing; false with `error` set when the daemon cannot be reached.
    bool start(const QString& type, QString* error);

    std::function<void(const Found&)> onFound;
    std::function<void(const QString&)> onError;

    // DNS-SD callbacks.
    void browsed(const char* name, const char* type, const char* domain, uint32_t interfaceIndex);
    void resolved(const QString& name, const char* host, quint16 port, const unsigned char* txt, int txtLength);

private:
    void watch(void* ref, std::unique_ptr<QSocketNotifier>& notifier);

    void* _browse = nullptr;
    std::unique_ptr<QSocketNotifier> _browseNotifier;
    std::vector<std::unique_ptr<Resolve>> _resolves;
};
