// The virtual tables answer equality, IN, range and ORDER BY through their indexes: every
// statement here must give what SQLite gives over an ordinary table holding the same rows.

#include "connection_base.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct IndexCase
{
    const char* sql;
    // -1: no ORDER BY, rows in record order; -2: rows in any order; else the column the rows are
    // ordered by (ties in any order)
    int orderColumn;
};

class Indexes : public testing::Test
{
protected:
    static constexpr int kRows = 3000;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(sqlite3_open(":memory:", &native), SQLITE_OK);
        exec("create table t(ID integer, A integer, B integer, V real, T text, W integer)");
        exec("create table u(ID integer, NAME text)");
        const QString t = dir.filePath(QStringLiteral("t.dbf"));
        dbase::Table::create(t,
            {{u"ID"_s, 'N', 10, 0}, {u"A"_s, 'N', 5, 0}, {u"B"_s, 'N', 8, 0}, {u"V"_s, 'N', 10, 2},
                {u"T"_s, 'C', 10, 0}, {u"W"_s, 'N', 11, 0}});
        QRandomGenerator random(77);
        {
            auto table = dbase::Table::open(t, dbase::OpenMode::Shared);
            for (int r = 0; r < kRows; ++r) {
                const QVariant id = r % 97 == 5 ? QVariant(17) : QVariant(r + 1);
                const QVariant a = random.bounded(10) == 0 ? QVariant() : QVariant(int(random.bounded(26)) - 5);
                // Mostly growing, as dates in a log do, with some out of order.
                const QVariant b = random.bounded(20) == 0
                    ? QVariant()
                    : QVariant(20000000 + r / 8 + (random.bounded(10) == 0 ? int(random.bounded(50)) : 0));
                const QVariant v = random.bounded(1000) / 4.0;
                const QVariant text = QStringLiteral("t%1").arg(random.bounded(30));
                // Values spread far wider than the table is long, in no order.
                const QVariant w = r % 11 == 0 ? QVariant() : QVariant(int(random.bounded(2000000000u)) - 1000000000);
                table->appendRecord({id, a, b, v, text, w});
                const bool deleted = random.bounded(15) == 0;
                if (deleted) {
                    table->setDeleted(std::uint32_t(r), true);
                    continue;
                }
                sqlite3_stmt* s = nullptr;
                sqlite3_prepare_v2(
                    native, "insert into t(rowid, ID, A, B, V, T, W) values (?, ?, ?, ?, ?, ?, ?)", -1, &s, nullptr);
                sqlite3_bind_int(s, 1, r);
                sqlite3_bind_int(s, 2, id.toInt());
                if (a.isValid())
                    sqlite3_bind_int(s, 3, a.toInt());
                if (b.isValid())
                    sqlite3_bind_int(s, 4, b.toInt());
                sqlite3_bind_double(s, 5, v.toDouble());
                const QByteArray utf8 = text.toString().toUtf8();
                sqlite3_bind_text(s, 6, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                if (w.isValid())
                    sqlite3_bind_int(s, 7, w.toInt());
                EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
                sqlite3_finalize(s);
            }
        }
        const QString u = dir.filePath(QStringLiteral("u.dbf"));
        dbase::Table::create(u, {{u"ID"_s, 'N', 10, 0}, {u"NAME"_s, 'C', 20, 0}});
        auto table = dbase::Table::open(u, dbase::OpenMode::Shared);
        for (int id : {-2, 0, 3, 7, 15}) {
            table->appendRecord({id, QStringLiteral("u%1").arg(id)});
            exec(QStringLiteral("insert into u values (%1, 'u%1')").arg(id).toUtf8());
        }
        table.reset();
        connection.openFolder(dir.path());
    }

    void TearDown() override { sqlite3_close(native); }

    void exec(const QByteArray& sql)
    {
        ASSERT_EQ(sqlite3_exec(native, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }

    std::vector<QStringList> nativeRows(const QString& sql)
    {
        std::vector<QStringList> rows;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(native, sql.toUtf8().constData(), -1, &s, nullptr), SQLITE_OK)
            << sqlite3_errmsg(native);
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                cells << (sqlite3_column_type(s, c) == SQLITE_NULL
                        ? QString()
                        : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))));
            rows.push_back(cells);
        }
        sqlite3_finalize(s);
        return rows;
    }

    // The rows of a case through the connection against the ordinary table's.
    void expectSameRows(const IndexCase& c)
    {
        const QString sql = QString::fromLatin1(c.sql);
        db::ResultSet rs = connection.query(sql);
        std::vector<QStringList> got = conntest::rowsOf(rs);
        std::vector<QStringList> expected = nativeRows(sql);
        if (c.orderColumn == -1) {
            EXPECT_EQ(got, expected); // record order
            return;
        }
        auto key = [&](const std::vector<QStringList>& rows) {
            QStringList k;
            for (const QStringList& r : rows)
                k << r.value(c.orderColumn);
            return k;
        };
        if (c.orderColumn >= 0) {
            EXPECT_EQ(key(got), key(expected));
        }
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }

    QTemporaryDir dir;
    sqlite3* native = nullptr;
    db::Connection connection;
};

TEST_F(Indexes, GiveWhatAnOrdinaryTableGives)
{
    const IndexCase cases[] = {
        {"select rowid, * from t", -1},
        {"select rowid, * from t where a = 3", -1},
        {"select rowid, * from t where a in (3, 0, -2)", -1},
        {"select rowid, * from t where (A = 3 or A=0 )", -1},
        {"select rowid, * from t where a in (3, 0) and b >= 20000100 and b <= 20000200", -1},
        {"select rowid, * from t where a in (3, 0) and b >= 20000100 order by b", 3},
        {"select rowid, * from t where a in (3, 0) and b <= 20000200 order by b desc", 3},
        {"select b from t where a in (3, 0) order by b limit 5", 0},
        {"select b from t where a = 3 order by b desc limit 1", 0},
        {"select rowid, * from t where a = 3 and b > 20000150 order by a, b", 3},
        {"select rowid, * from t where b < 20000050", -1},
        {"select rowid, * from t where b > 20000050.5 and b < 20000070.5", -1},
        {"select rowid, * from t where b >= '20000360'", -1},
        {"select rowid, * from t where a = 'x'", -1},
        {"select rowid, * from t where a < 'x'", -1},
        {"select rowid, * from t where a > 'x'", -1},
        {"select rowid, * from t where a = NULL", -1},
        {"select rowid, * from t where a is null", -1},
        {"select rowid, * from t where a >= 3.5 and a <= 10.2", -1},
        {"select rowid, * from t where a = 3.0", -1},
        {"select rowid, * from t where a = 3.5", -1},
        {"select rowid, * from t where a > -100000000000 and a < 100000000000", -1},
        {"select rowid, * from t where a > 9223372036854775807", -1},
        {"select rowid, * from t order by a", 2},
        {"select rowid, * from t order by a desc", 2},
        {"select rowid, * from t order by b", 3},
        {"select b from t order by b desc limit 10", 0},
        {"select rowid, * from t where b between 20000100 and 20000110 order by b desc", 3},
        {"select a, count(*), sum(v) from t group by a", 0},
        {"select a, max(b) from t where b < 20000300 and (A = 3 or A=0 ) group by a", 0},
        {"select b, sum(v) from t where b between 20000100 and 20000200 and a in (1, 2, 3) group by b", 0},
        {"select b, sum(v) from t where b between 20000100 and 20000200 group by b", 0},
        {"select t.rowid, t.id, u.name from t left join u on t.a = u.id", -1},
        {"select u.id, t.rowid, t.b from u join t on t.a = u.id order by u.id, t.rowid", 0},
        {"select count(*), sum(v) from t where id = 17", -1},
        {"select rowid, * from t where a in (select id from u)", -1},
        // An OR across columns reads one index per branch: the rows come branch by branch.
        {"select rowid, * from t where (a = 3 or b = 20000100)", -2},
        {"select rowid, * from t where id = 17 and a = 3", -1},
        {"select rowid, * from t where rowid between 10 and 20", -1},
        {"select a, min(v) from t where b = 20000150 and (A = 3 or A=0 ) group by a", 0},
        {"select rowid, * from t where a in (3, 0, 7) and b = 20000101", -1},
        {"select rowid, * from t where a = 3 and b = 20000101.0 order by a", 3},
        {"select rowid, * from t where a = 3 and b = '20000101'", -1},
        {"select rowid, * from t where a = 3 and b = 20000101.5", -1},
        {"select rowid, * from t order by w", 6},
        {"select rowid, * from t where w > 0 order by w desc", 6},
        {"select rowid, * from t where a in (3, 0) order by w", 6},
        {"select rowid, * from t where w between -500000000 and 500000000", -1},
        // IS matches NULL with NULL, and is an = otherwise.
        {"select rowid, * from t where a is 3", -1},
        {"select rowid, * from t where a is null and b > 20000100", -1},
        {"select rowid, * from t where a is null order by b desc", 3},
        {"select rowid, * from t where a is 3 and b is null", -1},
        {"select rowid, * from t where a = 3 and b is 20000101", -1},
        {"select rowid, * from t where a is 3.5 or a is 'x'", -1},
        // SQLite does not test these rows again, so the index must give exactly the rows that
        // match: NULLs left out of ranges, texts and blobs above every number, doubles at the ends.
        {"select rowid, * from t where b < x'00' and a >= '3'", -1},
        {"select rowid, * from t where a in ('3', 4.0, 'x', null, 5.5) and b <= 20000200", -1},
        {"select rowid, * from t where a in (3, 0) and b < 'x'", -1},
        {"select rowid, * from t where a = 3 and b is null", -1},
        {"select rowid, * from t where a = 3 and b is not null order by b", 3},
        {"select rowid, * from t where w < 9.3e18 and w > -9.3e18", -1},
        {"select rowid, * from t where w <= -9223372036854775808.0 or w >= 9223372036854775808.0", -1},
        {"select rowid, * from t where a > -9223372036854775808.0 and a < 1e300", -1},
        {"select rowid, * from t where a = 3 and b between '20000100' and 20000150.5", -1},
        // Constraints beside the index filter its rows before SQLite tests them again: <>, ranges
        // and = on other whole-number columns, with numbers, texts, NULL, doubles and the ends.
        {"select rowid, * from t where a in (3, 0) and w <> 0 and id > 100", -1},
        {"select rowid, a, b, w from t where a = 3 and w < 0 order by b", 2},
        {"select a, id, max(b) from t where a in (3, 0) and id <> 17 and b <= 20000300 group by a, id", 0},
        {"select rowid, * from t where a = 3 and id <> '17'", -1},
        {"select rowid, * from t where a = 3 and id <> 17.0", -1},
        {"select rowid, * from t where a = 3 and id <> 17.5", -1},
        {"select rowid, * from t where a = 3 and id <> 'x'", -1},
        {"select rowid, * from t where a = 3 and id <> null", -1},
        {"select rowid, * from t where a = 3 and w is null", -1},
        {"select rowid, * from t where a = 3 and w is not null and w > 'x'", -1},
        {"select rowid, * from t where a = 3 and w < 'x' and id >= 2500.5", -1},
        {"select rowid, * from t where a = 3 and w is 5", -1},
        {"select rowid, * from t where a in (3, 0) and id = 17", -1},
        {"select rowid, * from t where a = 3 and w > 9223372036854775807", -1},
        {"select rowid, * from t where a = 3 and w <> -9223372036854775808.0 and w >= -1e300", -1},
        {"select rowid, * from t where b between 20000100 and 20000200 and a <> 3 and w between -5e8 and 5e8", -1},
        {"select rowid, * from t where a in (3, 0) and id in (17, 18, 200)", -1},
        {"select rowid, * from t where id = 17 and a <> 3", -1},
        {"select u.id, t.rowid from u join t on t.a = u.id and t.w <> u.id * 1000 where t.id < 1500", -2},
        // IS with the outer row's value, NULL included: a NULL keeps the NULLs.
        {"select rowid, (select count(*) from t as e where e.a = 3 and e.b > 20000000 and e.w is t.w) from t "
         "where b between 20000200 and 20000260",
            -1},
        // A lookup per row of the outer table, NULLs of A included.
        {"select rowid, a, (select e.b from t as e where e.a is t.a and e.b < 20000100 order by e.b limit 1) from t "
         "where b between 20000200 and 20000230",
            -1},
        {"select rowid, a from t where b between 20000300 and 20000330 and not exists (select 1 from t as e where e.a "
         "is t.a and e.b > 20000350)",
            -1},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.sql);
        expectSameRows(c);
    }
}

// An index over A alone that a later statement wants ordered by B as well is turned into that
// index (the statements in this order do so): the same rows, in the same order.
TEST_F(Indexes, OverOneColumnGrowsASecond)
{
    // A file written a moment ago is read again by each statement; one written an hour ago is
    // read once, so its indexes last from one statement to the next.
    QFile file(dir.filePath(QStringLiteral("t.dbf")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    const IndexCase cases[] = {
        {"select rowid, * from t where a = 3", -1},
        {"select rowid, * from t where a in (3, 0) and b >= 20000100 order by b", 3},
        {"select rowid, * from t where a in (3, -5) and b < 20000100 order by b desc", 3},
        {"select rowid, * from t where a = 3", -1},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.sql);
        expectSameRows(c);
    }
}

// The connection's own writes go into the indexes it has built (or drop them when many rows
// change): rows come in the same order, and the same rows, as from the ordinary table.
TEST_F(Indexes, StayRightAfterTheConnectionsOwnWrites)
{
    struct Write
    {
        const char* sql;
        const char* native; // the same on the ordinary table (new records are numbered from kRows)
    };
    const Write writes[] = {
        {"update t set a = 3 where a = 4", nullptr},
        {"update t set b = 20000150 where b < 20000020", nullptr},
        {"delete from t where a = 0 and b > 20000300", nullptr},
        {"insert into t (id, a, b, v, t) select 5000, 3, 20000150, 1.5, 'new'",
            "insert into t (rowid, id, a, b, v, t) values (3000, 5000, 3, 20000150, 1.5, 'new')"},
        {"insert into t (id, a, b, v, t) values (5001, NULL, 20000100, 2.5, 'n1'), (5002, 3, NULL, 3.5, 'n2'), "
         "(5003, -5, 19999999, 4.5, 'n3')",
            "insert into t (rowid, id, a, b, v, t) values (3001, 5001, NULL, 20000100, 2.5, 'n1'), "
            "(3002, 5002, 3, NULL, 3.5, 'n2'), (3003, 5003, -5, 19999999, 4.5, 'n3')"},
        {"update t set a = NULL where id = 5000", nullptr},
        {"update t set b = 20000100 where a = 3 and b > 20000200", nullptr},
        {"update t set v = v + 1 where a = 5", nullptr},
        // A few rows moving both ways past each other in the indexes.
        {"update t set b = 20000000 + (id * 37) % 400, a = (id * 7) % 20 - 5 where id between 100 and 140", nullptr},
        {"update t set b = b where id between 200 and 210", nullptr},
        {"update t set a = a where a > 10", nullptr}, // many rows
        {"delete from t where id = 5002", nullptr},
    };
    const IndexCase reads[] = {
        {"select rowid, * from t where a in (3, 0) and b >= 20000100 order by b", 3},
        {"select rowid, * from t where a = 3", -1},
        {"select rowid, * from t where b = 20000150", -1},
        {"select rowid, * from t where b between 20000090 and 20000160", -1},
        {"select rowid, * from t where a is null", -1},
        {"select rowid, * from t order by b", 3},
        {"select rowid, b from t where b < 20000010 order by b desc", 1},
        {"select rowid, * from t where id in (5000, 5001, 5002, 5003)", -1},
        {"select a, count(*), sum(v) from t group by a", 0},
    };
    for (const IndexCase& r : reads) {
        db::ResultSet rs = connection.query(QString::fromLatin1(r.sql)); // builds the indexes first
        conntest::rowsOf(rs);
    }
    for (const Write& w : writes) {
        connection.execute(QString::fromLatin1(w.sql));
        exec(w.native ? w.native : w.sql);
        for (const IndexCase& r : reads) {
            SCOPED_TRACE(std::string(w.sql) + " / " + r.sql);
            expectSameRows(r);
        }
    }
}

// A value of the index's first column held by many records whose second column is out of
// record order (a long run, sorted by a different way than a short one): the rows come ordered
// by the second column and, where it is equal, by record, as in an ordinary table; after them the
// other value's short run, sorted as ever.
TEST(IndexLongRun, OrderedBySecondColumnThenRecord)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.dbf"));
    dbase::Table::create(path, {{u"ID"_s, 'N', 10, 0}, {u"A"_s, 'N', 5, 0}, {u"B"_s, 'N', 8, 0}});
    constexpr int kLong = 70000;
    std::vector<std::pair<int, int>> expected; // (b, id) of a = 1
    {
        auto table = dbase::Table::open(path, dbase::OpenMode::Shared);
        QRandomGenerator random(5);
        for (int r = 0; r < kLong + 300; ++r) {
            const int a = r % 233 == 0 ? 2 : 1;
            // Pairs of equal values, in no order, over more than 16 bits.
            const int b = 20000000 + int(random.bounded(200000u)) / 2 * 2;
            table->appendRecord({r + 1, a, b});
            if (a == 1)
                expected.emplace_back(b, r + 1);
        }
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_GT(expected.size(), std::size_t(1) << 16);
    db::Connection connection;
    connection.openFolder(dir.path());
    auto rows = connection.query(QStringLiteral("select b, id from t where a = 1 order by b"));
    std::size_t i = 0;
    while (rows.next()) {
        ASSERT_LT(i, expected.size());
        ASSERT_EQ(rows.value(0).toInt(), expected[i].first) << i;
        ASSERT_EQ(rows.value(1).toInt(), expected[i].second) << i;
        ++i;
    }
    EXPECT_EQ(i, expected.size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
