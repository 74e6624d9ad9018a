// Runs the interpreter tables it is linked with in a locale whose decimal mark
// is a comma, so that any reader or writer that follows the process locale
// (strtod, printf) breaks them. The locale is compiled into the build tree
// (QUORIN_TEST_LOCPATH), so the machine needs no generated locales.

#include <gtest/gtest.h>

#include <QByteArray>

#include <clocale>
#include <cstdlib>

namespace {

class CommaDecimalLocale : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("LOCPATH", QByteArray(QUORIN_TEST_LOCPATH));
        const char *const taken = std::setlocale(LC_ALL, "de_DE.UTF-8");
        ASSERT_NE(taken, nullptr) << "setlocale(de_DE.UTF-8) failed with LOCPATH " << QUORIN_TEST_LOCPATH;
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new CommaDecimalLocale);

TEST(CommaDecimalLocale, IsInEffect)
{
    // The process locale reads "1,5" and stops at the ".".
    EXPECT_EQ(std::strtod("1,5", nullptr), 1.5);
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.0);
}

} // namespace
