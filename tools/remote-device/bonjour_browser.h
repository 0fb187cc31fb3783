#pragma once

#include <QMap>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>

// Finds the first service of a type by Bonjour browse and resolve (DNS-SD API).
class BonjourBrowser : public QObject {
    Q_OBJECT
public:
    struct Found {
        QString name;
        QString hostTarget;
        quint16 port = 0;
        QMap<QString, QString> txt;
    };

    ~BonjourBrowser() override;

    // Starts browsing; false with `error` set when the daemon cannot be reached.
    bool start(const QString& type, QString* error);

    std::function<void(const Found&)> onFound;
    std::function<void(const QString&)> onError;

    // DNS-SD callbacks.
    void browsed(const char* name, const char* type, const char* domain, uint32_t interfaceIndex);
    void resolved(const char* fullName, const char* host, quint16 port, const unsigned char* txt, int txtLength);

private:
    void watch(void* ref, std::unique_ptr<QSocketNotifier>& notifier);

    void* _browse = nullptr;
    void* _resolve = nullptr;
    QString _name;
    std::unique_ptr<QSocketNotifier> _browseNotifier;
    std::unique_ptr<QSocketNotifier> _resolveNotifier;
};
