// Regional settings under Russian and other locales: separators, the short date pattern, and
// dates written and read back with it.

#include "system/regional.h"

#include <QLocale>

#include <gtest/gtest.h>

#include "tests/support/print_qt.h"

using namespace Qt::StringLiterals;

using namespace rulmo::sys;

namespace {

// The functions under test take no locale argument, so a test picks its regional settings by
// changing the default locale of the whole process.
class RegionalTest : public ::testing::Test
{
protected:
    // Runs after a failed test too, so the next one starts from the C locale and not from what the
    // last one set.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Day-first settings: writing pads day and month with zeros, while reading is looser about padding
// and outer blanks but strict about everything else.
TEST_F(RegionalTest, RussianSettings)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(decimalSeparator(), u',');
    EXPECT_EQ(dateSeparator(), u'.');
    EXPECT_EQ(shortDateFormat(), u"dd.MM.yyyy"_s);
    EXPECT_EQ(formatShortDate(QDate(2008, 3, 5)), u"05.03.2008"_s);
    EXPECT_EQ(formatShortDate(QDate()), u""_s);

    struct Case
    {
        const char* text;
        QDate expected;
    };
    // The first four are read: missing zeros and outer blanks do no harm, and 2008 is a leap year.
    // The rest give an invalid date: days or months that do not exist, another separator or field
    // order, a year that is not four plain digits, text after the date, a missing part, no date at
    // all.
    const Case cases[] = {
        {"05.03.2008", QDate(2008, 3, 5)},
        {"5.3.2008", QDate(2008, 3, 5)},
        {" 31.12.1999 ", QDate(1999, 12, 31)},
        {"29.02.2008", QDate(2008, 2, 29)},
        {"29.02.2007", QDate()},
        {"32.01.2008", QDate()},
        {"15.13.2008", QDate()},
        {"2008-03-05", QDate()},
        {"3/5/2008", QDate()},
        {"05.03.08", QDate()},
        {"05.03.-2008", QDate()},
        {"05.03.2008x", QDate()},
        {"05.03", QDate()},
        {"", QDate()},
        {"сегодня", QDate()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseShortDate(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(RegionalTest, EnglishSettings)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(decimalSeparator(), u'.');
    EXPECT_EQ(dateSeparator(), u'/');
    // The two-digit year of the locale's pattern is widened, so that no date changes its century.
    EXPECT_EQ(shortDateFormat(), u"M/d/yyyy"_s);
    EXPECT_EQ(formatShortDate(QDate(2008, 3, 5)), u"3/5/2008"_s);
    // The month comes first here, so 03/05 is 5 March; the British settings below read 05/03 as
    // the same day.
    EXPECT_EQ(parseShortDate(u"03/05/2008"_s), QDate(2008, 3, 5));
    EXPECT_EQ(parseShortDate(u"3/5/2008"_s), QDate(2008, 3, 5));
    EXPECT_EQ(parseShortDate(u"05.03.2008"_s), QDate()) << "a Russian date does not read as English";

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(shortDateFormat(), u"dd/MM/yyyy"_s);
    EXPECT_EQ(parseShortDate(u"05/03/2008"_s), QDate(2008, 3, 5));
}

// A date must survive being written and read under one locale, whatever order of fields and
// separator its pattern has.
TEST_F(RegionalTest, EveryLocaleReadsBackWhatItWrites)
{
    const QLocale locales[] = {
        QLocale(QLocale::Russian, QLocale::Russia),
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::Bulgarian, QLocale::Bulgaria),
        QLocale(QLocale::Korean, QLocale::SouthKorea),
        QLocale(QLocale::Hungarian, QLocale::Hungary),
        QLocale(QLocale::Chinese, QLocale::China),
        QLocale(QLocale::Slovak, QLocale::Slovakia),
    };
    // With two-digit years the dates of 1899 and 1999 would both be written with 99, and one of
    // them could not be read back.
    const QDate dates[] = {QDate(1899, 12, 30), QDate(1999, 12, 31), QDate(2008, 3, 5), QDate(2030, 11, 28)};
    for (const QLocale& locale : locales) {
        QLocale::setDefault(locale);
        // "yyyy" contains "yy", so the pattern fails only when it has the short form without the
        // long one.
        EXPECT_FALSE(shortDateFormat().contains(u"yy"_s) && !shortDateFormat().contains(u"yyyy"_s))
            << locale.name().toStdString();
        const QChar separator = dateSeparator();
        // Some patterns put a blank after the mark; the separator must be the mark itself, not the
        // blank or a neighbouring letter.
        EXPECT_FALSE(separator.isLetterOrNumber() || separator.isSpace()) << locale.name().toStdString();
        for (const QDate& date : dates) {
            const QString text = formatShortDate(date);
            EXPECT_TRUE(text.contains(separator)) << text.toStdString();
            EXPECT_EQ(parseShortDate(text), date) << locale.name().toStdString() << " " << text.toStdString();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
