// Loaded into the real program by the end-to-end test only (through the dynamic loader), never
// linked into it: lets the test read the console's state and press what an operator would press.
// It listens on a socket in the test's own runtime folder.
#include "console/main/vantorel_home.h"
#include "console/main/vantorel_home_state.h"
#include "console/admin/admin_text_block.h"
#include "console/qlab/qlab_control.h"
#include "console/screens/qlab_page.h"
#include "console/widgets/control_button.h"
#include "console/widgets/outlined_text.h"
#include "console/workspace/document_lifecycle.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace {

using vantorel::console::VantorelHome;
using vantorel::console::VantorelHomeState;
using Json = nlohmann::ordered_json;

VantorelHome* homeView()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* home = qobject_cast<VantorelHome*>(w))
            return home;
    return nullptr;
}

VantorelHomeState* controller()
{
    VantorelHome* home = homeView();
    return home ? home->state() : nullptr;
}

QList<vantorel::console::ControlButton*> gridButtons()
{
    VantorelHome* home = homeView();
    auto* page = home ? home->findChild<vantorel::console::QLabPage*>() : nullptr;
    return page ? page->gridButtons() : QList<vantorel::console::ControlButton*>();
}

// The visible widget of that object name, anywhere.
QWidget* namedWidget(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

QDialog* visibleDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

Json stateOf()
{
    Json s = Json::object();
    VantorelHomeState* home = controller();
    s["controller"] = home != nullptr;
    if (home) {
        s["initialised"] = home->initialised;
        s["launch"] = home->showLaunchScreen;
        s["title"] = home->displayTitle.toStdString();
        const auto& manager = home->documents->workspaceManager;
        s["document"] = manager.currentWorkspace ? manager.currentWorkspace->name.toStdString() : std::string();
        s["dirty"] = manager.isDirty;
        s["path"] = manager.currentPath.value_or(QString()).toStdString();
        s["qlabStatus"] = home->qlab->qlabStatus.toStdString();
        Json running = Json::array();
        for (const Json& cue : home->qlab->activeCues)
            running.push_back(cue.value("number", ""));
        s["activeCues"] = running;
        s["message"] = homeView()->currentMessage().toStdString();
    }
    Json buttons = Json::array();
    for (auto* b : gridButtons())
        buttons.push_back(b->text().toStdString());
    s["buttons"] = buttons;
    QDialog* d = visibleDialog();
    s["dialog"] = d ? d->objectName().toStdString() : std::string();
    s["fileDialog"] = qobject_cast<QFileDialog*>(d) != nullptr;
    std::string texts;
    if (d)
        for (auto* label : d->findChildren<QLabel*>())
            texts += label->text().toStdString() + "\n";
    s["dialogText"] = texts;
    QWidget* admin = namedWidget("adminScreen");
    s["admin"] = admin != nullptr;
    // What the header really draws, not just the controller's field.
    auto* header = qobject_cast<vantorel::console::OutlinedText*>(namedWidget("headerTitle"));
    s["headerTitle"] = header ? header->text().toStdString() : std::string();
    auto* qlabStatus = qobject_cast<vantorel::console::AdminTextBlock*>(namedWidget("qlabTabStatus"));
    s["qlabTabStatus"] = qlabStatus ? qlabStatus->fullText().toStdString() : std::string();
    return s;
}

// Types `text` into the visible field `name` key by key, as the keyboard would.
bool typeInto(const QString& name, const QString& text)
{
    auto* field = qobject_cast<QLineEdit*>(namedWidget(name));
    if (!field)
        return false;
    field->setFocus();
    field->clear();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
    return true;
}

Json run(const std::string& line)
{
    const auto space = line.find(' ');
    const std::string command = line.substr(0, space);
    const QString argument = space == std::string::npos ? QString() : QString::fromStdString(line.substr(space + 1));
    Json answer = Json::object();
    answer["ok"] = true;
    VantorelHomeState* home = controller();
    if (command == "state") {
        return stateOf();
    } else if (command == "menu") {
        // The real File-menu item, as the operator's shortcut would trigger it.
        bool found = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            for (QAction* a : w->findChildren<QAction*>())
                if (!found && a->text() == argument) {
                    a->trigger();
                    found = true;
                }
        answer["ok"] = found;
    } else if (command == "title" && home) {
        home->saveCustomisationSettings(argument);
    } else if (command == "inactive" && home) {
        home->didChangeAppLifecycleState(vantorel::console::AppLifecycleState::Inactive);
    } else if (command == "click") {
        bool found = false;
        if (QDialog* d = visibleDialog())
            for (auto* b : d->findChildren<QAbstractButton*>())
                if (!found && b->text() == argument) {
                    b->click();
                    found = true;
                }
        answer["ok"] = found;
    } else if (command == "press") {
        // Any visible button by object name (the header logo, a tab, a save button).
        auto* button = qobject_cast<QAbstractButton*>(namedWidget(argument));
        if (button)
            button->click();
        answer["ok"] = button != nullptr;
    } else if (command == "scrollEnd") {
        auto* area = qobject_cast<QAbstractScrollArea*>(namedWidget(argument));
        if (area)
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        answer["ok"] = area != nullptr;
    } else if (command == "type") {
        const auto gap = argument.indexOf(QLatin1Char(' '));
        answer["ok"] = gap > 0 && typeInto(argument.left(gap), argument.mid(gap + 1));
    } else if (command == "category" && home) {
        // The QLab page's category, as its tab would choose it.
        home->selectedCategory = argument;
        home->rebuild();
    } else if (command == "pressGrid") {
        // The grid button at this position on the QLab page, pressed as a finger would.
        const auto buttons = gridButtons();
        const int index = argument.toInt();
        const bool found = index >= 0 && index < buttons.size() && buttons[index]->isVisible();
        if (found)
            buttons[index]->click();
        answer["ok"] = found;
    } else if (command == "reject") {
        QDialog* d = visibleDialog();
        if (d)
            d->reject();
        answer["ok"] = d != nullptr;
    } else {
        answer["ok"] = false;
    }
    return answer;
}

void installHook()
{
    // Preloaded into everything a launcher starts (the run script's stand-ins too); only the
    // console itself answers.
    if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() != QLatin1String("Vantorel"))
        return;
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        return;
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = dir + QStringLiteral("/vantorel-e2e-hook");
    QLocalServer::removeServer(name);
    if (!server->listen(name))
        return;
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine().trimmed();
                    socket->write(QByteArray::fromStdString(run(line.toStdString()).dump()) + '\n');
                    socket->flush();
                }
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installHook)
