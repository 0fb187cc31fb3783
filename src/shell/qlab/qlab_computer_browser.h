#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vantorel::shell {

// The QLab computers that announce themselves over Bonjour (`_qlab._tcp`), found through the
// DNS-SD API (Avahi's compatibility library on Linux) and resolved to a host and port each.
// Browsing starts on the first call and goes on while the shell runs. Main thread only.
class QLabComputerBrowser : public QObject {
    Q_OBJECT
public:
    struct Computer {
        QString name;
        QString host;
        quint16 port = 0;
    };
    struct Resolve;

    explicit QLabComputerBrowser(QObject* parent = nullptr);
    ~QLabComputerBrowser() override;

    // Starts browsing if it has not; the reason when the daemon cannot be reached.
    std::optional<QString> start();
    bool started() const { return _browse != nullptr; }
    // What was found so far, by name.
    std::vector<Computer> computers() const;

    // DNS-SD callbacks.
    void browsed(bool added, const char* name, const char* type, const char* domain, uint32_t interfaceIndex);
    void resolved(const QString& name, const char* host, quint16 port);

private:
    void watch(void* ref, std::unique_ptr<QSocketNotifier>& notifier);

    void* _browse = nullptr;
    std::unique_ptr<QSocketNotifier> _browseNotifier;
    std::vector<std::unique_ptr<Resolve>> _resolves;
    std::map<QString, Computer> _found;
};

}  // namespace vantorel::shell
