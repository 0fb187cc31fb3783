#include "channels/platform_words.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantorel;

namespace {

// The tables are filled by position: seen as rows of texts, the same row holds the same sentence
// on both platforms, which is what lets the checks below walk them side by side.
constexpr std::size_t kTexts = sizeof(platform::PlatformWords) / sizeof(const char*);
static_assert(sizeof(platform::PlatformWords) == kTexts * sizeof(const char*));

const char* text(const platform::PlatformWords& words, std::size_t i)
{
    return reinterpret_cast<const char* const*>(&words)[i];
}

}  // namespace

// Nothing a Linux operator reads or finds in the log names a Mac, its programs or its devices,
// and nothing promises fields the QLab tab really has are not needed.
TEST(PlatformWords, linuxTextsNameOnlyWhatLinuxHas)
{
    const char* const macOnly[]
        = {"Mac", "macOS", "Finder", "Apple", "Kestrow", "iPhone", "iPad", "Core Audio", "Automation", "No gateway"};
    for (std::size_t i = 0; i < kTexts; ++i) {
        const std::string onLinux = text(platform::kLinuxWords, i);
        for (const char* word : macOnly)
            EXPECT_EQ(onLinux.find(word), std::string::npos) << "text " << i << ": " << onLinux;
        // A row empty on one platform only is allowed for notes that exist on one (the prompt).
        const std::string mac = text(platform::kMacWords, i);
        EXPECT_EQ(onLinux.find("%1") == std::string::npos, mac.find("%1") == std::string::npos)
            << "text " << i << " takes an argument on one platform only";
    }
}
