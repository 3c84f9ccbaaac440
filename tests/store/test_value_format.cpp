// Values as text for each place they are written: the grid and its editors, record statements, a
// screen's CSV file, and the insight pages' figures on the page and in files.

#include "store/value_format.h"

#include "store/dataset_helpers.h"

#include "store_base.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

using ValueFormat = storetest::RussianSettingsTest;

// One value in every purpose's text; a statement writes what the editor shows.
TEST_F(ValueFormat, EachPurposeWritesAValueItsOwnWay)
{
    // The edit column serves both EditText and StatementText, so a row where the two texts should
    // differ cannot be written here. The expected texts are UTF-8, since the logical rows hold
    // Cyrillic words.
    struct Case
    {
        QVariant value;
        db::ValueKind kind;
        const char* edit;
        const char* exported;
        const char* printed;
        const char* figure;
    };
    using K = db::ValueKind;
    // Used bare and with the time 10:30, to show that a date field drops the time of day from
    // every text.
    const QDate day(2008, 3, 15);
    const Case cases[] = {
        {QVariant(), K::Integer, "", "", "", ""},
        {QVariant(), K::Number, "", "", "", ""},
        {QVariant(), K::Date, "", "", "", ""},
        {QVariant(), K::Logical, "", "", "", ""},
        {QVariant(qlonglong(-17)), K::Integer, "-17", "-17", "-17", "-17"},
        {QVariant(qlonglong(std::numeric_limits<std::int64_t>::max())), K::Integer, "9223372036854775807",
            "9223372036854775807", "9223372036854775807", "9223372036854775807"},
        {QVariant(qlonglong(std::numeric_limits<std::int64_t>::min())), K::Integer, "-9223372036854775808",
            "-9223372036854775808", "-9223372036854775808", "-9223372036854775808"},
        // A double in an integer field is not rounded away.
        {QVariant(5.5), K::Integer, "5,5", "5,5", "5,50", "5,50"},
        {QVariant(u"12"_s), K::Integer, "12", "12", "12", "12"},
        {QVariant(u"12,5"_s), K::Number, "12,5", "12,5", "12,5", "12,5"},
        {QVariant(-2.25), K::Number, "-2,25", "-2,25", "-2,25", "-2,25"},
        {QVariant(-0.0), K::Number, "0", "0", "0,00", "0,00"},
        {QVariant(1.0 / 3), K::Number, "0,333333333333333", "0,3333333333333333", "0,33", "0,33"},
        {QVariant(0.1 + 0.2), K::Number, "0,3", "0,30000000000000004", "0,30", "0,30"},
        {QVariant(1234567.891), K::Number, "1234567,891", "1234567,891", "1 234 567,89", "1234567,89"},
        // The money pattern has five groups: the digits beyond them stand in the first.
        {QVariant(1e20), K::Number, "1e+20", "100000000000000000000", "100000000 000 000 000 000,00",
            "100000000000000000000,00"},
        {QVariant(day), K::Date, "15.03.2008", "15.03.2008", "15.03.2008", "15.03.2008"},
        {QVariant(QDateTime(day, QTime(10, 30))), K::Date, "15.03.2008", "15.03.2008", "15.03.2008",
            "15.03.2008"},
        {QVariant(QDate()), K::Date, "", "", "", ""},
        {QVariant(true), K::Logical, "True", "Да", "Да", "Да"},
        {QVariant(false), K::Logical, "False", "Нет", "Нет", "Нет"},
        {QVariant(u"O'Hara"_s), K::Text, "O'Hara", "O'Hara", "O'Hara", "O'Hara"},
    };
    for (const Case& c : cases) {
        // The value's own toString goes into the trace, so a null row shows as " as " with nothing
        // on either side.
        SCOPED_TRACE(c.value.toString().toStdString() + " as " + c.edit);
        // The editor's text stops at 15 significant digits: 1.0 / 3 shows fifteen threes, and 0.1
        // + 0.2 comes back to "0,3".
        EXPECT_EQ(store::EditText(c.value, c.kind), QString::fromUtf8(c.edit));
        EXPECT_EQ(store::StatementText(c.value, c.kind), QString::fromUtf8(c.edit));
        // An export keeps the digits needed to read the same double back, so 0.1 + 0.2 stays
        // "0,30000000000000004" and 1e20 is written out in full.
        EXPECT_EQ(store::ExportText(c.value, c.kind), QString::fromUtf8(c.exported));
        EXPECT_EQ(store::PrintText(c.value, c.kind), QString::fromUtf8(c.printed));
        // A figure rounds to two decimals as print does but leaves out the grouping: 1234567.891
        // is "1 234 567,89" in print and "1234567,89" here.
        EXPECT_EQ(store::FigureText(c.value, c.kind), QString::fromUtf8(c.figure));
    }
    // The statement's literal around the text: NULL for a blank value and an invalid date.
    EXPECT_EQ(store::FieldToSqlValue(QVariant(QDate()), K::Date), u"NULL"_s);
    // The double keeps its fraction in an integer field, and the literal is quoted with the
    // regional comma inside.
    EXPECT_EQ(store::FieldToSqlValue(QVariant(5.5), K::Integer), u"'5,5'"_s);
}

TEST_F(ValueFormat, GridTextsWriteANumberWithItsFieldsPattern)
{
    // Same name and kind as the plain field below, so that the display format alone accounts for
    // the different texts.
    db::FieldInfo patterned {u"cost"_s, db::ValueKind::Number, {}};
    patterned.display.displayFormat = QString::fromLatin1(store::kMoneyFormat);
    const db::FieldInfo plain {u"cost"_s, db::ValueKind::Number, {}};
    const db::FieldInfo day {u"date1"_s, db::ValueKind::Date, {}};
    // The pattern's width is kept as leading spaces, unlike the printed text of the same number,
    // which is not padded.
    EXPECT_EQ(store::GridText(QVariant(1234.5), patterned), u"   1 234,50"_s);
    // A null value gives an empty cell, not a padded blank or a zero.
    EXPECT_EQ(store::GridText(QVariant(), patterned), QString());
    EXPECT_EQ(store::GridText(QVariant(1234.5), plain), u"1234,5"_s);
    EXPECT_EQ(store::GridText(QVariant(QDate(2008, 3, 15)), day), u"15.03.2008"_s);
}

TEST_F(ValueFormat, NumbersFollowTheRegionalDecimalSeparator)
{
    // Replaces the process-wide default locale, which the formatting functions consult at each
    // call.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The point follows the locale, but no thousands commas appear.
    EXPECT_EQ(store::NumberText(1234567.891), u"1234567.891"_s);
    EXPECT_EQ(store::ExactNumberText(0.1 + 0.2), u"0.30000000000000004"_s);
    EXPECT_EQ(store::FigureText(QVariant(-2.25), db::ValueKind::Number), u"-2.25"_s);
    // The literal is 2^53 + 1, which a double cannot hold; it becomes 9007199254740992. That has
    // 16 digits, one more than the 15 written, so the text turns to exponent form and loses the
    // last digit.
    EXPECT_EQ(store::NumberText(-9007199254740993.0), u"-9.00719925474099e+15"_s);
}

} // namespace
