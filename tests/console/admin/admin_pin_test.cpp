// The way into administration: PIN dialogs, the stored hash and the back-off against guessing.
#include "admin_test_support.h"

#include "console/admin/admin_pin.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

using vtest::AdminFixture;

// Drives the way into administration through its dialogs and judges an attempt by the dialog's
// error, by whether adminScreen() exists and by what the secure store holds afterwards. A test
// that needs a stored PIN or a failing store puts it in place before openAdmin() or
// changeAdminPin(), because what is read there decides how the dialog opens. Time comes from the
// fixture's clockMs, so the back-off is stepped through without waiting. Stored hashes are mostly
// made with 1000 rounds to keep the tests quick; the test of the background check uses 200,000
// because it needs a check slow enough to observe.
const QString kFormat = QStringLiteral("PIN must contain 4–8 digits.");

// Reads the in-memory store directly, past the controller, so a check sees what was really kept. A
// missing entry comes back as a null QString, which isEmpty() treats like an empty one.
QString storedPin(AdminFixture& f)
{
    auto it = f.fixture.secure->entries.find(admin_pin::kSecureKey);
    return it == f.fixture.secure->entries.end() ? QString() : it->second;
}

// Each row gets a fresh fixture, so neither a stored PIN nor a count of wrong guesses carries over
// from the row before.
TEST(AdminPin, DialogCases)
{
    // The meaning of an empty pinAfter depends on stored: with nothing stored the store must still
    // be empty, and with a plain PIN stored that value must be unchanged. Rows that start from a
    // hash name the PIN it must still match, even when the attempt is refused.
    struct Case {
        const char* name;
        std::optional<QString> stored;  // "hash:NNNN" stores the hash of NNNN
        QString pin;
        QString confirm;
        QString error;     // empty: accepted and the screen opens
        QString pinAfter;  // the PIN the store holds afterwards
    };
    // The field keeps eight characters, so 123456789 becomes 12345678 in both fields, passes the
    // format check and is stored as the shorter PIN. Digits of another script are refused although
    // Unicode counts them as digits. With 2468 stored, 246 gets the format message and not
    // "Incorrect PIN.", which shows that the format is looked at before the hash.
    const Case cases[] = {
        {"first use creates", std::nullopt, "1234", "1234", "", "1234"},
        {"three digits", std::nullopt, "123", "123", kFormat, ""},
        {"nine typed, eight kept", std::nullopt, "123456789", "123456789", "", "12345678"},
        {"letters", std::nullopt, "12a4", "12a4", kFormat, ""},
        {"space", std::nullopt, "12 34", "12 34", kFormat, ""},
        {"other scripts' digits", std::nullopt, QString::fromUtf8("١٢٣٤"), QString::fromUtf8("١٢٣٤"), kFormat, ""},
        {"mismatched confirmation", std::nullopt, "1234", "4321", "PINs do not match.", ""},
        {"correct PIN", "hash:2468", "2468", "", "", "2468"},
        {"wrong PIN", "hash:2468", "1357", "", "Incorrect PIN.", "2468"},
        {"format checked first even with a PIN", "hash:2468", "246", "", kFormat, "2468"},
        {"earlier plain PIN accepted and upgraded", "2468", "2468", "", "", "2468"},
        {"earlier plain PIN, wrong: kept until the right one comes", "2468", "1357", "", "Incorrect PIN.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdminFixture f;
        // "hash:2468" loses its first five characters and 2468 is stored as a 1000-round hash; a
        // value without the prefix goes in as it stands, as a plain PIN. Without a value no entry
        // is made, which is what makes the dialog ask for a new PIN.
        if (c.stored)
            f.fixture.secure->entries[admin_pin::kSecureKey]
                = c.stored->startsWith("hash:") ? admin_pin::hashPin(c.stored->mid(5), 1000) : *c.stored;
        f.state->openAdmin();
        AdminPinDialog* d = f.dialog();
        ASSERT_NE(d, nullptr);
        // Only a store without an entry leads to creation; a plain PIN counts as an existing one,
        // so it has to be entered and not replaced.
        const bool create = !c.stored;
        EXPECT_EQ(d->windowTitle(), create ? "CREATE ADMIN PIN" : "ADMINISTRATOR ACCESS");
        EXPECT_EQ(d->confirmField() != nullptr, create);
        EXPECT_EQ(d->pinField()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(d->pinField()->inputMethodHints() & Qt::ImhDigitsOnly);
        AdminFixture::submit(d, c.pin, c.confirm);
        // An accepted PIN ends the wait as soon as the screen exists, at the latest after 2 s. A
        // refused one runs through the whole 50 ms, which gives a screen opened by mistake time to
        // appear before the checks.
        vtest::pumpUntil([&] { return f.access().adminScreen() != nullptr; }, c.error.isEmpty() ? 2000 : 50);
        if (c.error.isEmpty()) {
            EXPECT_NE(f.access().adminScreen(), nullptr);
            EXPECT_FALSE(d && d->isVisible());
        } else {
            EXPECT_EQ(f.access().adminScreen(), nullptr);
            ASSERT_TRUE(d->isVisible());
            EXPECT_EQ(d->error(), c.error);
            EXPECT_EQ(d->pin(), c.pin.left(8));  // typed values stay
            d->reject();
        }
        const QString kept = storedPin(f);
        // This branch also covers the refused attempts on a stored hash: 1357 against 2468 must
        // leave a hash that still matches 2468. For the plain PIN that was entered correctly it
        // proves the upgrade, since the entry began as the bare digits.
        if (!c.pinAfter.isEmpty()) {
            // Only a salted hash is ever kept: the digits themselves appear nowhere in the store.
            EXPECT_EQ(admin_pin::kindOf(kept), admin_pin::StoredKind::Hash) << kept.toStdString();
            EXPECT_FALSE(kept.contains(c.pinAfter));
            EXPECT_TRUE(admin_pin::matches(c.pinAfter, kept));
        } else if (!c.stored) {
            // A refused first PIN must leave no entry behind, or the next opening would ask for a
            // PIN that nobody managed to set.
            EXPECT_TRUE(kept.isEmpty());
        } else if (!c.stored->startsWith("hash:")) {
            // Only the right PIN can trigger the upgrade. After a wrong one the plain value has to
            // stay exactly as it was, because hashing the typed digits would lock out the real
            // PIN.
            EXPECT_EQ(kept, *c.stored);
        }
        // The ordinary settings are kept apart from the secure store, and the typed digits must
        // not turn up there either. Values that are not strings are passed over.
        for (const QString& key : f.fixture.settings->keys())
            EXPECT_FALSE(std::holds_alternative<QString>(*f.fixture.settings->value(key))
                         && std::get<QString>(*f.fixture.settings->value(key)).contains(c.pin));
    }
}

namespace {
// A keyring that is there but fails or answers late, as the real store meets it.
class FailingKeyring : public SystemSecureStore {
public:
    // The 100 is the time limit in milliseconds handed to the base class; it comes back as "within
    // 0.1 s" in the reason expected for the late keyring.
    FailingKeyring(QString file, std::optional<KeyringAnswer> answer)
        : SystemSecureStore(QStringLiteral("VantorelTest"), std::move(file), 100)
        , _answer(std::move(answer))
    {
    }

protected:
    // Reporting the service as present makes the base class ask keyring() below, whatever the
    // machine running the test offers.
    bool keyringServicePresent() const override { return true; }
    // Gives the same prepared answer whatever the operation, key or value, and gives it at once,
    // so the late case costs no real waiting.
    QCoro::Task<std::optional<KeyringAnswer>> keyring(KeyringOp, QString, QString) override { co_return _answer; }

private:
    // No value stands for a keyring that did not answer in time; a value is an answer that did
    // arrive, here one with the status Failed.
    std::optional<KeyringAnswer> _answer;
};
}  // namespace

// Any failure to read the store once counted as "no PIN": the logo offered CREATE ADMIN PIN and
// a new PIN opened the screen. A damaged stored PIN answered "Incorrect PIN." to the right one.
TEST(AdminPin, APinThatCouldNotBeReadKeepsTheScreenLockedAndSaysWhereToLook)
{
    using A = SystemSecureStore::KeyringAnswer;
    // Two of these fail in the keyring, one in the store's file and one in the stored value
    // itself, which the store hands over without complaint.
    enum Store { DamagedFile, LateKeyring, FailingKeyringRead, DamagedValue };
    struct Case {
        const char* name;
        Store store;
        QString reason;  // empty: checked to name the damaged file's copy
    };
    const Case cases[] = {
        {"damaged store file", DamagedFile, {}},
        {"keyring too late", LateKeyring, "the system keyring did not answer within 0.1 s"},
        {"keyring error", FailingKeyringRead, "the system keyring failed: Locked"},
        {"damaged stored value", DamagedValue, "the stored value is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdminFixture f;
        QTemporaryDir dir;
        const QString file = dir.path() + "/secure-store.json";
        std::shared_ptr<SecureStore> store;
        switch (c.store) {
        case DamagedFile: {
            QFile damaged(file);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            // The colon between key and value is left out, so the file is not valid JSON although
            // the entry is visibly there. Taking it for an empty store would offer a new PIN.
            damaged.write(R"({"admin_pin" "pbkdf2-sha256$1000$c2FsdA==$a2V5"})");
            damaged.close();
            store = std::make_shared<FileSecureStore>(file);
            break;
        }
        case LateKeyring:
            store = std::make_shared<FailingKeyring>(file, std::nullopt);
            break;
        case FailingKeyringRead:
            // The detail "Locked" must reach the dialog, which is why the expected reason ends in
            // "failed: Locked".
            store = std::make_shared<FailingKeyring>(file, A{A::Status::Failed, {}, "Locked"});
            break;
        case DamagedValue:
            // The value starts like a hash but has one $ field fewer than the complete one written
            // to the damaged file above. It must count neither as a plain PIN nor as a hash that
            // simply does not match.
            f.fixture.secure->entries[admin_pin::kSecureKey] = QStringLiteral("pbkdf2-sha256$1000$garbage");
            store = f.fixture.secure;
            break;
        }
        // The store is exchanged before openAdmin(), so the very first read of the PIN already
        // meets the failure.
        f.state->platform.secureStore = store;
        f.state->openAdmin();
        // A QPointer turns null when the dialog is destroyed, so the later ASSERT_TRUE(d) can tell
        // whether the attempts below closed it.
        QPointer<AdminPinDialog> d = f.dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("ADMINISTRATOR ACCESS"));  // never CREATE ADMIN PIN
        EXPECT_EQ(d->confirmField(), nullptr);
        const QString prefix = QStringLiteral("The administrator PIN could not be read (");
        const QString suffix = QStringLiteral("). The administration screen stays locked.");
        EXPECT_TRUE(d->error().startsWith(prefix) && d->error().endsWith(suffix)) << d->error().toStdString();
        // Cuts the fixed sentence off at both ends and leaves what stands between the brackets.
        // The length is the whole message less prefix and suffix, so the reason can be compared
        // exactly.
        const QString reason = d->error().mid(prefix.size(), d->error().size() - prefix.size() - suffix.size());
        if (c.reason.isEmpty())
            EXPECT_TRUE(reason.contains(file + ".corrupt-")) << reason.toStdString();
        else
            EXPECT_EQ(reason, c.reason);
        // The dialog says where someone with the computer's files resets the PIN.
        EXPECT_TRUE(d->help().contains(store->whereKept(admin_pin::kSecureKey))) << d->help().toStdString();
        EXPECT_TRUE(d->help().contains(QStringLiteral("README")));

        // Nothing typed opens anything, nor counts as a wrong guess.
        EXPECT_FALSE(d->submitButton()->isEnabled());
        // Two ways of submitting are tried, the fixture's helper and a direct click.
        // QAbstractButton::click() does nothing on a disabled button, so the screen must stay
        // shut.
        AdminFixture::submit(d, QStringLiteral("2468"));
        d->submitButton()->click();
        vtest::pumpFor(50);
        EXPECT_EQ(f.access().adminScreen(), nullptr);
        // The key must not even exist: a guess that could not be compared with anything must not
        // bring the back-off closer.
        EXPECT_FALSE(f.fixture.settings->contains(AdminAccess::kFailedAttemptsKey));
        ASSERT_TRUE(d);
        d->reject();
        // Lets the work queued by the rejection run before the fixture and the temporary directory
        // go at the end of this pass.
        vtest::pumpFor(20);
    }
}

// A right PIN once ran its quarter second of hashing on the UI thread; hashes of fewer rounds
// than are used now stayed weak for good.
TEST(AdminPin, TheCheckRunsOffTheUiThreadAndARightPinUpgradesAWeakerHash)
{
    struct Case {
        const char* name;
        int storedRounds;
    };
    // A check long enough to watch; then a hash of fewer rounds than are used now.
    for (const Case& c : {Case{"hash of today's rounds", 200'000}, Case{"weaker hash", 1000}}) {
        SCOPED_TRACE(c.name);
        AdminFixture f;
        // Sets the rounds this controller regards as current. The first row's hash already has
        // them; the second, with 1000, is behind and has to be replaced when the PIN is accepted.
        f.access().hashIterations = 200'000;
        f.fixture.secure->entries[admin_pin::kSecureKey] = admin_pin::hashPin(QStringLiteral("2468"), c.storedRounds);
        f.state->openAdmin();
        QPointer<AdminPinDialog> d = f.dialog();
        ASSERT_NE(d, nullptr);
        // The field and the button are used directly here, because the checks that follow must see
        // the dialog in the moment right after the click.
        d->pinField()->clear();
        AdminFixture::type(d->pinField(), QStringLiteral("2468"));
        QTest::mouseClick(d->submitButton(), Qt::LeftButton);
        // The click returned before the hash: the dialog shows that it checks and the loop runs.
        EXPECT_EQ(d->submitButton()->text(), QStringLiteral("CHECKING\u2026"));
        EXPECT_FALSE(d->submitButton()->isEnabled());
        EXPECT_EQ(f.access().adminScreen(), nullptr);
        // Counts how often a 1 ms timer fires while the PIN is checked. Hashing on the UI thread
        // would hold up the event loop, and the missed timeouts would not be made up one by one,
        // so more than three turns show that the loop kept running.
        int turns = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
        ticker.start(1);
        ASSERT_TRUE(vtest::pumpUntil([&] { return f.access().adminScreen() != nullptr; }, 5000));
        EXPECT_GT(turns, 3);
        const QString kept = storedPin(f);
        // Both rows must end with 200,000 rounds, the first because its hash was left alone or
        // equalled, the second because it was hashed again. The match below makes sure the new
        // hash belongs to the same PIN.
        EXPECT_TRUE(kept.startsWith(QStringLiteral("pbkdf2-sha256$200000$"))) << kept.toStdString();
        EXPECT_TRUE(admin_pin::matches(QStringLiteral("2468"), kept));
    }
    // The comparison is with the rounds passed in: 1000 stored against 1000 wanted needs nothing,
    // against kIterations it does. A plain PIN has no rounds and needs the upgrade even at 1000.
    EXPECT_FALSE(admin_pin::needsUpgrade(admin_pin::hashPin(QStringLiteral("2468"), 1000), 1000));
    EXPECT_TRUE(admin_pin::needsUpgrade(admin_pin::hashPin(QStringLiteral("2468"), 1000), admin_pin::kIterations));
    EXPECT_TRUE(admin_pin::needsUpgrade(QStringLiteral("2468"), 1000));
}

TEST(AdminPin, HashesAreSaltedAndCompareOnlyTheSamePin)
{
    const QString a = admin_pin::hashPin(QStringLiteral("1234"), 1000);
    const QString b = admin_pin::hashPin(QStringLiteral("1234"), 1000);
    // The same PIN and rounds give two different texts because of the salt, yet both must match
    // 1234 below. Comparing stored texts is therefore no way to compare PINs.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_TRUE(admin_pin::matches(QStringLiteral("1234"), a));
    EXPECT_TRUE(admin_pin::matches(QStringLiteral("1234"), b));
    // One digit off, the right PIN with a digit added, nothing at all, and a different PIN of the
    // same length.
    for (const char* other : {"1235", "12345", "", "0123"})
        EXPECT_FALSE(admin_pin::matches(QString::fromLatin1(other), a)) << other;
    // A tampered round count or key is unreadable rather than a match.
    QString tampered = a;
    // The new count has eleven digits and does not fit a 32-bit int, so the parser has to refuse
    // it instead of wrapping it or starting a check that would hardly end.
    tampered.replace(QStringLiteral("$1000$"), QStringLiteral("$99999999999$"));
    EXPECT_EQ(admin_pin::kindOf(tampered), admin_pin::StoredKind::Unreadable);
    // Four characters are missing from the end of the key. A comparison over the shorter length
    // only would accept this.
    EXPECT_FALSE(admin_pin::matches(QStringLiteral("1234"), a.left(a.size() - 4)));
    EXPECT_TRUE(admin_pin::constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(admin_pin::constantTimeEquals("abc", "abd"));
    // The shorter text agrees as far as it goes, so the difference in length alone must make the
    // two unequal.
    EXPECT_FALSE(admin_pin::constantTimeEquals("abc", "ab"));
}

TEST(AdminPin, CancelReturnsToTheConsole)
{
    AdminFixture f;
    f.fixture.secure->entries[admin_pin::kSecureKey] = admin_pin::hashPin(QStringLiteral("2468"), 1000);
    bool finished = false;
    // The task returned by openAdmin() is watched for its end. A cancel that merely hid the dialog
    // would leave the coroutine waiting, and the wait below would run out.
    QCoro::connect(f.state->openAdmin(), f.state, [&] { finished = true; });
    AdminPinDialog* d = f.dialog();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(vtest::pumpUntil([&] { return finished; }));
    EXPECT_EQ(f.access().adminScreen(), nullptr);
}

TEST(AdminPin, BackOffAfterFiveWrongPinsSurvivesARestart)
{
    // The steps build on each other: the count of wrong PINs and the clock carry over, so their
    // order matters.
    struct Step {
        const char* pin;
        qint64 advanceMs;   // before typing
        const char* error;  // empty: the screen opens
    };
    // 30 s after the fifth wrong PIN, doubling with each further one, up to 10 minutes.
    const Step steps[] = {
        {"1111", 0, "Incorrect PIN."},
        {"1111", 0, "Incorrect PIN."},
        {"1111", 0, "Incorrect PIN."},
        {"1111", 0, "Incorrect PIN."},
        {"1111", 0, "Too many incorrect PINs. Try again in 30 s."},
        {"2468", 10'000, "Too many incorrect PINs. Try again in 20 s."},  // even the right PIN is refused
        {"1111", 20'000, "Too many incorrect PINs. Try again in 1 min 00 s."},
        {"1111", 60'000, "Too many incorrect PINs. Try again in 2 min 00 s."},
    };
    AdminFixture f;
    f.fixture.secure->entries[admin_pin::kSecureKey] = admin_pin::hashPin(QStringLiteral("2468"), 1000);
    f.state->openAdmin();
    QPointer<AdminPinDialog> d = f.dialog();
    ASSERT_NE(d, nullptr);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.pin);
        // The fifth wrong PIN at 0 s locks until 30 s. The right PIN at 10 s is refused with 20 s
        // left. At 30 s the lock has just ended, so the sixth wrong PIN is compared and locks for
        // 60 s; the seventh, at 90 s, locks for 120 s, until 210 s.
        f.clockMs += s.advanceMs;
        ASSERT_TRUE(d && d->isVisible()) << "the dialog closed: the PIN was let through";
        AdminFixture::submit(d, QString::fromLatin1(s.pin));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->error(), QString::fromUtf8(s.error));
    }
    d->reject();
    vtest::pumpFor(20);

    // A restart keeps the refusal: a new controller on the same stores.
    AdminFixture restarted;
    // The count of wrong PINs is kept in the settings and the PIN in the secure store. Both have
    // to be put in place before start() builds the new controller, which would otherwise begin
    // with the fresh fixture's own stores.
    restarted.fixture.settings = f.fixture.settings;
    restarted.fixture.secure = f.fixture.secure;
    restarted.state = &restarted.fixture.start(false);
    restarted.access().hashIterations = 1000;
    // The first controller stopped at 90 s with a lock until 210 s. Starting the new one at 150 s
    // leaves 60 s, the "1 min 00 s" expected below. Its clock is set anew in the next line because
    // the controller is a new object.
    restarted.clockMs = f.clockMs + 60'000;
    restarted.access().now = [&] { return restarted.clockMs; };
    restarted.state->openAdmin();
    d = restarted.dialog();
    ASSERT_NE(d, nullptr);
    // The refusal is shown as soon as the dialog opens, before anything has been typed.
    EXPECT_EQ(d->error(), QStringLiteral("Too many incorrect PINs. Try again in 1 min 00 s."));
    AdminFixture::submit(d, QStringLiteral("2468"));
    ASSERT_EQ(restarted.access().adminScreen(), nullptr);
    ASSERT_TRUE(d);

    // Once it has passed, the right PIN opens and the count starts again.
    restarted.clockMs += 60'000;
    AdminFixture::submit(d, QStringLiteral("2468"));
    EXPECT_TRUE(vtest::pumpUntil([&] { return restarted.access().adminScreen() != nullptr; }));
    // Success removes the entry from the settings altogether, so a later wrong PIN is the first
    // again and not the eighth.
    EXPECT_FALSE(restarted.fixture.settings->contains(AdminAccess::kFailedAttemptsKey));
    EXPECT_EQ(restarted.access().remainingLockMs(), 0);

    // The longest refusal is 10 minutes however many wrong PINs came before.
    EXPECT_EQ(restarted.access().lockMsAfter(4), 0);
    // The lock is 30 s doubled for each wrong PIN after the fifth: nine give 30 s times 16, or 480
    // s, and ten would give 960 s and are cut to 600 s. With sixty the plain doubling would no
    // longer fit 64 bits, so the limit must hold there too.
    EXPECT_EQ(restarted.access().lockMsAfter(5), 30'000);
    EXPECT_EQ(restarted.access().lockMsAfter(9), 480'000);
    EXPECT_EQ(restarted.access().lockMsAfter(10), 600'000);
    EXPECT_EQ(restarted.access().lockMsAfter(60), 600'000);
}

// Reading is inherited and finds nothing, so the dialog offers to create a PIN; only the write is
// turned down, by answering false and not by throwing.
struct RefusingSecureStore : InMemorySecureStore {
    QCoro::Task<bool> write(QString, QString) override { co_return false; }
};

TEST(AdminPin, AFailedWriteIsNeverReportedAsDone)
{
    AdminFixture f;
    auto refusing = std::make_shared<RefusingSecureStore>();
    f.state->platform.secureStore = refusing;
    f.state->openAdmin();
    QPointer<AdminPinDialog> d = f.dialog();
    ASSERT_NE(d, nullptr);
    // The PIN itself is acceptable and confirmed, which leaves the refused write as the only
    // reason for the error.
    AdminFixture::submit(d, QStringLiteral("1234"), QStringLiteral("1234"));
    ASSERT_TRUE(d) << "the dialog closed as if the PIN had been stored";
    EXPECT_EQ(d->error(), QStringLiteral("Could not save the PIN: the secure store did not accept it."));
    EXPECT_EQ(f.access().adminScreen(), nullptr);
    d->reject();
    vtest::pumpFor(20);

    // The log has to be listening before the change starts, since the check at the end is that the
    // success message did not come.
    vtest::MessageLog log(*f.state);
    f.state->changeAdminPin();
    d = f.dialog();
    ASSERT_NE(d, nullptr);
    AdminFixture::submit(d, QStringLiteral("5678"), QStringLiteral("5678"));
    ASSERT_TRUE(d) << "the dialog closed as if the PIN had been stored";
    EXPECT_EQ(d->error(), QStringLiteral("Could not save the PIN: the secure store did not accept it."));
    d->reject();
    vtest::pumpFor(20);
    EXPECT_FALSE(log.messages.contains(QStringLiteral("Administrator PIN updated.")));
}

TEST(AdminPin, ChangeKeepsTheOldPinUntilAConfirmedNewOneIsSaved)
{
    AdminFixture f;
    f.fixture.secure->entries[admin_pin::kSecureKey] = admin_pin::hashPin(QStringLiteral("2468"), 1000);
    vtest::MessageLog log(*f.state);
    struct Step {
        const char* pin;
        const char* confirm;
        const char* error;
    };
    // The first two steps are refused and must leave 2468 in force; only the third may replace it.
    // All three go through the same dialog, which has to stay usable after an error.
    const Step steps[] = {
        {"5678", "5679", "PINs do not match."},
        {"567", "567", "PIN must contain 4–8 digits."},
        {"5678", "5678", ""},
    };
    f.state->changeAdminPin();
    AdminPinDialog* d = f.dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("CHANGE ADMIN PIN"));
    EXPECT_EQ(d->submitButton()->text(), QStringLiteral("SAVE PIN"));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.pin);
        AdminFixture::submit(d, QString::fromLatin1(s.pin), QString::fromLatin1(s.confirm));
        // An empty error marks the accepted step. Nothing is checked for it here, because the save
        // is waited for after the loop.
        if (*s.error) {
            EXPECT_EQ(d->error(), QString::fromUtf8(s.error));
            EXPECT_TRUE(admin_pin::matches(QStringLiteral("2468"), storedPin(f)));
        }
    }
    // The message is the sign that the write is finished, so the store is read only after it has
    // arrived.
    EXPECT_TRUE(vtest::pumpUntil([&] { return log.messages.contains(QStringLiteral("Administrator PIN updated.")); }));
    EXPECT_TRUE(admin_pin::matches(QStringLiteral("5678"), storedPin(f)));
    EXPECT_FALSE(storedPin(f).contains(QStringLiteral("5678")));

    // A click beside the change dialog closes it like CANCEL: nothing changes.
    f.state->changeAdminPin();
    d = f.dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->windowFlags().testFlag(Qt::Popup));
    QTest::keyClicks(d->pinField(), QStringLiteral("1111"));
    // Qt closes a popup window when the mouse is pressed outside it, and close() takes that path
    // here. The digits typed before were not submitted and must be dropped.
    d->close();
    vtest::pumpFor(20);
    EXPECT_TRUE(admin_pin::matches(QStringLiteral("5678"), storedPin(f)));
}

}  // namespace
}  // namespace vantorel::console
