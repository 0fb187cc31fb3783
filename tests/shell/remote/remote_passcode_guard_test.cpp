/*
 * Checks passcode comparison and the throttling of wrong guesses, kept per address. The guard
 * reads time through a function given to it, so the tests move a plain variable instead of
 * sleeping, and onBackOff reports the length of each lockout.
 */
#include "shell/remote/remote_passcode_guard.h"

#include <gtest/gtest.h>

using vantorel::shell::RemotePasscodeGuard;
using Verdict = RemotePasscodeGuard::Verdict;

TEST(RemotePasscodeGuard, comparesCanonicallyEquivalentTextsAsEqualAndNothingElse)
{
    struct Row {
        QString expected;
        QString received;
        bool equal;
    };
    const Row rows[] = {
        {QStringLiteral("1234"), QStringLiteral("1234"), true},
        {QStringLiteral("caf\u00e9"), QStringLiteral("cafe\u0301"), true},
        // A passcode stored decomposed must match its composed form too.
        {QStringLiteral("cafe\u0301"), QStringLiteral("caf\u00e9"), true},
        {QStringLiteral("Secret"), QStringLiteral("secret"), false},
        {QStringLiteral("1234"), QStringLiteral("12345"), false},
        {QStringLiteral("1234"), QStringLiteral("123"), false},
        {QStringLiteral("1234"), QString(), false},
        // Compatibility forms are different texts.
        {QStringLiteral("\uFB01"), QStringLiteral("fi"), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RemotePasscodeGuard::passcodesEqual(row.expected, row.received), row.equal)
            << row.expected.toStdString() << " / " << row.received.toStdString();
}

TEST(RemotePasscodeGuard, failuresOutsideTheWindowDoNotAddUp)
{
    std::int64_t now = 0;
    RemotePasscodeGuard guard([&] { return now; });
    int backOffs = 0;
    guard.onBackOff = [&](const QString&, std::int64_t) { ++backOffs; };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(guard.check("10.0.0.1", "code", "x"), Verdict::refused);
    now += 61'000;
    // This is the fifth failure, which would start a back-off if the first four still counted.
    EXPECT_EQ(guard.check("10.0.0.1", "code", "x"), Verdict::refused);
    EXPECT_EQ(backOffs, 0);
    // An empty expected passcode accepts whatever was received.
    EXPECT_EQ(guard.check("10.0.0.1", "", "anything"), Verdict::accepted);

    // The back-off doubles up to five minutes and no further.
    std::vector<std::int64_t> lengths;
    guard.onBackOff = [&](const QString&, std::int64_t ms) { lengths.push_back(ms); };
    // Five failures at the same instant start the first back-off, of 5000 ms.
    for (int i = 0; i < 5; ++i)
        guard.check("10.0.0.2", "code", "x");
    for (int round = 0; round < 8; ++round) {
        // While a back-off runs, even the right passcode is turned away.
        EXPECT_EQ(guard.check("10.0.0.2", "code", "code"), Verdict::backingOff);
        // Moves the clock exactly to the end of the wait. One more failure there starts the next
        // back-off, so lengths gains one entry per round: 160000 would double to 320000 and is
        // held at 300000.
        now += lengths.back();
        guard.check("10.0.0.2", "code", "x");
    }
    EXPECT_EQ(lengths,
              (std::vector<std::int64_t>{5'000, 10'000, 20'000, 40'000, 80'000, 160'000, 300'000, 300'000, 300'000}));
}
