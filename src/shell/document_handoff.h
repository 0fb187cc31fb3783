#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace vantorel::shell {

// Makes one running program per user receive the files that later launches are given: a later
// launch hands its paths over a local socket that only this user can open, then exits.
class DocumentHandoff : public QObject {
    Q_OBJECT
public:
    explicit DocumentHandoff(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~DocumentHandoff() override;

    // Per user, in the runtime folder.
    static QString defaultServerName();

    // True when a running program took the paths (this launch should then exit).
    bool handToRunningInstance(const QStringList& paths, int timeoutMs = 2000);
    // Starts listening for later launches; false when the name cannot be taken.
    bool listen();

signals:
    void pathsReceived(const QStringList& paths);

private:
    void acceptConnection();

    QString _name;
    QLocalServer* _server = nullptr;
};

}  // namespace vantorel::shell
