// The filter language over a small buffer of rows: the vehicle and period conditions the screens
// set, the rest of the language, and texts that must be refused with a message naming them.

#include "db/query/filter_expression.h"
#include "db/query/row_buffer.h"
#include "system/error.h"

#include <gtest/gtest.h>

#include <QDate>

#include <set>

using namespace Qt::StringLiterals;

namespace {

using db::FilterColumn;
using db::FilterExpression;
using db::RowBuffer;
using db::ValueKind;

// The position in this list is the column number in the buffer, so smallBuffer must push its
// values in the same order. Letter case is mixed because names are matched without regard to it.
std::vector<FilterColumn> columns()
{
    return {
        {u"ID"_s, ValueKind::Integer},
        {u"TRID"_s, ValueKind::Integer},
        {u"date1"_s, ValueKind::Integer},
        {u"Date2"_s, ValueKind::Date},
        {u"volume"_s, ValueKind::Number},
        {u"name"_s, ValueKind::Text},
        {u"isone"_s, ValueKind::Logical},
    };
}

// Fields that may be empty are QVariant, where an invalid value means empty; id and date1 are
// filled in every row.
struct Row
{
    qlonglong id;
    QVariant trid;
    qlonglong date1;
    QVariant date2;
    QVariant volume;
    QVariant name;
    QVariant isone;
};

// id 4 has every field but id and date1 empty.
std::unique_ptr<RowBuffer> smallBuffer()
{
    // The kinds come from columns(), so the buffer and the columns given to bind cannot disagree
    // on a type.
    std::vector<ValueKind> kinds;
    for (const FilterColumn& c : columns())
        kinds.push_back(c.kind);
    auto rows = std::make_unique<RowBuffer>(kinds);
    const std::vector<Row> data = {
        {1, 12, 20080101, QDate(2008, 1, 1), 40.5, QStringLiteral("Лукойл"), true},
        {2, 0, 20081231, QDate(2008, 12, 31), 10.0, QStringLiteral("O'Hara"), false},
        {3, 3, 20071231, QDate(2007, 12, 31), 0.5, QStringLiteral("shell"), QVariant()},
        {4, QVariant(), 20090101, QVariant(), QVariant(), QVariant(), QVariant()},
        {5, 12, 20080615, QDate(2008, 6, 15), 30.0, QStringLiteral("Shell"), true},
    };
    for (const Row& r : data) {
        rows->pushInteger(0, r.id);
        // An empty trid is pushed as null, not as 0, because 0 marks a row that belongs to every
        // vehicle.
        r.trid.isNull() ? rows->pushNull(1) : rows->pushInteger(1, r.trid.toLongLong());
        rows->pushInteger(2, r.date1);
        // For id 4 this passes an invalid date, and the text below is a null string. Both count as
        // empty: the row meets neither "date2 < 20080101" nor "name <> 'shell'".
        rows->pushDate(3, r.date2.toDate());
        r.volume.isNull() ? rows->pushNull(4) : rows->pushNumber(4, r.volume.toDouble());
        rows->pushText(5, r.name.toString());
        r.isone.isNull() ? rows->pushNull(6) : rows->pushLogical(6, r.isone.toBool());
        // Closes the row once all seven columns have a value.
        rows->endRow();
    }
    return rows;
}

// Takes a filter through its three steps in the order they need: parse the text, bind it to the
// columns, then test each row. A parse or bind error is thrown on to the caller.
std::set<qlonglong> idsPassing(const QString& text)
{
    // Built at the first call and shared by all cases, which only read it.
    static const std::unique_ptr<RowBuffer> rows = smallBuffer();
    FilterExpression filter = FilterExpression::parse(text);
    filter.bind(columns());
    std::set<qlonglong> ids;
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (filter.matches(*rows, row))
            ids.insert(rows->integer(row, 0));
    }
    return ids;
}

struct PassCase
{
    const char* text;
    std::set<qlonglong> ids;
};

class FilterPasses : public ::testing::TestWithParam<PassCase>
{
};

TEST_P(FilterPasses, SelectsTheRowsTheConditionHoldsFor)
{
    const PassCase& c = GetParam();
    EXPECT_EQ(idsPassing(QString::fromUtf8(c.text)), c.ids) << c.text;
}

// All five ids of smallBuffer; a row added there belongs here too.
const std::set<qlonglong> kAll = {1, 2, 3, 4, 5};

// The number 20080101 must end where "and" begins, without a blank between them. In the last case
// id 4 lies within the period but its empty trid fails the vehicle condition, and id 3 is too
// early, which leaves id 2. The cases are named by index because GoogleTest allows only letters,
// digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(ScreenConditions, FilterPasses,
    ::testing::Values(
        // The vehicle condition: vehicle 12 and the rows of every vehicle (0); an empty trid is not 0.
        PassCase {"(TRID = 12 or TRID=0 )", {1, 2, 5}}, PassCase {"(TRID = 3 or TRID=0 )", {2, 3}},
        PassCase {"(0=0)", kAll}, PassCase {"0=0", kAll}, PassCase {"", kAll}, PassCase {"   ", kAll},
        // The period condition, digits straight against "and", both ends included.
        PassCase {"(date1 >= 20080101and date1 <= 20081231)", {1, 2, 5}},
        PassCase {"(date1 >= 20080615and date1 <= 20080615)", {5}},
        PassCase {"(date1 >= 20090101and date1 <= 20080101)", {}},
        // Period and vehicle joined the way the fuel, run and purchase screens join them.
        PassCase {"(date1 >= 20080101and date1 <= 20081231) and (TRID = 12 or TRID=0 )", {1, 2, 5}},
        PassCase {"(date1 >= 20070101and date1 <= 20071231) and (TRID = 3 or TRID=0 )", {3}},
        PassCase {"(date1 >= 20080101and date1 <= 20081231) and (0=0)", {1, 2, 5}},
        PassCase {"(date1 >= 20080201and date1 <= 20091231) and (TRID = 3 or TRID=0 )", {2}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(Language, FilterPasses,
    ::testing::Values(
        // Every comparison; a comparison with an empty field is false, whichever way it is written.
        PassCase {"trid = 12", {1, 5}}, PassCase {"trid <> 12", {2, 3}}, PassCase {"trid < 3", {2}},
        PassCase {"trid > 3", {1, 5}}, PassCase {"trid <= 3", {2, 3}}, PassCase {"trid >= 3", {1, 3, 5}},
        PassCase {"12 = trid", {1, 5}}, PassCase {"3 > trid", {2}},
        // "not" turns a false comparison with an empty field into true.
        PassCase {"not trid = 12", {2, 3, 4}}, PassCase {"not (trid = 12)", {2, 3, 4}},
        PassCase {"NOT NOT id = 1", {1}},
        // Keywords in any letter case; "and" binds tighter than "or"; parentheses override.
        PassCase {"TRID = 0 OR trid = 3 AnD id = 3", {2, 3}}, PassCase {"(trid = 0 Or trid = 3) and id = 3", {3}},
        PassCase {"((((id = 1))))", {1}}, PassCase {"id=1or id=2", {1, 2}}, PassCase {"(id=1)or(id=2)", {1, 2}},
        // Field names in any letter case.
        PassCase {"Id = 2", {2}}, PassCase {"DATE1 = 20080615", {5}}, PassCase {"trid = id", {3}},
        PassCase {"trid < id", {2}},
        // Negative whole numbers.
        PassCase {"id > -1", kAll}, PassCase {"id = -1", {}},
        // Numbers with decimals against whole numbers.
        PassCase {"volume >= 30", {1, 5}}, PassCase {"volume < 1", {3}}, PassCase {"volume = 10", {2}},
        PassCase {"volume > id", {1, 2, 5}},
        // Quoted texts: doubled quotes, exact letter case, ordering by character.
        PassCase {"name = 'O''Hara'", {2}}, PassCase {"name = 'shell'", {3}}, PassCase {"name <> 'shell'", {1, 2, 5}},
        PassCase {"name = 'Лукойл'", {1}}, PassCase {"name < 'a'", {2, 5}}, PassCase {"'Shell' = name", {5}},
        PassCase {"'a' = 'a'", kAll}, PassCase {"'a' = 'b'", {}},
        // A logical field stands as a condition; compared with numbers it counts as 1 or 0.
        PassCase {"isone", {1, 5}}, PassCase {"not isone", {2, 3, 4}}, PassCase {"isone = 0", {2}},
        // Dates against date keys, and against dates written as text.
        PassCase {"date2 >= 20080615", {2, 5}}, PassCase {"date2 < 20080101", {3}},
        PassCase {"date2 = '31.12.2008'", {2}}, PassCase {"date2 = '2008-12-31'", {2}},
        PassCase {"date2 > '01.01.2008'", {2, 5}}, PassCase {"1 = 0", {}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// text is the filter to refuse, and the message must contain it whole, in double quotes.
struct ErrorCase
{
    const char* text;
    const char* where; // part of the message that says where or what
};

class FilterRefuses : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(FilterRefuses, WithAMessageNamingTheTextAndThePlace)
{
    const ErrorCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    // Both steps stand inside the try: a text can be well formed and still be refused when its
    // names and types are checked against the columns.
    try {
        FilterExpression filter = FilterExpression::parse(text);
        filter.bind(columns());
        // FAIL leaves the test function at once; it is reached only if neither step threw.
        FAIL() << "accepted: " << c.text;
    } catch (const rulmo::Error& e) {
        const QString message = e.message();
        EXPECT_TRUE(message.contains(QStringLiteral("\"%1\"").arg(text))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.where))) << message.toStdString();
    }
}

// Positions count from 1. In "TRID == 3" the second "=" is character 7, and in "name = 'abc"
// position 8 is the quote that was opened, not the end of the text. "id = - 3 - 1" gets as far as
// character 10: a minus sign may precede a number, even with a blank between, but there is no
// subtraction.
INSTANTIATE_TEST_SUITE_P(Malformed, FilterRefuses,
    ::testing::Values(ErrorCase {"(TRID = 12 or TRID=0 ", "\")\" expected at the end"},
        ErrorCase {"(date1 >= 20080101and date1 <= )", "not \")\" at position 32"}, ErrorCase {"TRID = ", "at the end"},
        ErrorCase {"TRID == 3", "position 7"}, ErrorCase {"TRID = 12 TRID = 0", "unexpected \"TRID\" at position 11"},
        ErrorCase {"and id = 1", "position 1"}, ErrorCase {"id = 1 and", "at the end"},
        ErrorCase {"id = 1 or or id = 2", "position 11"}, ErrorCase {"()", "position 2"},
        ErrorCase {"(0=0))", "unexpected \")\" at position 6"}, ErrorCase {"20080101and", "at the end"},
        ErrorCase {"name = 'abc", "not closed at position 8"},
        ErrorCase {"id # 3", "unexpected character \"#\" at position 4"}, ErrorCase {"id = - 3 - 1", "position 10"},
        ErrorCase {"id = -x", "position 7"}, ErrorCase {"id = 1.5", "position 7"},
        ErrorCase {"id = 99999999999999999999", "too large at position 6"}, ErrorCase {"id != 1", "position 4"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// These texts follow the grammar but make no sense for the columns. A whole number or an integer
// field is no condition by itself, unlike the logical field isone, and the result of a comparison
// cannot be compared again.
INSTANTIATE_TEST_SUITE_P(Meaningless, FilterRefuses,
    ::testing::Values(ErrorCase {"VEHICLE = 12", "unknown field \"VEHICLE\" at position 1"},
        ErrorCase {"(TRID = 12 or TRUD=0 )", "unknown field \"TRUD\" at position 15"},
        ErrorCase {"1", "a condition is expected at position 1"}, ErrorCase {"id", "a condition is expected"},
        ErrorCase {"id = 1 and trid", "a condition is expected at position 12"},
        ErrorCase {"name = 3", "cannot compare text field \"name\" with the number 3"},
        ErrorCase {"id = 'a'", "cannot compare"}, ErrorCase {"(id = 1) = 1", "cannot compare"},
        ErrorCase {"date2 = 'yesterday'", "'yesterday' is not a date"}, ErrorCase {"date2 = name", "cannot compare"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(FilterExpression, RefusesParenthesesNestedBeyondReasonWithoutExhaustingTheStack)
{
    // Both texts are correct apart from their depth. Running out of stack would end the whole test
    // program, which EXPECT_THROW could not catch, so the depth has to be refused with an ordinary
    // error. The chain of "not" needs the same limit without a single parenthesis.
    const QString deep = QString(100000, u'(') + QStringLiteral("0=0") + QString(100000, u')');
    EXPECT_THROW(FilterExpression::parse(deep), rulmo::Error);
    const QString nots = QString(QStringLiteral("not ")).repeated(100000) + QStringLiteral("0=0");
    EXPECT_THROW(FilterExpression::parse(nots), rulmo::Error);
}

TEST(FilterExpression, AConstantTextIsSettledWithoutLookingAtRows)
{
    // The empty text counts as a condition that is always true.
    for (const char* text : {"0=0", "(0=0)", "", "'a' <> 'b'"}) {
        FilterExpression filter = FilterExpression::parse(QString::fromUtf8(text));
        filter.bind(columns());
        EXPECT_EQ(filter.constantResult(), std::optional<bool>(true)) << text;
    }
    FilterExpression never = FilterExpression::parse(QStringLiteral("0=1"));
    never.bind(columns());
    // A settled false differs from no result: the optional has a value here, and the value is
    // false.
    EXPECT_EQ(never.constantResult(), std::optional<bool>(false));
    FilterExpression byField = FilterExpression::parse(QStringLiteral("(0=0) and trid = 1"));
    byField.bind(columns());
    // The constant half "(0=0)" does not settle the whole, which still depends on trid, so there
    // is no value.
    EXPECT_FALSE(byField.constantResult().has_value());
}

TEST(FilterExpression, BindsAgainToOtherColumns)
{
    FilterExpression filter = FilterExpression::parse(QStringLiteral("trid = 12"));
    filter.bind(columns());
    EXPECT_TRUE(filter.isBound());

    // The same text over a buffer whose trid is the first column.
    RowBuffer rows({ValueKind::Integer});
    // trid was column 1 in the first binding and is column 0 here, so a position kept from before
    // would look in the wrong place.
    rows.pushInteger(0, 12);
    rows.endRow();
    rows.pushInteger(0, 7);
    rows.endRow();
    filter.bind({{u"Trid"_s, ValueKind::Integer}});
    EXPECT_TRUE(filter.matches(rows, 0));
    EXPECT_FALSE(filter.matches(rows, 1));

    // A failed bind does not fall back on the earlier binding: the filter is unbound afterwards
    // and needs a successful bind before it can be used on rows again.
    EXPECT_THROW(filter.bind({{u"id"_s, ValueKind::Integer}}), rulmo::Error);
    EXPECT_FALSE(filter.isBound());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Returned as the exit code, which is non-zero if any case failed.
    return RUN_ALL_TESTS();
}
