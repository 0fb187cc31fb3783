// remote-device: a companion device on loopback, for tests and for trying the remote service
// without a phone. Built from the remote protocol's messages alone.
//
//   remote-device [--browse [--show NAME] | --port N] [--host 127.0.0.1] [--bind 127.0.0.1] [--passcode CODE]
//                 [--name DEVICE]
//
// --name is sent in every hello as "deviceName", the name the console shows for this device.
//
// --browse finds "_vantorel._udp" services by Bonjour browse and resolve, prints each as
// "found <name> port <port> txt <key=value;...>", and talks to the first one (with --show, the
// first whose TXT "show" is NAME) on that port on --host, which must
// be a loopback address (this stand-in never sends anywhere else). Once its socket is open it
// prints "ready <local port>". Every datagram it receives is printed as "recv <json>"; a layout
// transfer, once its end packet arrived, as "layout {transferId, name, byteCount, totalChunks,
// status: complete|error, problems}" (gaps, duplicates, a wrong byteCount or totalChunks), and a
// complete one also as "layout-json <text>". TCP lines are printed as "tcp <line>".
//
// Lines on stdin (each confirmed with "ok <word>"):
//   hello [CODE|-]                     say hello with --passcode, CODE, or none (-)
//   command ID|- ACTION|- [key=value]  a command; values that parse as JSON are sent as JSON
//   send TEXT                          TEXT as one datagram, as typed
//   tcp TEXT                           TEXT on the TCP connection (\n and \r are line breaks)
//   close                              close the UDP socket, as an app that quits does
//   quit                               exit
#include "bonjour_browser.h"
#include "remote_device.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption browseOption(QStringLiteral("browse"), QStringLiteral("Find the service by Bonjour."));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("The service's port."),
                                        QStringLiteral("port"), QStringLiteral("54013"));
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Loopback address of the service."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption bindOption(QStringLiteral("bind"), QStringLiteral("Loopback address to send from."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption passcodeOption(QStringLiteral("passcode"), QStringLiteral("The network passcode."),
                                            QStringLiteral("code"));
    const QCommandLineOption showOption(QStringLiteral("show"),
                                        QStringLiteral("With --browse: the service whose TXT show is this."),
                                        QStringLiteral("name"));
    const QCommandLineOption timeoutOption(QStringLiteral("browse-timeout-ms"), QStringLiteral("How long to browse."),
                                           QStringLiteral("ms"), QStringLiteral("10000"));
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("The device's name in its hello."),
                                        QStringLiteral("device"));
    parser.addOptions(
        {browseOption, showOption, portOption, hostOption, bindOption, passcodeOption, timeoutOption, nameOption});
    parser.process(app);

    const QHostAddress host(parser.value(hostOption));
    const QHostAddress bind(parser.value(bindOption));
    if (!host.isLoopback() || !bind.isLoopback()) {
        std::fprintf(stderr, "remote-device: only loopback addresses may be used\n");
        return 2;
    }

    std::unique_ptr<RemoteDevice> device;
    auto openDevice = [&](quint16 port) {
        device = std::make_unique<RemoteDevice>(host, port, parser.value(passcodeOption), bind);
        device->deviceName = parser.value(nameOption);
        QString error;
        if (!device->open(&error)) {
            std::fprintf(stderr, "remote-device: %s\n", qPrintable(error));
            QCoreApplication::exit(1);
        }
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            if (!device) {
                printLine(QStringLiteral("not-ready"));
                continue;
            }
            if (!device->control(line)) {
                QCoreApplication::quit();
                return;
            }
        }
    });

    BonjourBrowser browser;
    if (parser.isSet(browseOption)) {
        browser.onFound = [&](const BonjourBrowser::Found& found) {
            QStringList txt;
            for (auto it = found.txt.begin(); it != found.txt.end(); ++it)
                txt << it.key() + QLatin1Char('=') + it.value();
            printLine(QStringLiteral("found %1 port %2 txt %3")
                          .arg(found.name)
                          .arg(found.port)
                          .arg(txt.join(QLatin1Char(';'))));
            if (parser.isSet(showOption) && found.txt.value(QStringLiteral("show")) != parser.value(showOption))
                return;
            if (!device)
                openDevice(found.port);
        };
        browser.onError = [](const QString& error) {
            std::fprintf(stderr, "remote-device: %s\n", qPrintable(error));
            QCoreApplication::exit(1);
        };
        QString error;
        if (!browser.start(QStringLiteral("_vantorel._udp"), &error)) {
            std::fprintf(stderr, "remote-device: %s\n", qPrintable(error));
            return 1;
        }
        QTimer::singleShot(parser.value(timeoutOption).toInt(), &app, [&] {
            if (!device) {
                std::fprintf(stderr, "remote-device: no service found\n");
                QCoreApplication::exit(1);
            }
        });
    } else {
        openDevice(static_cast<quint16>(parser.value(portOption).toUInt()));
    }
    return app.exec();
}
