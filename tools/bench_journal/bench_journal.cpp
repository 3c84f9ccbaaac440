// What saving costs through the data source, each save made durable: one inserted and one
// updated row in a fuel table of 1,000,000 rows, one update of all of them, and the commit of
// 60,000 rows inserted in one transaction (what an import of that many lines writes at its end).
//
// Run by hand: bench_journal [rows] (1,000,000 unless given). The log base is written once into
// $RULMO_BENCH_DIR when it is set (kept there for later runs), else into a temporary folder. The
// base is copied before measuring, so the kept one stays as it was.

#include "db/connection/connection.h"
#include "store/empty_base.h"
#include "tools/bench_support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double millisecondsOf(const auto& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void copyBase(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            throw std::runtime_error("cannot copy the base");
}

QString fillUp(int id)
{
    return u"insert into fuel (id, trid, pid, date2, date1, volume, sum1, rate) "
           u"values (%1, 1, 1, '2020-05-01', 20200501, 31.5, 1650.75, 2)"_s.arg(id);
}

void savedRows(const QString& folder, int rows)
{
    db::Connection connection;
    connection.openFolder(folder);
    connection.execute(u"select count(*), sum(volume) from fuel"_s); // the copy loaded once
    std::vector<double> inserts;
    std::vector<double> updates;
    for (int i = 0; i < 40; ++i) {
        inserts.push_back(millisecondsOf([&] { connection.execute(fillUp(rows + 1 + i)); }));
        updates.push_back(millisecondsOf([&] {
            connection.execute(u"update fuel set volume = %1 where id = %2"_s.arg(10 + i).arg(1 + (i * 24631) % rows));
        }));
    }
    std::printf("one saved row at %d rows: insert %.3f ms, update %.3f ms (medians of 40)\n", rows,
        bench::median(inserts), bench::median(updates));
    // One statement over every row: each record's original bytes go to the journal first.
    const double all = millisecondsOf([&] { connection.execute(u"update fuel set rate = 2"_s); });
    std::printf("one update of all %d rows: %.1f ms\n", rows, all);
}

void importCommit(const QString& folder)
{
    constexpr int kRows = 60000;
    std::vector<double> commits;
    std::vector<double> totals;
    for (int round = 0; round < 3; ++round) {
        const QString base = QDir(folder).filePath(u"import_%1"_s.arg(round));
        rulmo::base::makeEmptyBase(base);
        db::Connection connection;
        connection.openFolder(base);
        double commit = 0;
        const double total = millisecondsOf([&] {
            connection.execute(u"begin"_s);
            for (int i = 1; i <= kRows; ++i)
                connection.execute(fillUp(i));
            commit = millisecondsOf([&] { connection.execute(u"commit"_s); });
        });
        commits.push_back(commit);
        totals.push_back(total);
    }
    std::printf("import of %d rows: commit %.1f ms, whole transaction %.1f ms (medians of 3)\n", kRows,
        bench::median(commits), bench::median(totals));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir scratch(QDir(bench::benchFolder()).filePath(u"journal-XXXXXX"_s));
    const QString base = QDir(scratch.path()).filePath(u"base"_s);
    copyBase(bench::logBase(rows), base);
    savedRows(base, rows);
    importCommit(scratch.path());
    return 0;
}
