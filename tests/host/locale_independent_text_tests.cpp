// Display texts and typed values in a host that has switched the process to a locale whose
// decimal separator is a comma, as hosts do with setlocale(LC_ALL, "") at start-up: every text
// reads as it does in the C locale, and a typed "3.5" means three and a half.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "host/vst2/plugin_instance.h"
#include "tests/support/host_fixture.h"

namespace kravlon_test {
namespace {

// Locales that write one and a half as "1,5", in the spellings Debian installs them under.
const char* const kDecimalCommaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE",
                                            "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"};

// Switches the whole process to the first decimal-comma locale it finds, and back at the end.
class DecimalCommaHost : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        saved = std::setlocale(LC_ALL, nullptr);
        for (const char* name : kDecimalCommaLocales) {
            if (std::setlocale(LC_ALL, name) != nullptr &&
                std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                active = name;
                return;
            }
        }
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed (Debian: locales-all)";
    }

    void TearDown() override {
        std::setlocale(LC_ALL, saved.c_str());
        HostFixture::TearDown();
    }

    // What the process's own formatting makes of one and a half.
    static std::string localOneAndAHalf() {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        return text;
    }

    std::string saved;
    std::string active;
};

struct Typed {
    int32_t index;
    const char* text;
    intptr_t result;
    const char* display;
};

TEST_F(DecimalCommaHost, TextsAndTypedValuesFollowTheCLocale) {
    ASSERT_EQ(localOneAndAHalf(), "1,5") << active;
    const Typed cases[] = {
        {kOutput, "3.5", 1, "3.5"},
        {kOutput, "-6", 1, "-6.0"},
        {kOutput, "-6.04 dB", 1, "-6.0"},
        {kOutput, "-0.01", 1, "0.0"},
        {kOutput, "11.96", 1, "12.0"},
        {kOutput, "2,5", 1, "2.0"}, // the comma ends the number, as it does in the C locale
        {kOutput, ",5", 0, "0.0"},
        {kMix, "37.6", 1, "38"},
        {kFirstAmount + 3, "12.4", 1, "12"},
    };
    for (const Typed& c : cases) {
        plugin->setParameter(kOutput, 2.0f / 3.0f); // 0.0 dB
        EXPECT_EQ(plugin->string2parameter(c.index, c.text), c.result) << c.text;
        EXPECT_EQ(plugin->parameterDisplay(c.index), c.display) << c.text;
    }
}

// Every display text of a sweep over the whole range is the one the C locale gives.
TEST_F(DecimalCommaHost, EveryDisplayTextIsTheCLocalesText) {
    constexpr int32_t kSteps = 97;
    std::vector<std::string> local;
    for (int32_t index = 0; index < plugin->numParams(); ++index) {
        for (int32_t step = 0; step <= kSteps; ++step) {
            plugin->setParameter(index, static_cast<float>(step) / kSteps);
            local.push_back(plugin->parameterDisplay(index));
        }
    }
    std::setlocale(LC_ALL, "C");
    std::size_t position = 0;
    for (int32_t index = 0; index < plugin->numParams(); ++index) {
        for (int32_t step = 0; step <= kSteps; ++step, ++position) {
            plugin->setParameter(index, static_cast<float>(step) / kSteps);
            ASSERT_EQ(local[position], plugin->parameterDisplay(index))
                << "parameter " << index << ", step " << step << " in " << active;
        }
    }
}

} // namespace
} // namespace kravlon_test
