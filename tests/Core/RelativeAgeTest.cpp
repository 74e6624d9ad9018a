/*
 * Tests relativeAge, which reads "Just now" for ages below five seconds and for future dates, and
 * otherwise the locale's phrase for the largest whole unit. It also tests relativeDate, and that
 * Qt's C locale gives English phrases even when ICU's default locale is its root data.
 */
#include "Core/RelativeAge.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace quorin {
namespace {

TEST(RelativeAge, JustNowThenTheLocalesPhraseInTheLargestWholeUnit)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime copied = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // Measures the age from the copy's date to a moment the given number of milliseconds later.
    const auto after = [&](qint64 milliseconds) { return relativeAge(copied, copied.addMSecs(milliseconds), english); };
    EXPECT_EQ(after(4'900), u"Just now"_qs);
    EXPECT_EQ(after(5'000), u"5 seconds ago"_qs);
    // 90 seconds is one whole minute; the leftover half minute is dropped.
    EXPECT_EQ(after(90'000), u"1 minute ago"_qs);
    EXPECT_EQ(after(3 * 3'600'000), u"3 hours ago"_qs);
    // Whole units only: 8 days is one week, 40 days one month, 400 days one year.
    EXPECT_EQ(after(8 * 86'400'000LL), u"1 week ago"_qs);
    EXPECT_EQ(after(40 * 86'400'000LL), u"1 month ago"_qs);
    EXPECT_EQ(after(400 * 86'400'000LL), u"1 year ago"_qs);
    EXPECT_EQ(after(-3'600'000), u"Just now"_qs) << "a copy dated in the future";
}

TEST(RelativeAge, TheCLocaleReadsAsEnglishWhateverICUsDefault)
{
    // A session without a language setting: Qt's C locale, and ICU's default
    // at its root data, which has no plural forms.
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // The ICU default applies to the whole process, so the previous one is restored at the end for
    // the tests that follow.
    icu::Locale::setDefault(icu::Locale::getRoot(), status);
    ASSERT_TRUE(U_SUCCESS(status));
    const QDateTime copied = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    EXPECT_EQ(relativeAge(copied, copied.addDays(400), QLocale::c()), u"1 year ago"_qs);
    EXPECT_EQ(relativeAge(copied, copied.addSecs(2 * 3'600), QLocale::c()), u"2 hours ago"_qs);
    EXPECT_EQ(relativeDate(copied, copied.addDays(3), QLocale::c()), u"3 days ago"_qs);
    icu::Locale::setDefault(previous, status);
}

} // namespace
} // namespace quorin
