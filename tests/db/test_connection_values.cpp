// Values of statements converted into field values under the Russian regional settings.

#include "db/vtab/value_text.h"
#include "system/error.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

using db::StatementValue;

// The length counts every character, sign and separator included, so N(10,2) leaves seven digits
// before the comma. The name matters only where a message has to contain it.
dbase::Field field(char type, int length, int decimals = 0, const char* name = "F")
{
    dbase::Field f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

class FieldValues : public testing::Test
{
protected:
    // The default locale belongs to the whole process, so it is set before each test and goes back
    // to C afterwards.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// An invalid QVariant in out stands for a blank field.
struct Accepted
{
    StatementValue in;
    dbase::Field field;
    QVariant out;
};

TEST_F(FieldValues, ConvertsTheRegionalTexts)
{
    // Several cases sit exactly on a limit. "-3" fills N(2) because the sign takes a place, and
    // "1234567,89" fills N(10,2): seven digits, the comma and two decimals. "12,0" goes into a
    // field without decimals since its fraction is zero, and 2147483647 is the largest 32-bit
    // signed value. The real 12.100000000000001 comes out as 12.1, whereas the text "40,555" is
    // refused in the next test.
    const Accepted cases[] = {
        {StatementValue::fromText(u"17"_s), field('N', 10), QVariant::fromValue<qlonglong>(17)},
        {StatementValue::fromText(u"-3"_s), field('N', 2), QVariant::fromValue<qlonglong>(-3)},
        {StatementValue::fromText(u"20080315"_s), field('N', 8), QVariant::fromValue<qlonglong>(20080315)},
        {StatementValue::fromText(u"12,0"_s), field('N', 4), QVariant::fromValue<qlonglong>(12)},
        {StatementValue::fromInteger(5), field('N', 1), QVariant::fromValue<qlonglong>(5)},
        {StatementValue::fromReal(7.0), field('I', 4), QVariant::fromValue<qlonglong>(7)},
        {StatementValue::fromText(u"2147483647"_s), field('I', 4), QVariant::fromValue<qlonglong>(2147483647)},
        {StatementValue::fromText(u"40,5"_s), field('N', 10, 2), QVariant(40.5)},
        {StatementValue::fromText(u"40.5"_s), field('N', 10, 2), QVariant(40.5)},
        {StatementValue::fromText(u"1234567,89"_s), field('N', 10, 2), QVariant(1234567.89)},
        {StatementValue::fromText(u"123456"_s), field('N', 10, 1), QVariant(123456.0)},
        {StatementValue::fromText(u"1,5e3"_s), field('F', 20, 4), QVariant(1500.0)},
        {StatementValue::fromReal(12.100000000000001), field('N', 10, 2), QVariant(12.1)},
        {StatementValue::fromText(u"0,1"_s), field('B', 8), QVariant(0.1)},
        {StatementValue::fromText(u"15.03.2008"_s), field('D', 8), QVariant(QDate(2008, 3, 15))},
        {StatementValue::fromText(u"2008-03-15"_s), field('D', 8), QVariant(QDate(2008, 3, 15))},
        {StatementValue::fromText(u"29.02.2008"_s), field('D', 8), QVariant(QDate(2008, 2, 29))},
        {StatementValue::fromText(u"True"_s), field('L', 1), QVariant(true)},
        {StatementValue::fromText(u"False"_s), field('L', 1), QVariant(false)},
        {StatementValue::fromText(u"t"_s), field('L', 1), QVariant(true)},
        {StatementValue::fromInteger(0), field('L', 1), QVariant(false)},
        {StatementValue::fromText(u"O'Hara"_s), field('C', 10), QVariant(QStringLiteral("O'Hara"))},
        {StatementValue::fromText(QString(100, u'я')), field('C', 100), QVariant(QString(100, u'я'))},
        {StatementValue::fromText(QString(300, u'x')), field('M', 10), QVariant(QString(300, u'x'))},
        {StatementValue::fromInteger(42), field('C', 10), QVariant(QStringLiteral("42"))},
        // NULL and blank texts leave the field blank, whatever its type.
        {StatementValue::null(), field('N', 10), QVariant()},
        {StatementValue::null(), field('D', 8), QVariant()},
        {StatementValue::fromText(u""_s), field('D', 8), QVariant()},
        {StatementValue::fromText(u"  "_s), field('N', 10, 2), QVariant()},
        {StatementValue::fromText(u""_s), field('C', 10), QVariant()},
    };
    for (const Accepted& c : cases) {
        const QVariant got = db::toFieldValue(c.in, c.field, QStringLiteral("t"));
        // A failed expectation does not end the loop, so the cases after it are still checked; the
        // type and text tell which one failed.
        EXPECT_EQ(got, c.out) << c.field.type << " " << c.in.text.toStdString() << " got "
                              << got.toString().toStdString();
        // Nullness is checked apart from equality: a blank field needs a null variant, not just
        // one that compares equal.
        EXPECT_EQ(got.isNull(), c.out.isNull());
    }
}

// reasonPart is a fragment of the Russian message that tells one kind of refusal from another, so
// a value turned down for the wrong reason fails too.
struct Refused
{
    StatementValue in;
    dbase::Field field;
    const char* reasonPart;
};

TEST_F(FieldValues, RefusesWhatDoesNotConvertOrFit)
{
    // "99999,99" takes eight characters against N(7,2), and 2147483648 is one above the 32-bit
    // signed limit. Digit grouping is refused with a space as well as with a point, and "12abc" is
    // not cut down to 12. The whole number 20080315 is no date for a D field, although a numeric
    // field takes the same digits.
    const Refused cases[] = {
        {StatementValue::fromText(QString(300, u'x')), field('C', 100, 0, "NAME"), "длиннее поля"},
        {StatementValue::fromText(u"abc"_s), field('N', 10, 0, "VALUE"), "не число"},
        {StatementValue::fromText(u"abc"_s), field('N', 10, 2, "VALUE"), "не число"},
        {StatementValue::fromText(u"12abc"_s), field('N', 10, 2, "VALUE"), "не число"},
        {StatementValue::fromText(u"1 234,5"_s), field('N', 10, 2, "VALUE"), "не число"},
        {StatementValue::fromText(u"1.234,5"_s), field('N', 10, 2, "VALUE"), "не число"},
        {StatementValue::fromText(u"40,5"_s), field('N', 10, 0, "RATE"), "целые"},
        {StatementValue::fromText(u"123456"_s), field('N', 5, 0, "RATE"), "не больше 5"},
        {StatementValue::fromText(u"99999,99"_s), field('N', 7, 2, "SUM1"), "не больше 7"},
        {StatementValue::fromText(u"40,555"_s), field('N', 10, 2, "SUM1"), "после запятой"},
        // Too large for the field is "too wide", even where its decimals could not be checked.
        {StatementValue::fromText(u"1e308"_s), field('N', 12, 2, "SUM1"), "не больше 12"},
        {StatementValue::fromReal(1e308), field('N', 12, 2, "SUM1"), "не больше 12"},
        {StatementValue::fromReal(-1e300), field('N', 12, 2, "SUM1"), "не больше 12"},
        {StatementValue::fromText(u"123456789012,555"_s), field('N', 12, 2, "SUM1"), "не больше 12"},
        {StatementValue::fromText(u"2147483648"_s), field('I', 4, 0, "ID"), "пределы"},
        {StatementValue::fromText(u"nan"_s), field('N', 10, 2, "SUM1"), "не число"},
        {StatementValue::fromText(u"31.02.2008"_s), field('D', 8, 0, "DATE2"), "не дата"},
        {StatementValue::fromText(u"15/03/2008"_s), field('D', 8, 0, "DATE2"), "не дата"},
        {StatementValue::fromInteger(20080315), field('D', 8, 0, "DATE2"), "не дата"},
        {StatementValue::fromText(u"maybe"_s), field('L', 1, 0, "ISONE"), "логическое"},
        {StatementValue::fromInteger(2), field('L', 1, 0, "ISONE"), "логическое"},
    };
    for (const Refused& c : cases) {
        try {
            const QVariant got = db::toFieldValue(c.in, c.field, QStringLiteral("pay"));
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the whole test.
            ADD_FAILURE() << "accepted " << c.in.text.toStdString() << " as " << got.toString().toStdString();
        } catch (const rulmo::ConversionError& e) {
            const QString message = e.message();
            EXPECT_TRUE(message.contains(QStringLiteral("pay"))) << message.toStdString();
            EXPECT_TRUE(message.contains(c.field.name)) << message.toStdString();
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.reasonPart))) << message.toStdString();
            // Only short texts are looked for in full, which leaves out the value of 300
            // characters.
            if (c.in.type == StatementValue::Type::Text && c.in.text.size() < 20) {
                EXPECT_TRUE(message.contains(c.in.text)) << message.toStdString();
            }
        }
    }
}

TEST_F(FieldValues, IntegerFields)
{
    EXPECT_TRUE(db::isIntegerField(field('N', 10)));
    EXPECT_TRUE(db::isIntegerField(field('I', 4)));
    EXPECT_TRUE(db::isIntegerField(field('+', 4)));
    EXPECT_FALSE(db::isIntegerField(field('N', 10, 2)));
    // Without decimals, N counts as integer at width 10 but not at 20: the largest signed 64-bit
    // value has 19 digits.
    EXPECT_FALSE(db::isIntegerField(field('N', 20)));
    // Type F does not count as integer even when it has no decimals.
    EXPECT_FALSE(db::isIntegerField(field('F', 10)));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The result has to be returned: it is non-zero when a test failed, and the exit code is how
    // the caller learns of it.
    return RUN_ALL_TESTS();
}
