// Loaded into the real program by the end-to-end test only (through the dynamic loader), never
// linked into it: lets the test read the console's state and press what an operator would press.
// It listens on a socket in the test's own runtime folder.
#include "console/admin/admin_dialog.h"
#include "console/admin/admin_text_block.h"
#include "console/admin/labelled_field.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/qlab/qlab_control.h"
#include "console/screens/mixer_fader_strip.h"
#include "console/screens/qlab_page.h"
#include "console/widgets/control_button.h"
#include "console/widgets/outlined_text.h"
#include "console/wiring/vantorel_home.h"
#include "console/workspace/document_lifecycle.h"
#include "console/workspace/layout_library.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QScrollBar>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace {

using vantorel::console::VantorelHome;
using vantorel::console::VantorelHomeState;
using Json = vantorel::channels::Value;

// Searches the complete widget list rather than the top-level windows, so the view is found
// wherever it is nested. The result is null until the view has been built, and nothing is cached:
// each command looks it up afresh and so never holds a pointer from an earlier state of the
// program.
VantorelHome* homeView()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* home = qobject_cast<VantorelHome*>(w))
            return home;
    return nullptr;
}

// Null when there is no home view. stateOf() then reports "controller" as false, and the commands
// in run() that carry "&& home" fall through to its last branch, which answers ok false.
VantorelHomeState* controller()
{
    VantorelHome* home = homeView();
    return home ? home->state() : nullptr;
}

// The page's own order is what counts here: "buttons" in the state and the index of "pressGrid"
// both come from this list, so the text at buttons[0] belongs to the button that "pressGrid 0"
// clicks. Without a home view or page the list is empty, not an error.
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

// The visible widgets of that object name in a fixed order: window by window, and inside a
// window in the order they were made (a tab's rows, cards and fields).
QList<QWidget*> namedWidgets(const QString& name)
{
    QList<QWidget*> out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        // findChildren() searches below the window and leaves out the window itself, so its own
        // name has to be compared separately.
        if (top->objectName() == name)
            out << top;
        for (QWidget* w : top->findChildren<QWidget*>(name))
            if (w->isVisible())
                out << w;
    }
    return out;
}

// A LabelledField is not a line edit itself but hands out the one inside it; other widgets must be
// a QLineEdit. Anything else gives null, which "typeIn" turns into ok false.
QLineEdit* lineEditOf(QWidget* w)
{
    if (auto* field = qobject_cast<vantorel::console::LabelledField*>(w))
        return field->lineEdit();
    return qobject_cast<QLineEdit*>(w);
}

// What an operator page shows: the captions of its visible buttons and strips, by object name.
Json shownTexts(const char* name)
{
    Json list = Json::array();
    // A widget of none of the three types below is skipped without a placeholder. Positions in
    // this list match the N of "pressIn" just as long as all widgets of that name are of these
    // types.
    for (QWidget* w : namedWidgets(QString::fromLatin1(name))) {
        if (auto* strip = qobject_cast<vantorel::console::MixerFaderStrip*>(w))
            list.push_back(strip->definition().displayLabel().toStdString());
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            list.push_back(b->text().toStdString());
        else if (auto* t = qobject_cast<vantorel::console::OutlinedText*>(w))
            list.push_back(t->text().toStdString());
    }
    return list;
}

Json configurationOf(VantorelHomeState& home)
{
    Json c = Json::object();
    Json categories = Json::array();
    for (const auto& name : home.mainCueCategories())
        categories.push_back(name.toStdString());
    c["categories"] = categories;
    Json buttons = Json::array();
    // One string per button, with parts in the fixed order label, category, cue, colour. A button
    // without a colour keeps the last separator: label GO, category a and cue 1 give "GO|a|1|".
    // The parts are not escaped, so a label containing the separator would shift them.
    for (const auto& b : home.mainCueButtons())
        buttons.push_back((b.label + QLatin1Char('|') + b.categoryId + QLatin1Char('|') + b.cue + QLatin1Char('|')
                           + b.color.value_or(QString()))
                              .toStdString());
    c["buttons"] = buttons;
    Json transport = Json::object();
    for (const auto& [name, set] : home.categoryTransportControls())
        transport[name.toStdString()] = set.join(QLatin1Char(',')).toStdString();
    c["transport"] = transport;
    Json announcements = Json::object();
    for (const auto& name : home.announcementCategories()) {
        Json list = Json::array();
        // Two checks are needed: get() may find no entry for the category, and the entry it finds
        // may itself hold nothing. Either way the category is still listed, with an empty array.
        if (const auto* shared = home.announcementButtonsByCategory().get(name); shared && *shared)
            for (const auto& b : **shared)
                list.push_back((b.label + QLatin1Char('|') + b.cue).toStdString());
        announcements[name.toStdString()] = list;
    }
    c["announcements"] = announcements;
    Json faders = Json::array();
    for (const auto& f : home.mixer->mixerFaders)
        faders.push_back(f.id.toStdString());
    c["faders"] = faders;
    c["mixerConnected"] = home.mixer->mixerConnected;
    c["mixerHost"] = home.mixer->mixerSettings.host.toStdString();
    Json layouts = Json::array();
    // A saved layout without a name is listed as an empty string instead of being dropped, so the
    // number of entries still equals the number of layouts read.
    for (const auto& l : home.layouts->_readSavedLayouts())
        layouts.push_back(l.value("name", std::string()));
    c["layouts"] = layouts;
    return c;
}

// Program::waitFor() polls this until its condition holds. The keys filled from the controller are
// absent while there is none, so a condition that may run early has to read them with a default,
// as the run script test does with value("launch", true): a missing key then counts as still
// launching.
Json stateOf()
{
    Json s = Json::object();
    VantorelHomeState* home = controller();
    s["controller"] = home != nullptr;
    if (home) {
        s["initialised"] = home->initialised();
        s["launch"] = home->showLaunchScreen();
        s["title"] = home->displayTitle().toStdString();
        const auto& manager = home->documents->workspaceManager;
        s["document"] = manager.currentWorkspace ? manager.currentWorkspace->name.toStdString() : std::string();
        s["dirty"] = manager.isDirty;
        s["path"] = manager.currentPath.value_or(QString()).toStdString();
        s["qlabStatus"] = home->qlab->qlabStatus.toStdString();
        Json running = Json::array();
        // Just the cue numbers, in the order of the list; a cue without one gives an empty string.
        // With cue 1 alone running the result is ["1"], which the run script test compares as a
        // whole.
        for (const Json& cue : home->qlab->activeCues)
            running.push_back(cue.value("number", ""));
        s["activeCues"] = running;
        s["message"] = homeView()->currentMessage().toStdString();
    }
    Json buttons = Json::array();
    for (auto* b : gridButtons())
        buttons.push_back(b->text().toStdString());
    s["buttons"] = buttons;
    // With several main windows the last one in the list decides the title; with none the key is
    // left out.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            s["windowTitle"] = w->windowTitle().toStdString();
    QDialog* d = visibleDialog();
    s["dialog"] = d ? d->objectName().toStdString() : std::string();
    // qobject_cast accepts null, so this is simply false when no dialog is open.
    s["fileDialog"] = qobject_cast<QFileDialog*>(d) != nullptr;
    std::string texts;
    if (d)
        for (auto* label : d->findChildren<QLabel*>())
            texts += label->text().toStdString() + "\n";
    s["dialogText"] = texts;
    // namedWidget() skips hidden widgets, so "admin" means that the screen is showing, not merely
    // that it has been created.
    QWidget* admin = namedWidget("adminScreen");
    s["admin"] = admin != nullptr;
    // What the header really draws, not just the controller's field.
    auto* header = qobject_cast<vantorel::console::OutlinedText*>(namedWidget("headerTitle"));
    s["headerTitle"] = header ? header->text().toStdString() : std::string();
    auto* devices = qobject_cast<vantorel::console::OutlinedText*>(namedWidget("headerDevices"));
    s["devices"] = devices && devices->isVisible() ? devices->text().toStdString() : std::string();
    const auto dialogs = vantorel::console::AdminDialog::openDialogs();
    s["adminDialog"] = dialogs.isEmpty() ? std::string() : dialogs.front()->title().toStdString();
    // This key exists just while the status block is visible, whereas "qlabTabStatus" below is
    // present either way and empty when its block is not showing.
    if (auto* status = qobject_cast<vantorel::console::AdminTextBlock*>(namedWidget("layoutStatus")))
        s["layoutStatus"] = status->fullText().toStdString();
    auto* qlabStatus = qobject_cast<vantorel::console::AdminTextBlock*>(namedWidget("qlabTabStatus"));
    s["qlabTabStatus"] = qlabStatus ? qlabStatus->fullText().toStdString() : std::string();
    return s;
}

// Types `text` into the visible field `name` key by key, as the keyboard would.
bool typeInto(const QString& name, const QString& text)
{
    // The named widget must be the line edit itself; a LabelledField is refused here and is
    // reached through "typeIn" instead.
    auto* field = qobject_cast<QLineEdit*>(namedWidget(name));
    if (!field)
        return false;
    field->setFocus();
    field->clear();
    for (const QChar c : text) {
        // The key code is 0 because the line edit inserts the event's text, not its code. Going
        // through key events keeps validators and textEdited handlers in play, which setText()
        // would bypass. sendEvent() delivers before it returns and does not take ownership, so an
        // event on the stack is fine.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
    return true;
}

// Splits at the first space and keeps the rest whole, so "click Save As" looks for a button with
// the text "Save As". A line without a space is all command, with an empty argument. The reply is
// written after this returns, so the test's ask() waits as long as the triggered action runs.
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
        // The text must match exactly, including a mnemonic ampersand or dots if the action has
        // them. The flag stops a second action with the same text, in this or another window, from
        // being triggered as well.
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
    } else if (command == "config" && home) {
        return configurationOf(*home);
    } else if (command == "shown") {
        Json shown = Json::object();
        for (const char* name : {"categoryTab", "controlButton", "transportButton", "announcementCategoryTab",
                                 "announcementButton", "navigationTab"})
            shown[name] = shownTexts(name);
        Json strips = Json::array();
        // Strips are found by type here, whatever their object name. allWidgets() promises no
        // order, so the sequence of this list carries no meaning, unlike the lists from
        // shownTexts().
        for (QWidget* w : QApplication::allWidgets())
            if (auto* strip = qobject_cast<vantorel::console::MixerFaderStrip*>(w); strip && strip->isVisible())
                strips.push_back(strip->definition().displayLabel().toStdString());
        shown["strips"] = strips;
        return shown;
    } else if (command == "pressIn" || command == "typeIn" || command == "chooseIn") {
        // "pressIn NAME N", "typeIn NAME N TEXT", "chooseIn NAME N ROW": the N-th visible widget
        // of that name (a field's input, a drop-down's row).
        const QStringList words = argument.split(QLatin1Char(' '));
        const QList<QWidget*> all = namedWidgets(words.value(0));
        // N counts from 0, so "pressIn navigationTab 2" takes the third visible tab. A missing or
        // non-numeric N becomes 0, and a position outside the list yields null and so ok false.
        QWidget* w = all.value(words.value(1).toInt());
        bool ok = w != nullptr;
        if (ok && command == "pressIn") {
            auto* b = qobject_cast<QAbstractButton*>(w);
            // click() does nothing on a disabled button, so this test keeps ok from claiming a
            // press that had no effect.
            ok = b && b->isEnabled();
            if (ok)
                b->click();
        } else if (ok && command == "typeIn") {
            QLineEdit* edit = lineEditOf(w);
            ok = edit != nullptr;
            if (ok) {
                edit->setFocus();
                // Select and Backspace empty the field by the same route as an operator's keys, so
                // textEdited handlers run. With no TEXT the field simply ends up empty.
                edit->selectAll();
                QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                QCoreApplication::sendEvent(edit, &erase);
                // Everything from the third word on is the text, inner spaces included: "typeIn
                // NAME 0 House to half" types "House to half".
                for (const QChar c : argument.section(QLatin1Char(' '), 2)) {
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                    QCoreApplication::sendEvent(edit, &press);
                    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                    QCoreApplication::sendEvent(edit, &release);
                }
                // Returns what the field really holds, which can differ from what was typed when a
                // validator or length limit refuses characters.
                answer["text"] = edit->text().toStdString();
            }
        } else if (ok && command == "chooseIn") {
            auto* field = qobject_cast<vantorel::console::LabelledField*>(w);
            QComboBox* combo = field ? field->combo() : nullptr;
            ok = combo != nullptr;
            if (ok) {
                combo->setCurrentIndex(words.value(2).toInt());
                // setCurrentIndex() does not emit activated, which Qt reserves for a choice made
                // by the user, so it is emitted by hand for handlers that listen to it.
                emit combo->activated(combo->currentIndex());
            }
        }
        answer["ok"] = ok;
    } else if (command == "acceptFile") {
        auto* d = qobject_cast<QFileDialog*>(visibleDialog());
        if (d) {
            d->selectFile(argument);
            // accept() is protected in QFileDialog but public in QDialog. The call through the
            // base class compiles and, being virtual, still runs the file dialog's own version.
            static_cast<QDialog*>(d)->accept();
        }
        answer["ok"] = d != nullptr;
    } else if (command == "scrollEnd") {
        auto* area = qobject_cast<QAbstractScrollArea*>(namedWidget(argument));
        if (area)
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        answer["ok"] = area != nullptr;
    } else if (command == "type") {
        // Needs a name, a space and a text. Without the space indexOf() gives -1 and the field is
        // left untouched.
        const auto gap = argument.indexOf(QLatin1Char(' '));
        answer["ok"] = gap > 0 && typeInto(argument.left(gap), argument.mid(gap + 1));
    } else if (command == "category" && home) {
        // The QLab page's category, as its tab would choose it.
        home->selectCategory(argument);
    } else if (command == "pressGrid") {
        // The grid button at this position on the QLab page, pressed as a finger would.
        const auto buttons = gridButtons();
        const int index = argument.toInt();
        // The range is tested before the list is indexed, since indexing outside it is not
        // allowed. An argument that is not a number becomes 0 and means the first button.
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
        // Reached by unknown commands and by those that need the controller while there is none.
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
    // Program::start() points this variable at the runtime folder in the test's home and connects
    // to the same socket name, so the name built below must stay in step with the one there.
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        return;
    auto* server = new QLocalServer(QCoreApplication::instance());
    // Must be set before listen(), because the access rights are applied when the socket is
    // created.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = dir + QStringLiteral("/vantorel-e2e-hook");
    // A console ended by SIGKILL, as Program::kill() does, leaves its socket file behind, and
    // listen() would then fail because the name is taken.
    QLocalServer::removeServer(name);
    if (!server->listen(name))
        return;
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                // One readyRead may bring several lines or part of one. Complete lines are
                // answered in order, and a partial line stays buffered until the rest arrives.
                while (socket->canReadLine()) {
                    // Trimming removes the line end but also trailing spaces, so a typed text
                    // cannot end in a space.
                    const QByteArray line = socket->readLine().trimmed();
                    // dump() without indentation escapes line breaks inside strings, so each
                    // answer is exactly one line, which is how ask() reads it.
                    socket->write(QByteArray::fromStdString(run(line.toStdString()).dump()) + '\n');
                    socket->flush();
                }
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

}  // namespace

// Registers the function when the library is loaded; the QCoreApplication constructor then calls
// it. No widgets exist at that moment, so the hook just opens its socket and leaves the lookups to
// the commands.
Q_COREAPP_STARTUP_FUNCTION(installHook)
