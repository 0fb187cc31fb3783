/*
 * Builds the admin tab that points the console at a QLab computer and at one of its open
 * workspaces. The upper box edits host, port and passcode: the stores fill the fields, a network
 * search can fill host and port too, and only a save writes them back. The lower box asks the
 * direct QLab channel for open workspaces, keeps the answer in _workspaces and draws one card for
 * each entry. Selecting a card stores its ID, hands it to the home state and redraws the list.
 * Store and channel calls run as coroutines that may outlive the page, so each one that waits
 * checks a guard before it touches a member again.
 */
#include "console/admin/qlab_connection_page.h"

#include "channels/platform_words.h"
#include "console/admin/admin_button.h"
#include "console/admin/admin_screen.h"
#include "console/admin/admin_style.h"
#include "console/admin/admin_text_block.h"
#include "console/main/settings_keys.h"
#include "console/main/vantorel_home_state.h"
#include "console/platform/settings_store.h"
#include "console/qlab/qlab_control.h"
#include "console/widgets/outlined_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace vantorel::console {

namespace {

// A titled panel of the tab: the same frame for the QLab computer and the workspaces.
QVBoxLayout* panel(QFrame* box, const QString& objectName, const QString& title, int spacing)
{
    // The style sheet selects by this same name, so the frame look stops at the box. QLabel is a
    // QFrame as well, and without the name every text inside would get its own border and
    // background.
    box->setObjectName(objectName);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: #555555; border: 1px solid rgba(255,255,255,61);"
                                      " border-radius: 6px; }")
                           .arg(objectName));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(14, 14, 14, 14);
    inner->setSpacing(spacing);
    inner->addWidget(admin::line(title, 15, 700, box));
    return inner;
}
const QString kInitialStatus = QString::fromUtf8(platform::kWords.qlabTabInitialStatus);

// Reads one field of a channel answer as display text. Anything that is not an object, or lacks
// the key, gives an empty string, so callers treat a missing field and an empty one alike.
QString textOf(const Json& workspace, const char* key)
{
    if (!workspace.is_object() || !workspace.contains(key))
        return {};
    return configuration::jsonText(workspace[key]);
}

// A card's right-hand side: the SELECTED chip.
QWidget* selectedChip(QWidget* parent)
{
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("selectedChip"));
    chip->setStyleSheet(QStringLiteral("QFrame#selectedChip { background: #00F000; border-radius: 14px; }"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(14, 4, 14, 4);
    auto* label = new OutlinedText(QStringLiteral("SELECTED"), admin::text(13, 700, Qt::black), Qt::AlignCenter,
                                   OutlinedText::Fit::None, chip);
    // The natural size is rounded to whole pixels, which can lose part of one. The extra 6 by 4
    // pixels keep the label from being squeezed below its text.
    label->setMinimumSize(label->naturalSize().toSize() + QSize(6, 4));
    row->addWidget(label);
    return chip;
}
}  // namespace

// Builds the page from top to bottom, then fills it. The two calls at the end need the widgets
// made before them: rebuildCards uses _cardList, and loadQLabComputer writes to the fields and the
// status line of buildComputerBox. The load is not awaited: host and port are filled before the
// constructor returns, the passcode once the secure store has answered.
QLabConnectionPage::QLabConnectionPage(AdminScreen& screen)
    : QWidget(nullptr)
    , _screen(screen)
{
    setObjectName(QStringLiteral("qlabConnectionContent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(admin::line(QStringLiteral("DIRECT QLAB CONNECTION"), 24, 700, this));
    column->addWidget(admin::paragraph(QString::fromUtf8(platform::kWords.qlabTabIntro), 14, this));

    column->addWidget(buildComputerBox());

    auto* box = new QFrame(this);
    QVBoxLayout* inner = panel(box, QStringLiteral("workspaceBox"), QStringLiteral("OPEN QLAB WORKSPACES"), 10);
    inner->addWidget(admin::paragraph(QString::fromUtf8(platform::kWords.qlabTabFindText), 14, box));
    _refresh = new AdminButton(QStringLiteral("REFRESH OPEN WORKSPACES"), 48, box);
    _refresh->setObjectName(QStringLiteral("refreshWorkspacesButton"));
    _refresh->setIcon(AdminIcon::Refresh);
    connect(_refresh, &QAbstractButton::clicked, this, [this] { _refreshWorkspaces(); });
    inner->addWidget(_refresh);
    _status = admin::paragraph(kInitialStatus, 14, box);
    _status->setObjectName(QStringLiteral("qlabTabStatus"));
    inner->addWidget(_status);
    _cards = new QWidget(box);
    _cards->setObjectName(QStringLiteral("workspaceCards"));
    // Spacing is zero because each card brings its own margin from rebuildCards.
    _cardList = new QVBoxLayout(_cards);
    _cardList->setContentsMargins(0, 0, 0, 0);
    _cardList->setSpacing(0);
    inner->addWidget(_cards);
    column->addWidget(box);

    // An empty note adds no paragraph at all, rather than a blank one that takes up spacing. The
    // test reads the first character, so the pointer itself must not be null.
    if (*platform::kWords.qlabTabPermissionNote)
        column->addWidget(admin::paragraph(QString::fromUtf8(platform::kWords.qlabTabPermissionNote), 12, this));

    // The two buttons below act on the home state alone and capture it as a plain pointer, so it
    // has to outlive the page.
    VantorelHomeState* home = &screen.home();
    auto* save = new AdminButton(QStringLiteral("SAVE QLAB WORKSPACE"), 58, this);
    save->setObjectName(QStringLiteral("saveQLabWorkspaceButton"));
    save->setFill(admin::kGreen);
    connect(save, &QAbstractButton::clicked, this, [home] { home->qlab->saveQLabWorkspace(); });
    column->addWidget(save);
    auto* test = new AdminButton(QStringLiteral("TEST DIRECT QLAB CONNECTION"), 58, this);
    test->setObjectName(QStringLiteral("testQLabConnectionButton"));
    test->setFill(admin::kCyan);
    connect(test, &QAbstractButton::clicked, this, [home] { home->qlab->testDirectQLabConnection(); });
    column->addWidget(test);
    column->addStretch();

    rebuildCards();
    loadQLabComputer();
}

// Builds the QLab computer box and sets _host, _port, _passcode, _computerStatus, _find and
// _foundList. Load, save and search all use these members, so the box must exist before any of
// them runs.
QWidget* QLabConnectionPage::buildComputerBox()
{
    auto* box = new QFrame(this);
    QVBoxLayout* inner = panel(box, QStringLiteral("qlabComputerBox"), QStringLiteral("QLAB COMPUTER"), 8);
    // Adds a caption and its field to the box in one go, so the order of the calls below is the
    // order on screen.
    const auto field = [&](const QString& caption, const QString& name, const QString& placeholder) {
        inner->addWidget(admin::line(caption, 13, 600, box));
        QLineEdit* edit = admin::field(box);
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        inner->addWidget(edit);
        return edit;
    };
    _host = field(QStringLiteral("QLab computer"), QStringLiteral("qlabHostField"),
                  QStringLiteral("Address or name; leave blank for this computer"));
    _port = field(QStringLiteral("QLab port"), QStringLiteral("qlabPortField"), QStringLiteral("53000"));
    _passcode = field(QStringLiteral("QLab passcode"), QStringLiteral("qlabPasscodeField"),
                      QStringLiteral("The workspace's OSC passcode, if it has one"));
    _passcode->setEchoMode(QLineEdit::Password);
    // A passcode has to arrive exactly as typed, so input methods are asked not to predict or
    // capitalise it, nor to remember it.
    _passcode->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    auto* save = new AdminButton(QStringLiteral("SAVE QLAB COMPUTER"), 48, box);
    save->setObjectName(QStringLiteral("saveQLabComputerButton"));
    save->setFill(admin::kGreen);
    connect(save, &QAbstractButton::clicked, this, [this] { _saveQLabComputer(); });
    inner->addWidget(save);
    // Load, save, search and the USE buttons share this one line, so the latest message replaces
    // the one before.
    _computerStatus = admin::paragraph(QString(), 14, box);
    _computerStatus->setObjectName(QStringLiteral("qlabComputerStatus"));
    inner->addWidget(_computerStatus);

    inner->addWidget(admin::line(QStringLiteral("QLAB COMPUTERS ON THIS NETWORK"), 13, 600, box));
    _find = new AdminButton(QStringLiteral("FIND QLAB COMPUTERS"), 44, box);
    _find->setObjectName(QStringLiteral("findQLabComputersButton"));
    _find->setIcon(AdminIcon::Refresh);
    connect(_find, &QAbstractButton::clicked, this, [this] { _findQLabComputers(); });
    inner->addWidget(_find);
    auto* found = new QWidget(box);
    found->setObjectName(QStringLiteral("qlabComputerList"));
    _foundList = new QVBoxLayout(found);
    _foundList->setContentsMargins(0, 0, 0, 0);
    _foundList->setSpacing(4);
    inner->addWidget(found);
    return box;
}

QString QLabConnectionPage::computerStatus() const { return _computerStatus->fullText(); }

// Fills the three fields from the stores. Host and port are read at once, the passcode after a
// wait, and its outcome decides whether a later save may touch the stored passcode.
QCoro::Task<> QLabConnectionPage::loadQLabComputer()
{
    QPointer<QLabConnectionPage> guard(this);
    VantorelHomeState& home = _screen.home();
    _host->setText(home.settings().getString(settings_keys::kQLabHost).value_or(QString()));
    const auto port = home.settings().getInt(settings_keys::kQLabPort);
    // A port that was never stored leaves the field empty, so the placeholder shows instead of a
    // number.
    _port->setText(port ? QString::number(*port) : QString());
    const SecretRead passcode = co_await home.qlab->readQLabPasscode();
    if (!guard)
        co_return;
    // A passcode that could not be read is neither shown as empty nor replaced by a save.
    _passcodeUnreadable = passcode.isUnreadable();
    _passcode->setEnabled(!_passcodeUnreadable);
    _passcode->setText(passcode.value);
    if (_passcodeUnreadable)
        _computerStatus->setFullText(QStringLiteral("The QLab passcode could not be read (") + passcode.reason
                                     + QStringLiteral("). It is kept as it is until it can be read."));
}

// Saves the computer in a fixed order: check the fields, commit host and port together, store the
// passcode, then set up the connection again. A failing step reports and ends the save there, so
// the connection is set up again only once every store has taken its values.
QCoro::Task<> QLabConnectionPage::_saveQLabComputer()
{
    // A second press while the stores are still being written is dropped, so two saves cannot
    // interleave their writes.
    if (_savingComputer)
        co_return;
    QPointer<QLabConnectionPage> guard(this);
    VantorelHomeState& home = _screen.home();
    const QString host = _host->text().trimmed();
    const QString portText = _port->text().trimmed();
    bool ok = true;
    // A blank field means the default port and skips the conversion, which is why ok starts as
    // true. Text such as "abc" clears ok, while "0" and "70000" convert but fall outside the
    // range; all three are refused below.
    const int port = portText.isEmpty() ? settings_keys::kQLabDefaultPort : portText.toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        _computerStatus->setFullText(QStringLiteral("Enter a QLab port between 1 and 65535."));
        co_return;
    }
    // Spaces, slashes and the like make no address or name; they would only fail later.
    static const QRegularExpression hostShape(QStringLiteral("^[A-Za-z0-9._:-]*$"));
    // The pattern also matches an empty host, which stands for this computer. "stage-left" passes,
    // "stage left" fails on the space.
    if (!hostShape.match(host).hasMatch()) {
        _computerStatus->setFullText(QStringLiteral("Enter the QLab computer's address or name, or leave it blank."));
        co_return;
    }
    // Set only after the checks, so the early returns above have nothing to reset.
    _savingComputer = true;
    // Host and port are committed as one, so a new host is not stored with the old port when a
    // write fails.
    SettingsTransaction transaction(home.settings());
    // A blank host removes the entry instead of storing empty text; loadQLabComputer reads the
    // missing entry as a blank field again.
    if (host.isEmpty())
        home.settings().remove(settings_keys::kQLabHost);
    else
        home.settings().setString(settings_keys::kQLabHost, host);
    home.settings().setInt(settings_keys::kQLabPort, port);
    if (!transaction.commit()) {
        _savingComputer = false;
        _computerStatus->setFullText(QStringLiteral("Could not save the QLab computer: ")
                                     + home.settings().lastWriteError());
        co_return;
    }
    auto secure = home.platform.secureStore;
    const QString passcode = _passcode->text();
    // Three cases: an unreadable passcode is left alone and counts as stored, an empty field
    // removes the entry, and other text is written as typed, without trimming. The first case
    // matters because the locked field may be empty, and saving that would delete a passcode the
    // store still holds.
    const bool stored = _passcodeUnreadable ? true
        : passcode.isEmpty()                ? co_await secure->remove(settings_keys::kQLabPasscode)
                                            : co_await secure->write(settings_keys::kQLabPasscode, passcode);
    if (!guard)
        co_return;
    _savingComputer = false;
    // Host and port are already committed here, so the message says which part was kept.
    if (!stored) {
        _computerStatus->setFullText(
            QStringLiteral("Could not save the QLab passcode in the secure store. The QLab computer was saved."));
        co_return;
    }
    // Must follow both stores, so that the connection is set up from the values just saved.
    co_await home.qlab->configureQLabConnection();
    if (!guard)
        co_return;
    _computerStatus->setFullText(host.isEmpty() ? QStringLiteral("Saved: QLab on this computer.")
                                                : QStringLiteral("Saved: QLab on %1.").arg(host));
    home.qlab->refreshActiveCues();
}

// Asks the channel for QLab computers and lists each with a USE button. The button stays disabled
// while the search runs, so a second press cannot start another search.
QCoro::Task<> QLabConnectionPage::_findQLabComputers()
{
    QPointer<QLabConnectionPage> guard(this);
    _find->setEnabled(false);
    _find->setBusy(true);
    VantorelHomeState& home = _screen.home();
    const channels::MethodResult r = co_await home.qlabDirectChannel.invokeMethod("getQLabComputers");
    if (!guard)
        co_return;
    _find->setEnabled(true);
    _find->setBusy(false);
    // The old rows go before the answer is checked, so a failed search leaves an empty list.
    // _refreshWorkspaces does the opposite and keeps its cards on failure.
    while (QLayoutItem* item = _foundList->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            QTimer::singleShot(0, w, [w] { delete w; });
        }
        // The layout gives up an item it hands out, and deleting the item does not delete its
        // widget; the two are freed separately.
        delete item;
    }
    if (!r.isSuccess()) {
        _computerStatus->setFullText(QStringLiteral("Could not look for QLab computers: ")
                                     + QString::fromStdString(r.errorText()));
        co_return;
    }
    std::size_t shown = 0;
    for (const Json& computer : r.value()) {
        // Entries that are not objects are skipped and not counted, so the total below matches the
        // rows on screen.
        if (!computer.is_object())
            continue;
        const QString name = textOf(computer, "name");
        const QString host = textOf(computer, "host");
        const QString port = textOf(computer, "port");
        // The list's container is not kept as a member; it is reached through the layout that was
        // set on it.
        auto* row = new QFrame(_foundList->parentWidget());
        row->setObjectName(QStringLiteral("qlabComputerRow"));
        row->setStyleSheet(QStringLiteral("QFrame#qlabComputerRow { background: #666666; border-radius: 6px; }"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        // Names come from the network and are shown as written, never as shortcuts.
        auto* label = admin::line(name + QStringLiteral(" — ") + host + QLatin1Char(':') + port, 13, 600, row);
        label->setObjectName(QStringLiteral("qlabComputerName"));
        line->addWidget(label, 1);
        auto* use = new AdminButton(QStringLiteral("USE"), 36, row);
        use->setObjectName(QStringLiteral("useQLabComputerButton"));
        use->setFill(admin::kCyan);
        use->setFixedWidth(100);
        // Host and port are captured by value because the answer they come from is gone once this
        // coroutine ends. USE only fills the fields; nothing is stored until the operator saves.
        connect(use, &QAbstractButton::clicked, this, [this, host, port] {
            _host->setText(host);
            _port->setText(port);
            _computerStatus->setFullText(QStringLiteral("Press SAVE QLAB COMPUTER to use it."));
        });
        line->addWidget(use);
        _foundList->addWidget(row);
        ++shown;
    }
    _computerStatus->setFullText(
        shown == 0 ? QStringLiteral("No QLab computers found on this network.")
                   : QStringLiteral("Found %1 QLab computer%2.").arg(shown).arg(shown == 1 ? "" : "s"));
}

// Every opening of the tab searches afresh, unless a search is still running.
void QLabConnectionPage::opened()
{
    if (!_searching)
        _refreshWorkspaces();
}

QString QLabConnectionPage::status() const { return _status->fullText(); }

void QLabConnectionPage::setStatus(const QString& text) { _status->setFullText(text); }

// Throws all cards away and draws them again from _workspaces and _highlighted, so both must be up
// to date before the call. An empty list shows a hint instead of cards.
void QLabConnectionPage::rebuildCards()
{
    while (QLayoutItem* item = _cardList->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A SELECT press rebuilds the cards from inside its own card: that one goes on the
            // next turn of the event loop, and out of the page at once.
            w->hide();
            // Without a parent nothing else would free the widget, so the timer has to. The widget
            // is also the timer's context, so the call is dropped if it is destroyed earlier.
            w->setParent(nullptr);
            QTimer::singleShot(0, w, [w] { delete w; });
        }
        delete item;
    }
    if (_workspaces.empty()) {
        auto* none = admin::paragraph(
            QStringLiteral("No workspaces listed yet. Make sure QLab 5 is open, then refresh."), 14, _cards);
        none->setObjectName(QStringLiteral("noWorkspacesText"));
        _cardList->addWidget(none);
        return;
    }
    for (const Json& workspace : _workspaces) {
        const QString id = textOf(workspace, "uniqueID");
        const QString name = textOf(workspace, "displayName").trimmed();
        // A workspace without an ID is never shown as selected.
        const bool selected = !id.isEmpty() && _highlighted == id;
        auto* card = new QFrame(_cards);
        card->setObjectName(QStringLiteral("workspaceCard"));
        card->setProperty("selected", selected);
        card->setStyleSheet(QStringLiteral("QFrame#workspaceCard { background: %1; border-radius: 6px; }")
                                .arg(selected ? QStringLiteral("#315A31") : QStringLiteral("#666666")));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(10, 10, 10, 10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = admin::line(name.isEmpty() ? QStringLiteral("Unnamed QLab workspace") : name, 14, 700, card);
        title->setObjectName(QStringLiteral("workspaceName"));
        texts->addWidget(title);
        auto* idLine = admin::line(QStringLiteral("Workspace ID: ") + id, 13, 400, card);
        idLine->setObjectName(QStringLiteral("workspaceID"));
        texts->addWidget(idLine);
        row->addLayout(texts, 1);
        if (selected) {
            row->addWidget(selectedChip(card), 0, Qt::AlignVCenter);
        } else {
            auto* select = new AdminButton(QStringLiteral("SELECT"), 40, card);
            select->setObjectName(QStringLiteral("selectWorkspaceButton"));
            select->setFill(admin::kCyan);
            select->setLabelSize(13);
            select->setFixedWidth(140);
            // Without an ID there is nothing to store or to look up later, so such a card is
            // listed but cannot be chosen.
            select->setEnabled(!id.isEmpty());
            connect(select, &QAbstractButton::clicked, this, [this, id] { _selectWorkspace(id); });
            row->addWidget(select, 0, Qt::AlignVCenter);
        }
        // Each card sits in a wrapper with 4 pixels above and below, which makes 8 between
        // neighbours. The layout holds the wrapper, so the removal loop above takes the card away
        // with it.
        auto* margin = new QWidget(_cards);
        auto* marginLayout = new QVBoxLayout(margin);
        marginLayout->setContentsMargins(0, 4, 0, 4);
        marginLayout->addWidget(card);
        _cardList->addWidget(margin);
    }
}

// Asks the channel for the open workspaces and redraws the cards. An answer replaces the list even
// when it is empty; a failure changes only the status and leaves the earlier cards in place.
QCoro::Task<> QLabConnectionPage::_refreshWorkspaces()
{
    QPointer<QLabConnectionPage> guard(this);
    if (_searching)
        co_return;
    // Set before the first wait, so that a press or an opening of the tab during the search
    // returns at the check above.
    _searching = true;
    _refresh->setText(QStringLiteral("SEARCHING QLAB\u2026"));
    _refresh->setBusy(true);
    _refresh->setEnabled(false);
    setStatus(QStringLiteral("Checking for open QLab 5 workspaces\u2026"));
    VantorelHomeState& home = _screen.home();
    QString failure;
    std::vector<Json> found;
    // Kept apart from the list because an empty result is a valid answer: it reports no open
    // workspaces, not a failure.
    bool answered = false;
    // A thrown error is turned into the same failure text as an error answer, so the button is
    // always brought back below while the page exists.
    try {
        channels::MethodResult r = co_await home.qlabDirectChannel.invokeMethod("getWorkspaces");
        if (r.isSuccess()) {
            answered = true;
            if (r.value().is_array())
                for (const Json& entry : r.value())
                    if (entry.is_object())
                        found.push_back(entry);
        } else {
            failure = QString::fromStdString(r.errorText());
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return;
    if (answered) {
        const QString wanted = home.qlab->selectedWorkspaceID();
        // The highlight is worked out anew from the saved ID. If that workspace is not in the
        // answer, no card is marked, but the saved choice stays as it is.
        _highlighted.reset();
        // An empty saved ID must not be compared: it would match a workspace that has no ID.
        if (!wanted.isEmpty())
            for (const Json& w : found)
                if (textOf(w, "uniqueID") == wanted)
                    _highlighted = wanted;
        // The search for the saved ID has to come first, because the move empties the local list.
        // The count below is therefore taken from the member.
        _workspaces = std::move(found);
        const auto n = _workspaces.size();
        setStatus(n == 0 ? QStringLiteral("No open QLab 5 workspaces found. Make sure QLab is running.")
                         : QStringLiteral("Found %1 open QLab workspace%2.").arg(n).arg(n == 1 ? "" : "s"));
        rebuildCards();
    } else {
        setStatus(QStringLiteral("QLab workspace discovery failed: ") + failure);
    }
    _searching = false;
    _refresh->setText(QStringLiteral("REFRESH OPEN WORKSPACES"));
    _refresh->setBusy(false);
    _refresh->setEnabled(true);
}

// Makes a listed workspace the selected one. It never waits, so it runs to its end within the
// button press and needs no guard. The ID is taken by value, so it does not depend on the card
// that is replaced on the way.
QCoro::Task<> QLabConnectionPage::_selectWorkspace(QString id)
{
    bool listed = false;
    for (const Json& w : _workspaces)
        if (textOf(w, "uniqueID") == id)
            listed = true;
    // An ID that is not in the current list is refused before anything is stored.
    if (!listed) {
        setStatus(QStringLiteral("That QLab workspace is no longer open. Refresh the list."));
        co_return;
    }
    VantorelHomeState& home = _screen.home();
    // Stored first: if the write fails, neither the highlight nor the home state changes, and the
    // earlier selection stays in force.
    if (!home.settings().setString(settings_keys::kQLabSelectedWorkspaceId, id)) {
        // Not "selected": the choice would be gone at the next start.
        setStatus(QStringLiteral("Could not save the QLab workspace selection: ") + home.settings().lastWriteError());
        co_return;
    }
    // Has to be set before rebuildCards, which reads it to decide which card gets the SELECTED
    // chip.
    _highlighted = id;
    home.setQLabWorkspaceID(id);
    setStatus(QStringLiteral("Workspace selected. Direct QLab control is ready."));
    rebuildCards();
}

}  // namespace vantorel::console
