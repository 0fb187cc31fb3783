// What a DIGITAL MIXER SETUP save may store, decided from the form alone.
#include "console/mixer/mixer_setup.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace vantorel::console;

// Three checks run in a fixed order, and the first to fail supplies the message: host present,
// port in range, host well formed. "127.1" with port 70000 therefore reports the port, and reports
// the address once the port is blank.
TEST(MixerSetupTest, RefusesInTheOrderTheFormIsReadAndTrimsWhatItKeeps)
{
    const QString noHost = QStringLiteral("Enter the mixer IP address first.");
    const QString badPort = QStringLiteral("Mixer port must be between 1 and 65535.");
    struct Case {
        const char* host;
        const char* port;
        // Also selects the branch in the loop below, so a row with no refusal text must fill in
        // savedHost.
        QString refusal;  // empty: saved as `host` and `port`
        const char* savedHost = "";
        std::optional<int> savedPort = std::nullopt;
    };
    const Case cases[] = {
        {"192.168.1.20", "", {}, "192.168.1.20"},
        {" mixer.local ", " 10024 ", {}, "mixer.local", 10024},
        {"127.0.0.1", "1", {}, "127.0.0.1", 1},
        {"127.0.0.1", "65535", {}, "127.0.0.1", 65535},
        {"127.0.0.1", "   ", {}, "127.0.0.1"},  // blank: the family's default port
        {"", "", noHost},
        {" \t ", "", noHost},
        {"  ", "0", noHost},  // the address is asked for before the port is judged
        {"127.0.0.1", "0", badPort},
        {"127.0.0.1", "65536", badPort},
        {"127.0.0.1", "99999", badPort},
        {"127.0.0.1", "abc", badPort},
        {"127.0.0.1", "12.5", badPort},
        {"127.0.0.1", "-3", badPort},
        {"127.1", "70000", badPort},  // the port before the address's form
        {"127.1", "", QStringLiteral("Invalid mixer IP address: \"127.1\"")},
        {" desk_1 ", "", QStringLiteral("Invalid mixer IP address: \"desk_1\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.port);
        // The answer holds either a refusal text or the settings to store, never both.
        const auto answer
            = validateMixerSetup({MixerModel::soundcraftUi16, QString::fromUtf8(c.host), QString::fromUtf8(c.port)});
        if (!c.refusal.isEmpty()) {
            // Asserted before std::get, which throws when the variant holds the other type.
            ASSERT_TRUE(std::holds_alternative<QString>(answer));
            EXPECT_EQ(std::get<QString>(answer), c.refusal);
            continue;
        }
        // The streamed std::get<QString> is evaluated just when the assertion fails, so it does
        // not throw for accepted rows.
        ASSERT_TRUE(std::holds_alternative<MixerConnectionSettings>(answer)) << std::get<QString>(answer).toStdString();
        // Compares whole settings, so the "/" that the form never supplies is checked too.
        EXPECT_EQ(std::get<MixerConnectionSettings>(answer),
                  (MixerConnectionSettings{MixerModel::soundcraftUi16, QString::fromUtf8(c.savedHost),
                                           QStringLiteral("/"), c.savedPort}));
    }
}

}  // namespace
