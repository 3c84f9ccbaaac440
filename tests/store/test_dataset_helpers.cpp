// Date keys, number patterns, SQL value texts, the statement builder, row location and the
// column settings of a dataset.

#include "store/dataset_helpers.h"

#include "db/connection/connection.h"
#include "db/query/query.h"
#include "store/screen_queries.h"
#include "system/error.h"

#include "store_base.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using storetest::BaseFolder;

using DatasetHelpers = storetest::RussianSettingsTest;

// Checks how dates, numbers and field values become text, and how a dataset's current record
// becomes an SQL statement that is then run. The first group of tests needs no tables, only the
// Russian regional settings that the fixture sets before each test, since the decimal comma and
// the day order depend on them. DatasetOverTables adds a temporary base and a connection for the
// tests that build statements, find rows, reopen a dataset or set up its columns. Statement
// building relies on the value texts, so a change in those shows up in the expected lines as well.
TEST_F(DatasetHelpers, DateKeysBothWays)
{
    struct Case
    {
        QDate date;
        int key;
        const char* keyText;
        const char* displayText;
    };
    const Case cases[] = {
        {QDate(2008, 3, 15), 20080315, "20080315", "15.03.2008"},
        {QDate(2009, 1, 5), 20090105, "20090105", "05.01.2009"},
        {QDate(1899, 12, 30), 18991230, "18991230", "30.12.1899"},
        {QDate(2024, 2, 29), 20240229, "20240229", "29.02.2024"},
        {QDate(2000, 12, 31), 20001231, "20001231", "31.12.2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyText);
        EXPECT_EQ(store::DateToKey(c.date), c.key);
        EXPECT_EQ(store::DateToKeyText(c.date), QLatin1String(c.keyText));
        EXPECT_EQ(store::KeyToDate(c.key), c.date);
        EXPECT_EQ(store::KeyToDateText(c.key), QLatin1String(c.displayText));
    }
}

TEST_F(DatasetHelpers, EmptyDateCountsAsTheZeroDate)
{
    // The key is that of 30.12.1899, not 0. It can be turned back into a date, whereas KeyToDate
    // refuses 0.
    EXPECT_EQ(store::DateToKey(QDate()), 18991230);
    EXPECT_EQ(store::DateToKeyText(QDate()), QStringLiteral("18991230"));
}

TEST_F(DatasetHelpers, KeyDigitsAreReadByPosition)
{
    // Seven digits leave a one-digit day: 2008031 is the first of March.
    EXPECT_EQ(store::KeyToDate(2008031), QDate(2008, 3, 1));
}

TEST_F(DatasetHelpers, KeysThatAreNoDateAreConversionErrors)
{
    // Each key fails in its own way: 0 and 7 are too short, 200803 has no digits left for a day,
    // 20081315 has month 13, 20080231 a 31st of February, 20080000 neither month nor day, 20080132
    // a day 32, and the last is negative. None may be rolled over into a neighbouring date.
    for (int key : {0, 7, 200803, 20081315, 20080231, 20080000, 20080132, -20080315}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(store::KeyToDate(key), rulmo::ConversionError);
        EXPECT_THROW(store::KeyToDateText(key), rulmo::ConversionError);
    }
}

TEST_F(DatasetHelpers, NumberPatternsKeepTheirLeadingBlanks)
{
    struct Case
    {
        double value;
        const char* money;
        const char* count;
    };
    // The blanks between groups of three digits are written even where no digits reach them, so
    // these texts hold four blanks in all: four before 7, three before 1 234 and two before 1 234
    // 567. Rounding comes before grouping, so 999.999 becomes 1 000,00 with three leading blanks.
    // The count pattern writes no digit at all for a value that rounds to zero, while the money
    // pattern still writes 0,00.
    const Case cases[] = {
        {0, "    0,00", "    "},
        {7, "    7,00", "    7"},
        {1234.5, "   1 234,50", "   1 235"},
        {12345, "   12 345,00", "   12 345"},
        {150000, "   150 000,00", "   150 000"},
        {1234567, "  1 234 567,00", "  1 234 567"},
        {1234567.891, "  1 234 567,89", "  1 234 568"},
        {0.4, "    0,40", "    "},
        {0.005, "    0,01", "    "},
        {999.999, "   1 000,00", "   1 000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(store::FormatMoney(c.value), QString::fromUtf8(c.money));
        EXPECT_EQ(store::FormatNumberPattern(c.value, QLatin1String(store::kMoneyFormat)), QString::fromUtf8(c.money));
        EXPECT_EQ(store::FormatNumberPattern(c.value, QLatin1String(store::kCountFormat)), QString::fromUtf8(c.count));
    }
}

TEST_F(DatasetHelpers, NumberPatternsOutsideTheUsualRange)
{
    // The sign stands before the first digit; digits beyond the pattern's marks are not lost.
    EXPECT_EQ(store::FormatMoney(-1234.5), QStringLiteral("   -1 234,50"));
    // A negative amount that rounds to zero loses its sign as well, so no "-0,00" appears.
    EXPECT_EQ(store::FormatMoney(-0.001), QStringLiteral("    0,00"));
    EXPECT_EQ(store::FormatNumberPattern(-7, QLatin1String(store::kCountFormat)), QStringLiteral("    -7"));
    // Sixteen digits exceed the pattern's five groups. The surplus digit joins the first group
    // without a separator, giving 1234 at the front and no leading blanks.
    EXPECT_EQ(store::FormatNumberPattern(1234567890123456.0, QLatin1String(store::kCountFormat)),
        QStringLiteral("1234 567 890 123 456"));
}

TEST_F(DatasetHelpers, NumberPatternsUseTheRegionalSeparator)
{
    // Replaces the Russian locale set by the fixture; TearDown puts back the C locale. Only the
    // decimal mark follows the locale, and the groups are still parted by blanks. The SQL text
    // follows it too, so 40.5 is written with a point here and with a comma elsewhere in these
    // tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(store::FormatMoney(1234.5), QStringLiteral("   1 234.50"));
    EXPECT_EQ(store::FieldToSqlValue(QVariant(40.5), db::ValueKind::Number), QStringLiteral("'40.5'"));
}

TEST_F(DatasetHelpers, SqlValueTexts)
{
    struct Case
    {
        QVariant value;
        db::ValueKind kind;
        const char* sql;
    };
    // A missing value becomes NULL without quotes, whatever its kind, and so does an invalid
    // QDate. Everything else is quoted, numbers included, and 0 stays '0' rather than turning into
    // NULL. Floating noise is dropped: 0.1 + 0.2 is written as 0,3. A quote inside a text is
    // doubled, so a text of two quotes gives four between the outer two, and a text that looks
    // like SQL stays one literal.
    const Case cases[] = {
        {QVariant(), db::ValueKind::Integer, "NULL"},
        {QVariant(), db::ValueKind::Text, "NULL"},
        {QVariant(), db::ValueKind::Date, "NULL"},
        {QVariant(), db::ValueKind::Logical, "NULL"},
        {QVariant(qlonglong(0)), db::ValueKind::Integer, "'0'"},
        {QVariant(0.0), db::ValueKind::Number, "'0'"},
        {QVariant(qlonglong(-17)), db::ValueKind::Integer, "'-17'"},
        {QVariant(qlonglong(20080315)), db::ValueKind::Integer, "'20080315'"},
        {QVariant(40.5), db::ValueKind::Number, "'40,5'"},
        {QVariant(123456.0), db::ValueKind::Number, "'123456'"},
        {QVariant(1234567.891), db::ValueKind::Number, "'1234567,891'"},
        {QVariant(0.1 + 0.2), db::ValueKind::Number, "'0,3'"},
        {QVariant(-2.25), db::ValueKind::Number, "'-2,25'"},
        {QVariant(QStringLiteral("O'Hara")), db::ValueKind::Text, "'O''Hara'"},
        {QVariant(QStringLiteral("''")), db::ValueKind::Text, "''''''"},
        {QVariant(QStringLiteral("x'); delete * from pay; --")), db::ValueKind::Text, "'x''); delete * from pay; --'"},
        {QVariant(QStringLiteral("Заправка")), db::ValueKind::Text, "'Заправка'"},
        {QVariant(QString()), db::ValueKind::Text, "''"},
        {QVariant(QDate(2008, 3, 15)), db::ValueKind::Date, "'15.03.2008'"},
        {QVariant(QDate()), db::ValueKind::Date, "NULL"},
        {QVariant(true), db::ValueKind::Logical, "'True'"},
        {QVariant(false), db::ValueKind::Logical, "'False'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(store::FieldToSqlValue(c.value, c.kind), QString::fromUtf8(c.sql));
    }
}

// Queries over the temporary base.
class DatasetOverTables : public DatasetHelpers
{
protected:
    void SetUp() override
    {
        // The base class sets the regional settings; without this call the decimal commas and
        // dates expected below would not come out.
        DatasetHelpers::SetUp();
        connection.openFolder(base.folder());
    }

    // Declared before the connection so that it is destroyed after it: the connection goes first,
    // then the folder it was opened on.
    BaseFolder base;
    db::Connection connection;
};

TEST_F(DatasetOverTables, InsertOfARunReadingHasThirteenLines)
{
    base.append(QStringLiteral("run"), {17, 1, QDate(2008, 3, 15), 20080315, 123456});
    db::Query qryRun(connection, QStringLiteral("qryRun"));
    qryRun.sql() = store::RunQueryText();
    qryRun.open();
    ASSERT_EQ(qryRun.recordCount(), 1);

    // Five fields give a heading, five names, a closing bracket, the select line and five values,
    // so n fields make 2n + 3 lines. Names and values follow the same field order, and the last of
    // each list has no comma.
    const QStringList expected {
        u"insert into run ("_s,
        u"[id],"_s,
        u"[trid],"_s,
        u"[date1],"_s,
        u"[date2],"_s,
        u"[value]"_s,
        u")"_s,
        u"select "_s,
        u"'17',"_s,
        u"'1',"_s,
        u"'20080315',"_s,
        u"'15.03.2008',"_s,
        u"'123456'"_s,
    };
    EXPECT_EQ(
        store::RecordStatementLines(qryRun, QStringLiteral("run"), store::StatementKind::Insert, QStringLiteral("id")),
        expected);
}

TEST_F(DatasetOverTables, UpdateAndDeleteLines)
{
    base.append(QStringLiteral("trans"), {5, QStringLiteral("Нива")});
    db::Query onlyId(connection);
    onlyId.sql() << QStringLiteral("select id from trans where id = 5");
    onlyId.open();
    ASSERT_EQ(onlyId.recordCount(), 1);
    // Only text is built here, so the table name "t" need not exist. The key field is set along
    // with the others, and its value stands unquoted in the where line.
    EXPECT_EQ(
        store::RecordStatementLines(onlyId, QStringLiteral("t"), store::StatementKind::Update, QStringLiteral("id")),
        (QStringList {u"update t set"_s, u"[id] = '5'"_s, u"where id = 5"_s}));

    db::Query both(connection);
    // A field whose name starts with an underscore is left out of the statement. It is the last
    // one here, so the comma must be dropped after [name], the last field actually written.
    both.sql() << QStringLiteral("select id, name, name as _shown from trans where id = 5");
    both.open();
    EXPECT_EQ(
        store::RecordStatementLines(both, QStringLiteral("trans"), store::StatementKind::Update, QStringLiteral("id")),
        (QStringList {u"update trans set"_s, u"[id] = '5',"_s, u"[name] = 'Нива'"_s, u"where id = 5"_s}));
    EXPECT_EQ(
        store::RecordStatementLines(both, QStringLiteral("trans"), store::StatementKind::Delete, QStringLiteral("id")),
        (QStringList {u"delete from trans"_s, u"where id = 5"_s}));
}

TEST_F(DatasetOverTables, FieldNamesAreWrittenAsTheQueryReportsThem)
{
    base.append(QStringLiteral("fuel"), {3, 1, 0, QDate(2008, 3, 15), 20080315, 40.5, 1234.5, 4});
    db::Query qryFuel(connection, QStringLiteral("qryFuel"));
    qryFuel.sql() = store::FuelQueryText();
    qryFuel.open();
    ASSERT_EQ(qryFuel.recordCount(), 1);
    const QStringList lines = store::RecordStatementLines(
        qryFuel, QStringLiteral("fuel"), store::StatementKind::Insert, QStringLiteral("id"));
    // Eight stored fields give ten lines up to the bracket and nine after it. The query also has a
    // _place field, which appears in neither list. The capitals come from the query's own field
    // names; the run query reports its names in small letters.
    EXPECT_EQ(lines.mid(0, 10),
        (QStringList {u"insert into fuel ("_s, u"[ID],"_s, u"[TRID],"_s, u"[PID],"_s, u"[DATE2],"_s, u"[DATE1],"_s,
            u"[VOLUME],"_s, u"[SUM1],"_s, u"[RATE]"_s, u")"_s}));
    EXPECT_EQ(lines.mid(10),
        (QStringList {u"select "_s, u"'3',"_s, u"'1',"_s, u"'0',"_s, u"'15.03.2008',"_s, u"'20080315',"_s, u"'40,5',"_s,
            u"'1234,5',"_s, u"'4'"_s}));
}

TEST_F(DatasetOverTables, ExecRecordStatementRunsTheLinesAndClearsTheFlag)
{
    base.append(QStringLiteral("run"), {17, 1, QDate(2008, 3, 15), 20080315, 123456});
    db::Query qryRun(connection, QStringLiteral("qryRun"));
    qryRun.sql() = store::RunQueryText();
    qryRun.open();
    db::Query qryTemp(connection, QStringLiteral("qryTemp"));
    qryTemp.sql() = store::TempQueryText();

    // The new value is set in the record being edited, and the test never posts it. The statement
    // takes it from there, and the table file is read afterwards to show that it arrived.
    qryRun.edit();
    qryRun.setValue(u"value", QVariant(123999.5));
    qryRun.setTag(1);
    store::ExecRecordStatement(
        qryRun, qryTemp, QStringLiteral("run"), store::StatementKind::Update, QStringLiteral("id"));
    EXPECT_EQ(qryRun.tag(), 0);
    // The lines replace the text that qryTemp had before, so whatever statement it held is gone
    // after the call.
    EXPECT_EQ(qryTemp.sql().first(), QStringLiteral("update run set"));
    EXPECT_EQ(base.column(QStringLiteral("run"), QStringLiteral("value")), (QVariantList {123999.5}));

    // The update cleared the flag, so it is raised again to show that a delete clears it too.
    qryRun.setTag(1);
    store::ExecRecordStatement(
        qryRun, qryTemp, QStringLiteral("run"), store::StatementKind::Delete, QStringLiteral("id"));
    EXPECT_EQ(qryRun.tag(), 0);
    EXPECT_TRUE(base.liveRows(QStringLiteral("run")).empty());
}

TEST_F(DatasetOverTables, AFailedStatementKeepsTheFlag)
{
    base.append(QStringLiteral("trans"), {5, QStringLiteral("Нива")});
    db::Query both(connection);
    both.sql() << QStringLiteral("select id, name from trans where id = 5");
    both.open();
    db::Query qryTemp(connection, QStringLiteral("qryTemp"));
    both.setTag(1);
    // The flag is cleared only once the statement has run. When the table is missing the exception
    // leaves first, and the record still counts as changed.
    EXPECT_THROW(store::ExecRecordStatement(both, qryTemp, QStringLiteral("no_such_table"),
                     store::StatementKind::Insert, QStringLiteral("id")),
        rulmo::Error);
    EXPECT_EQ(both.tag(), 1);
}

TEST_F(DatasetOverTables, LocateByValue)
{
    base.append(QStringLiteral("trans"), {5, QStringLiteral("Нива")});
    base.append(QStringLiteral("trans"), {9, QStringLiteral("нива")});
    db::Query trans(connection);
    trans.sql() << QStringLiteral("select id, name from trans order by id");
    trans.open();
    // The reserved row 0 and the two added ones, ordered by id: row 0 is id 0, row 1 is id 5 and
    // row 2 is id 9. The names of rows 1 and 2 differ only in the capital letter.
    ASSERT_EQ(trans.recordCount(), 3);

    EXPECT_TRUE(store::LocateByValue(trans, QStringLiteral("id"), 0));
    EXPECT_EQ(trans.currentRow(), 0);
    EXPECT_TRUE(store::LocateByValue(trans, QStringLiteral("name"), QStringLiteral("нива")));
    EXPECT_EQ(trans.currentRow(), 2);
    // Field names match in either case, but text values must match exactly: "Нива" finds row 1 and
    // "нива" row 2. Numbers are compared by value, so 9.0 and a qlonglong 5 find integer ids.
    EXPECT_TRUE(store::LocateByValue(trans, QStringLiteral("NAME"), QStringLiteral("Нива")));
    EXPECT_EQ(trans.currentRow(), 1);
    EXPECT_TRUE(store::LocateByValue(trans, QStringLiteral("id"), 9.0));
    EXPECT_EQ(trans.currentRow(), 2);
    EXPECT_TRUE(store::LocateByValue(trans, QStringLiteral("id"), qlonglong(5)));
    EXPECT_EQ(trans.currentRow(), 1);

    // A failed search does not stay where it was: the dataset stood on row 1 and is now on row 0.
    // Callers must check the result before they use the current record.
    EXPECT_FALSE(store::LocateByValue(trans, QStringLiteral("name"), QStringLiteral("НИВА")));
    EXPECT_EQ(trans.currentRow(), 0);
    EXPECT_FALSE(store::LocateByValue(trans, QStringLiteral("id"), 7));
    EXPECT_EQ(trans.currentRow(), 0);
    // An unknown field is an error, unlike a value that is not found, which only returns false.
    EXPECT_THROW(store::LocateByValue(trans, QStringLiteral("nope"), 1), rulmo::Error);

    db::Query empty(connection);
    empty.sql() << QStringLiteral("select id from trans where id < 0");
    empty.open();
    EXPECT_FALSE(store::LocateByValue(empty, QStringLiteral("id"), 0));
}

TEST_F(DatasetOverTables, ReopenKeepPosition)
{
    db::Query trans(connection);
    // The condition leaves out the reserved row, so the dataset starts out empty.
    trans.sql() << QStringLiteral("select id, name from trans where id > 0 order by id");

    // A closed dataset is only opened; an open empty one is not read again.
    EXPECT_FALSE(store::ReopenKeepPosition(trans, QStringLiteral("id")));
    EXPECT_TRUE(trans.isActive());
    EXPECT_TRUE(trans.isEmpty());
    base.append(QStringLiteral("trans"), {5, QStringLiteral("Нива")});
    base.append(QStringLiteral("trans"), {9, QStringLiteral("Газель")});
    base.append(QStringLiteral("trans"), {12, QStringLiteral("Волга")});
    // The three new rows stay unseen, because an open dataset without a record has no position to
    // keep and is left as it is. It takes the explicit close and open below to read them.
    EXPECT_FALSE(store::ReopenKeepPosition(trans, QStringLiteral("id")));
    EXPECT_TRUE(trans.isEmpty());

    trans.close();
    trans.open();
    ASSERT_EQ(trans.recordCount(), 3);
    trans.moveTo(1);
    connection.execute(QStringLiteral("update trans set name = 'ГАЗ' where id = 9"));
    // The id of the current record, 9, is remembered, the rows are read anew and the id is looked
    // up again. The new name shows that the data was really reread.
    EXPECT_TRUE(store::ReopenKeepPosition(trans, QStringLiteral("id")));
    EXPECT_EQ(trans.currentRow(), 1);
    EXPECT_EQ(trans.value(u"name").toString(), QStringLiteral("ГАЗ"));

    trans.moveTo(2);
    connection.execute(QStringLiteral("delete from trans where id = 12"));
    // Record 12 is gone, so the lookup fails, false is returned and the first of the two remaining
    // rows becomes current.
    EXPECT_FALSE(store::ReopenKeepPosition(trans, QStringLiteral("id")));
    EXPECT_EQ(trans.recordCount(), 2);
    EXPECT_EQ(trans.currentRow(), 0);

    EXPECT_THROW(store::ReopenKeepPosition(trans, QStringLiteral("nope")), rulmo::Error);
}

TEST_F(DatasetOverTables, ColumnSettingsActOnTheFieldsDisplay)
{
    db::Query qryFuel(connection, QStringLiteral("qryFuel"));
    qryFuel.sql() = store::FuelQueryText();
    qryFuel.open();
    const int volume = qryFuel.fieldByName(u"volume");
    const int date2 = qryFuel.fieldByName(u"date2");
    const int place = qryFuel.fieldByName(u"_place");

    // The display format is taken only by fields it suits: volume and rate keep theirs, while
    // date2 and _place stay without one. A field name the query lacks is passed over without an
    // exception, unlike in LocateByValue.
    store::SetFieldDisplayFormat(qryFuel, QStringLiteral("volume"), QLatin1String(store::kMoneyFormat));
    store::SetFieldDisplayFormat(qryFuel, QStringLiteral("rate"), QLatin1String(store::kCountFormat));
    store::SetFieldDisplayFormat(qryFuel, QStringLiteral("date2"), QLatin1String(store::kDisplayDateFormat));
    store::SetFieldDisplayFormat(qryFuel, QStringLiteral("_place"), QLatin1String(store::kMoneyFormat));
    store::SetFieldDisplayFormat(qryFuel, QStringLiteral("missing"), QLatin1String(store::kMoneyFormat));
    EXPECT_EQ(qryFuel.fieldInfo(volume).display.displayFormat, QLatin1String(store::kMoneyFormat));
    EXPECT_EQ(
        qryFuel.fieldInfo(qryFuel.fieldByName(u"rate")).display.displayFormat, QLatin1String(store::kCountFormat));
    EXPECT_TRUE(qryFuel.fieldInfo(date2).display.displayFormat.isEmpty());
    EXPECT_TRUE(qryFuel.fieldInfo(place).display.displayFormat.isEmpty());

    // The name is matched without regard to case, so _PLACE sets the width of _place.
    store::SetFieldDisplayWidth(qryFuel, QStringLiteral("_PLACE"), 25);
    store::SetFieldDisplayWidth(qryFuel, QStringLiteral("missing"), 25);
    EXPECT_EQ(qryFuel.fieldInfo(place).display.displayWidth, 25);

    store::SetColumnTitle(qryFuel, QStringLiteral("_place"), QStringLiteral("Место"));
    store::SetColumnTitle(qryFuel, QStringLiteral("missing"), QStringLiteral("Нет"));
    EXPECT_EQ(qryFuel.fieldInfo(place).display.title, QStringLiteral("Место"));
    EXPECT_EQ(qryFuel.fieldInfo(place).display.displayWidth, 25); // the other settings stay
    // Only the named column may get the title, and the missing name must not have landed on
    // another one.
    for (int f = 0; f < qryFuel.fieldCount(); ++f) {
        if (f != place) {
            EXPECT_TRUE(qryFuel.fieldInfo(f).display.title.isEmpty()) << f;
        }
    }
}

} // namespace
