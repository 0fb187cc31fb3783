// Loaded into the real console by the soak run alone (through the dynamic loader), never linked
// into it. It only looks: where each visible button is on the screen, so the run can press it
// with real X events as a finger would, and which messages the operator was shown, with the
// time each appeared. Nothing here presses, types or changes state (it turns accessibility
// events on, which only tell it what changed).
#include "console/screens/action_message_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <deque>

namespace {

using Json = nlohmann::ordered_json;

struct Shown {
    qint64 seq;
    qint64 atMs;
    std::string text;
    bool failure;
};

std::deque<Shown>& shownMessages()
{
    static std::deque<Shown> messages;
    return messages;
}

qint64& nextSeq()
{
    static qint64 seq = 0;
    return seq;
}

QString& lastMessage()
{
    static QString last;
    return last;
}

// `given`: the bar was handed this text just now, so it counts even when it repeats the one
// already up (a second refusal of the same save). A poll's reading of the same text does not.
void record(const QString& text, bool given)
{
    if (text.isEmpty() || (!given && text == lastMessage()))
        return;
    lastMessage() = text;
    auto& messages = shownMessages();
    messages.push_back({nextSeq()++, QDateTime::currentMSecsSinceEpoch(), text.toStdString(),
                        vantorel::console::ActionMessageBar::isFailureMessage(text)});
    while (messages.size() > 2000)
        messages.pop_front();
}

// Each message the bar is given, as it is given: two failures in one turn of the event loop
// replace each other before any poll could see the first, and a repeat changes no text. A bar
// is listened to from the first poll that finds it; the poll itself reads what a bar said before.
void pollMessages()
{
    for (QWidget* w : QApplication::allWidgets()) {
        auto* bar = qobject_cast<vantorel::console::ActionMessageBar*>(w);
        if (!bar)
            continue;
        if (!bar->property("soakHeard").toBool()) {
            bar->setProperty("soakHeard", true);
            QObject::connect(bar, &vantorel::console::ActionMessageBar::messageGiven, bar,
                             [](const QString& text) { record(text, true); });
        }
        record(bar->currentMessage(), false);
    }
}

Json rectOf(const QWidget* w)
{
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return Json{{"x", at.x()}, {"y", at.y()}, {"w", w->width()}, {"h", w->height()}};
}

// Every visible button, by window: its object name, its text and where it is.
Json widgets()
{
    Json list = Json::array();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        const bool dialog = qobject_cast<QDialog*>(top) != nullptr || top->isModal();
        for (auto* b : top->findChildren<QAbstractButton*>()) {
            if (!b->isVisible())
                continue;
            Json e = rectOf(b);
            e["name"] = b->objectName().toStdString();
            e["text"] = b->text().toStdString();
            e["enabled"] = b->isEnabled();
            e["window"] = top->objectName().toStdString();
            e["dialog"] = dialog;
            list.push_back(std::move(e));
        }
        // Text fields too, under their own name or their labelled field's.
        for (auto* edit : top->findChildren<QLineEdit*>()) {
            if (!edit->isVisible())
                continue;
            Json e = rectOf(edit);
            QString name = edit->objectName();
            if (name.isEmpty() && edit->parentWidget())
                name = edit->parentWidget()->objectName();
            e["name"] = name.toStdString();
            e["text"] = edit->text().toStdString();
            e["enabled"] = edit->isEnabled();
            e["window"] = top->objectName().toStdString();
            e["dialog"] = dialog;
            e["field"] = true;
            list.push_back(std::move(e));
        }
    }
    return list;
}

// The visible windows other than the main one, with what they say.
Json windows()
{
    Json list = Json::array();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        Json e = rectOf(top);
        e["name"] = top->objectName().toStdString();
        e["title"] = top->windowTitle().toStdString();
        std::string texts;
        for (auto* label : top->findChildren<QLabel*>())
            if (label->isVisible() && !qobject_cast<vantorel::console::ActionMessageBar*>(label))
                texts += label->text().toStdString() + "\n";
        e["labels"] = texts;
        list.push_back(std::move(e));
    }
    return list;
}

Json run(const std::string& line)
{
    if (line == "widgets")
        return widgets();
    if (line == "windows")
        return windows();
    if (line.rfind("messages", 0) == 0) {
        const qint64 since = line.size() > 9 ? std::stoll(line.substr(9)) : 0;
        Json list = Json::array();
        for (const auto& m : shownMessages())
            if (m.seq >= since)
                list.push_back(Json{{"seq", m.seq}, {"at", m.atMs}, {"text", m.text}, {"failure", m.failure}});
        return list;
    }
    return Json{{"error", "unknown command"}};
}

void installHook()
{
    if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() != QLatin1String("Vantorel"))
        return;
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        return;
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, pollMessages);
    poll->start(40);
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = dir + QStringLiteral("/vantorel-soak-hook");
    QLocalServer::removeServer(name);
    if (!server->listen(name))
        return;
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine().trimmed();
                    Json answer;
                    try {
                        answer = run(line.toStdString());
                    } catch (const std::exception& e) {
                        answer = Json{{"error", e.what()}};
                    }
                    socket->write(QByteArray::fromStdString(answer.dump(-1, ' ', false, Json::error_handler_t::replace))
                                  + '\n');
                    socket->flush();
                }
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installHook)
