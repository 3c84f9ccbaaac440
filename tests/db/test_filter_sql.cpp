// A filter said in SQL: the texts that can be, and the same rows through SQLite as through the
// filter itself, empty fields included; the texts SQL would read otherwise are left to the filter.

#include "db/query/filter_expression.h"
#include "db/query/row_buffer.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDate>
#include <QVariant>

#include <memory>
#include <set>

using namespace Qt::StringLiterals;

namespace {

using db::FilterColumn;
using db::FilterExpression;
using db::RowBuffer;
using db::ValueKind;

// The order matters: buffer() pushes by these positions, 0 for ID up to 6 for isone, and a bound
// filter is matched against those rows. The SQL table repeats the names, so a condition's column
// names resolve there too.
const std::vector<FilterColumn> kColumns = {{u"ID"_s, ValueKind::Integer}, {u"TRID"_s, ValueKind::Integer},
    {u"date1"_s, ValueKind::Integer}, {u"volume"_s, ValueKind::Number}, {u"name"_s, ValueKind::Text},
    {u"date2"_s, ValueKind::Date}, {u"isone"_s, ValueKind::Logical}};

// A null QVariant is an empty field, pushed as null into the buffer and inserted as NULL. The id
// is plain and must stay unique, since results are compared as sets of ids.
struct Row
{
    qlonglong id;
    QVariant trid;
    QVariant date1;
    QVariant volume;
};

// Empty vehicles and dates among them, vehicle 0 (every vehicle), the period's edges.
const std::vector<Row> kRows = {
    {1, 12, 20080101, 40.5},
    {2, 0, 20081231, 10.0},
    {3, 3, 20071231, 0.5},
    {4, QVariant(), 20080615, QVariant()},
    {5, 12, QVariant(), 30.0},
    {6, 3, 20090101, 10.0},
    {7, QVariant(), QVariant(), QVariant()},
};

// Each row needs one push per column before endRow(). The last three columns are empty in every
// row, matching the INSERT below, which leaves them out.
std::unique_ptr<RowBuffer> buffer()
{
    std::vector<ValueKind> kinds;
    for (const FilterColumn& c : kColumns)
        kinds.push_back(c.kind);
    auto rows = std::make_unique<RowBuffer>(kinds);
    for (const Row& r : kRows) {
        rows->pushInteger(0, r.id);
        r.trid.isNull() ? rows->pushNull(1) : rows->pushInteger(1, r.trid.toLongLong());
        r.date1.isNull() ? rows->pushNull(2) : rows->pushInteger(2, r.date1.toLongLong());
        r.volume.isNull() ? rows->pushNull(3) : rows->pushNumber(3, r.volume.toDouble());
        rows->pushNull(4);
        rows->pushNull(5);
        rows->pushNull(6);
        rows->endRow();
    }
    return rows;
}

struct Database
{
    Database()
    {
        // Each connection to ":memory:" has its own database, so every instance starts from a
        // fresh table.
        sqlite3_open(":memory:", &db);
        run("CREATE TABLE t (ID INTEGER, TRID INTEGER, date1 INTEGER, volume REAL, name TEXT, date2 DATE, "
            "isone BOOLEAN)");
        for (const Row& r : kRows) {
            const auto sql = [](const QVariant& v) { return v.isNull() ? u"NULL"_s : v.toString(); };
            // Row 4 becomes VALUES (4, NULL, 20080615, NULL). The "e0" makes a volume a real
            // literal even when its digits are whole: 10.0 is written 10e0.
            run(u"INSERT INTO t (ID, TRID, date1, volume) VALUES (%1, %2, %3, %4)"_s
                    .arg(r.id)
                    .arg(sql(r.trid), sql(r.date1), r.volume.isNull() ? u"NULL"_s : u"%1e0"_s.arg(r.volume.toDouble()))
                    .toUtf8());
        }
    }
    ~Database() { sqlite3_close(db); }

    void run(const QByteArray& sql)
    {
        // SQLite allocates the message on failure and the caller frees it; sqlite3_free accepts
        // null, so success needs no branch.
        char* error = nullptr;
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
        EXPECT_EQ(error, nullptr) << error << " in " << sql.constData();
        sqlite3_free(error);
    }

    // WHERE drops a row whose condition is NULL just as it drops a false one. If preparing fails,
    // the statement stays null, stepping it returns no row and the result is empty.
    std::set<qlonglong> ids(const QString& condition)
    {
        std::set<qlonglong> result;
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = (u"SELECT ID FROM t WHERE "_s + condition).toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr), SQLITE_OK) << sql.constData();
        while (sqlite3_step(statement) == SQLITE_ROW)
            result.insert(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        return result;
    }

    sqlite3* db = nullptr;
};

FilterExpression bound(const char* text)
{
    FilterExpression filter = FilterExpression::parse(QString::fromUtf8(text));
    filter.bind(kColumns);
    return filter;
}

class SaidInSql : public ::testing::TestWithParam<const char*>
{
};

// The expected ids come from matches(), so this proves that the two readings agree, not that
// either is right by itself. The buffer is built once and only read; the database is rebuilt for
// each text.
TEST_P(SaidInSql, GivesTheRowsTheFilterLetsThrough)
{
    const FilterExpression filter = bound(GetParam());
    const std::optional<QString> condition = filter.sqlCondition();
    ASSERT_TRUE(condition.has_value());
    static const std::unique_ptr<RowBuffer> rows = buffer();
    std::set<qlonglong> expected;
    for (int row = 0; row < rows->rowCount(); ++row)
        if (filter.matches(*rows, row))
            expected.insert(rows->integer(row, 0));
    Database database;
    EXPECT_EQ(database.ids(*condition), expected) << condition->toStdString();
}

// "(TRID = 3 or TRID=0 )" should give ids 2, 3 and 6, leaving out rows 4 and 7 with their empty
// TRID. The range from 20090101 to 20080101 is reversed and matches nothing.
INSTANTIATE_TEST_SUITE_P(Texts, SaidInSql,
    ::testing::Values("(date1 >= 20080101and date1 <= 20081231) and (TRID = 12 or TRID=0 )",
        "(date1 >= 20080101and date1 <= 20081231) and (0=0)", "(date1 >= 20080615and date1 <= 20080615) and (0=0)",
        "(date1 >= 20090101and date1 <= 20080101) and (TRID = 3 or TRID=0 )", "(TRID = 3 or TRID=0 )",
        "(TRID = 99 or TRID=0 )", "trid <> 12", "trid < 3 or date1 > 20081231", "volume >= 10", "volume = 10",
        "volume > id", "trid = id", "id > -1", "0=0", "0=1", "0=1 or trid = 3", "trid = 3 and not (0 = 1)",
        "DATE1 = 20080101"));

// Pins the exact text: names keep the filter's own spelling (`id`, though the column is ID), and a
// condition that is always true shrinks to 1.
TEST(FilterSql, ReadsAsTheScreensWriteIt)
{
    EXPECT_EQ(bound("(date1 >= 20080101and date1 <= 20081231) and (TRID = 12 or TRID=0 )").sqlCondition(),
        u"(((`date1` >= (20080101)) AND (`date1` <= (20081231))) AND ((`TRID` = (12)) OR (`TRID` = (0))))"_s);
    EXPECT_EQ(bound("(0=0)").sqlCondition(), u"1"_s);
    EXPECT_EQ(bound("id = -1").sqlCondition(), u"(`id` = (-1))"_s);
}

TEST(FilterSql, LeavesToTheFilterWhatSqlReadsOtherwise)
{
    // Texts and dates compare otherwise, "not" over an empty field is true here and NULL in SQL,
    // a logical field stands alone, and a whole number beyond a double's precision.
    for (const char* text : {"name = 'Shell'", "date2 >= '01.01.2008'", "date2 = 20080101", "not trid = 12",
             "trid = 12 or not (date1 = 20080101)", "isone", "isone = 1", "volume = 9007199254740993"}) {
        // For "not trid = 12", row 4 passes the filter but SQL would drop it. 9007199254740993 is
        // 2^53 + 1, which a double rounds to 9007199254740992.
        EXPECT_EQ(bound(text).sqlCondition(), std::nullopt) << text;
    }
    EXPECT_EQ(FilterExpression::parse(u"trid = 12"_s).sqlCondition(), std::nullopt); // not bound
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
