/*
 * Runs liblo's oscsend and oscdump as child processes and exchanges UDP datagrams with them over
 * loopback, checking both directions of the OSC codec. In one direction our encoded messages go to
 * oscdump and its printed lines are compared with expected text. In the other, oscsend's datagrams
 * are decoded and also compared byte for byte with our own encoding. The fixture looks up both
 * tools before each test and skips the test when either is absent. Waiting goes through pumpUntil
 * with a time limit, so a lost datagram ends in a failure rather than a hang.
 */
#include "osc/osc_codec.h"
#include "support/test_support.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QUdpSocket>
#include <gtest/gtest.h>

// Interoperability with liblo's command-line tools (Debian's liblo-tools), an OSC
// implementation written elsewhere: what we encode they decode, and the other way round.

namespace {

using vantorel::channels::Value;
using vantorel::osc::OscArgument;
using vantorel::osc::OscCodec;
using vantorel::osc::OscFormatError;
using vtest::pumpUntil;

// Binding to port 0 lets the system choose a free port. The probe socket closes on return, so
// nothing holds the port until oscdump binds it; start the process straight after the call.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

class LibloInteropTest : public ::testing::Test {
protected:
    // findExecutable returns an empty string for a program not on the PATH. A skip raised here
    // also keeps the test body from running.
    void SetUp() override
    {
        oscsend = QStandardPaths::findExecutable("oscsend");
        oscdump = QStandardPaths::findExecutable("oscdump");
        if (oscsend.isEmpty() || oscdump.isEmpty())
            GTEST_SKIP() << "liblo-tools (oscsend, oscdump) not installed";
    }
    QString oscsend;
    QString oscdump;
};

TEST_F(LibloInteropTest, OscdumpReadsWhatWeEncode)
{
    // oscdump takes a port only (a host in its URL means multicast to liblo); we send to loopback.
    const quint16 port = freeUdpPort();
    QProcess dump;
    // -L makes oscdump flush after each line; with its output going to a pipe, the lines would
    // otherwise sit in its buffer and never reach readLines in time.
    dump.start(oscdump, {"-L", QString::number(port)});
    ASSERT_TRUE(dump.waitForStarted(5000));
    QUdpSocket sender;
    QStringList lines;
    bool ready = false;
    // Takes complete lines only; a half-arrived line stays in the process buffer for the next
    // call.
    const auto readLines = [&] {
        while (dump.canReadLine()) {
            // "<time tag> <address> <types> <values>": the time tag is liblo's, drop it.
            const QString line = QString::fromUtf8(dump.readLine()).trimmed().section(' ', 1);
            // Late answers to the knocking below are not part of the table.
            if (line == "/ready")
                ready = true;
            else
                lines << line;
        }
    };
    // oscdump prints nothing until it listens; knock until it answers.
    ASSERT_TRUE(pumpUntil(
        [&] {
            // A datagram sent before oscdump has bound the port is lost, so each check sends
            // another. Several may be answered, which is why readLines filters /ready at any time.
            sender.writeDatagram(vantorel::osc::OscCodec::encode("/ready"), QHostAddress::LocalHost, port);
            readLines();
            return ready;
        },
        5000));

    struct Case {
        std::string address;
        std::vector<Value> arguments;
        QString printed;
    };
    // An integer beyond 32 bits is sent as its low 32 bits: 0x1234567890 becomes 0x34567890,
    // printed as 878082192. String literals are split after some \x escapes because a following a,
    // b or e would be read as a further hex digit.
    const std::vector<Case> cases = {
        {"/xinfo", {}, "/xinfo"},
        {"/ch/01/mix/on", {Value(0)}, "/ch/01/mix/on i 0"},
        {"/ch/01/mix/fader", {Value(0.5)}, "/ch/01/mix/fader f 0.500000"},
        {"/a", {Value(-1), Value(2147483647)}, "/a ii -1 2147483647"},
        {"/a", {Value(std::int64_t{0x1234567890})}, "/a i 878082192"},
        {"/m", {Value("x"), Value(2), Value(-0.25)}, "/m sif \"x\" 2 -0.250000"},
        {"/s", {Value(""), Value("abcd"), Value("abc")}, "/s sss \"\" \"abcd\" \"abc\""},
        // Multi-byte UTF-8 ending exactly on, just before and just after a four-byte boundary.
        {"/u",
         {Value("\xC3\xA9"
                "ab"),
          Value("\xE2\x82\xAC"), Value("\xF0\x9F\x8E\xA4")},
         "/u sss \"\xC3\xA9"
         "ab\" \"\xE2\x82\xAC\" \"\xF0\x9F\x8E\xA4\""},
        {"/gr\xC3\xBC\xC3\x9F"
         "e",
         {Value("Gr\xC3\xBC\xC3\x9F"
                "e \xE2\x86\x92 Kanal 3")},
         "/gr\xC3\xBC\xC3\x9F"
         "e s \"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x86\x92 Kanal 3\""},
    };
    for (const auto& c : cases)
        sender.writeDatagram(vantorel::osc::OscCodec::encode(c.address, c.arguments), QHostAddress::LocalHost, port);
    // Must be an ASSERT: the loop below indexes lines by case number and would run past the end if
    // fewer had arrived.
    ASSERT_TRUE(pumpUntil(
        [&] {
            readLines();
            return lines.size() >= static_cast<qsizetype>(cases.size());
        },
        5000))
        << lines.join('\n').toStdString();
    // Pairs by position, so it relies on the datagrams being printed in the order sent.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(lines[static_cast<qsizetype>(i)].toStdString(), cases[i].printed.toStdString());

    dump.kill();
    dump.waitForFinished(2000);
}

TEST_F(LibloInteropTest, WeDecodeWhatOscsendSendsByteForByte)
{
    // Stays bound for the whole test, so a datagram that arrives before anyone waits for it is
    // queued in the socket.
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    const QString port = QString::number(receiver.localPort());

    struct Case {
        QStringList command;  // address, types, values
        std::vector<Value> arguments;
        std::vector<vantorel::osc::OscArgument> decoded;
    };
    // The fractions used are exact in a 32-bit float, so decoded values can be compared for
    // equality. The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an
    // int.
    const std::vector<Case> cases = {
        {{"/xinfo"}, {}, {}},
        {{"/ch/03/mix/on", "i", "0"}, {Value(0)}, {std::int32_t{0}}},
        {{"/ch/03/mix/fader", "f", "0.75"}, {Value(0.75)}, {0.75}},
        {{"/a", "ii", "-1", "-2147483648"},
         {Value(-1), Value(-2147483648LL)},
         {std::int32_t{-1}, std::int32_t{-2147483647 - 1}}},
        {{"/m", "sif", "x", "2", "-0.25"},
         {Value("x"), Value(2), Value(-0.25)},
         {std::string("x"), std::int32_t{2}, -0.25}},
        {{"/s", "ss", "abcd", "abc"}, {Value("abcd"), Value("abc")}, {std::string("abcd"), std::string("abc")}},
        {{"/u", "sss",
          "\xC3\xA9"
          "ab",
          "\xE2\x82\xAC",
          "Gr\xC3\xBC\xC3\x9F"
          "e \xE2\x98\x85"},
         {Value("\xC3\xA9"
                "ab"),
          Value("\xE2\x82\xAC"),
          Value("Gr\xC3\xBC\xC3\x9F"
                "e \xE2\x98\x85")},
         {std::string("\xC3\xA9"
                      "ab"),
          std::string("\xE2\x82\xAC"),
          std::string("Gr\xC3\xBC\xC3\x9F"
                      "e \xE2\x98\x85")}},
    };
    for (const auto& c : cases) {
        QStringList args = {"127.0.0.1", port};
        for (const auto& part : c.command)
            args << part;
        // Blocks until oscsend exits. One message is sent and received per round, so the pending
        // datagram belongs to this case.
        ASSERT_EQ(QProcess::execute(oscsend, args), 0) << args.join(' ').toStdString();
        ASSERT_TRUE(pumpUntil([&] { return receiver.hasPendingDatagrams(); }, 3000)) << c.command[0].toStdString();
        // For "/a" with "ii" this is 16 bytes: the address padded to 4, ",ii" padded to 4, and two
        // 4-byte integers.
        const QByteArray datagram = receiver.receiveDatagram().data();
        const auto message = vantorel::osc::OscCodec::decode(datagram);
        EXPECT_EQ(QString::fromStdString(message.address), c.command[0]);
        EXPECT_EQ(message.arguments, c.decoded) << c.command.join(' ').toStdString();
        // Same bytes as ours for the same message, padding included.
        EXPECT_EQ(datagram.toHex(' '),
                  vantorel::osc::OscCodec::encode(c.command[0].toStdString(), c.arguments).toHex(' '))
            << c.command.join(' ').toStdString();
    }

    // Tags liblo has and we do not: refused with the letter named.
    for (const auto& [types, values] :
         std::vector<std::pair<QString, QStringList>>{{"T", {}}, {"F", {}}, {"N", {}}, {"h", {"5"}}, {"d", {"0.5"}}}) {
        // T, F and N carry no data, so their value lists are empty; h and d each need one value.
        ASSERT_EQ(QProcess::execute(oscsend, QStringList{"127.0.0.1", port, "/x", types} + values), 0);
        ASSERT_TRUE(pumpUntil([&] { return receiver.hasPendingDatagrams(); }, 3000));
        try {
            vantorel::osc::OscCodec::decode(receiver.receiveDatagram().data());
            // Reached only when decode returns without throwing, which would mean the unknown tag
            // was accepted.
            ADD_FAILURE() << "decoded tag " << types.toStdString();
        } catch (const vantorel::osc::OscFormatError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Unsupported OSC type: " + types);
        }
    }
}

}  // namespace
