// A header whose record count disagrees with the file: the records the file holds are read (a
// header one short, none counted, one far beyond, a partial record a crash left at the end), a
// warning says so once, the next append goes after the last record the file holds and writes the
// right count, and python3-dbfread reads the result.

#include "dbase/dbf_table.h"
#include "dbf_test_support.h"
#include "system/warning_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Qt::StringLiterals;

using dbase::OpenMode;
using dbase::Table;
using namespace dbftest;

namespace {

const std::vector<RawField> kFields = {{"ID", 'N', 4}, {"NAME", 'C', 3}};
constexpr int kHeaderLength = 32 + 2 * 32 + 1;
constexpr int kRecordLength = 1 + 4 + 3;

// Three whole records (deletion flag, ID, NAME; the third one deleted), then `tail` where the end
// mark would be, with `count` in the header.
QByteArray fileOf(std::uint32_t count, const QByteArray& tail)
{
    QByteArray bytes = tableBytes(0x03, kFields, {"    1one", "    2two", "*   3thr"});
    bytes.chop(1);
    putLe32(bytes, 4, count);
    return bytes + tail;
}

struct CountCase
{
    const char* name;
    std::uint32_t count; // in the header
    QByteArray tail; // after the three whole records
    bool warned;
};

// Every case holds the same three records: whatever its header says, they are the table.
const CountCase kCases[] = {
    {"exact", 3, "\x1A", false},
    {"exact, no end mark", 3, "", false},
    {"one short", 2, "\x1A", true},
    {"one short, no end mark", 2, "", true},
    {"none counted", 0, "\x1A", true},
    {"one beyond", 4, "\x1A", true},
    {"far beyond", 1000000, "\x1A", true},
    {"largest count", 0xFFFFFFFFu, "\x1A", true},
    {"partial last record", 3, "    4", false},
    {"partial last record counted", 4, "    4", true},
    {"partial last record, one short", 2, "    4", true},
    {"unfinished append, count raised", 4, "\x1A   4fou\x1A", false},
    {"unfinished append, count not raised", 3, "\x1A   4fou\x1A", false},
};

class DbfRecordCount : public ::testing::Test
{
protected:
    QString path(int index) const { return dir.filePath(u"t%1.dbf"_s.arg(index)); }

    QTemporaryDir dir;
    QStringList warnings;
    rulmo::WarningListener listener {[this](const QString& text) { warnings << text; }};
};

std::vector<qlonglong> idsOf(const Table& table)
{
    std::vector<qlonglong> ids;
    for (std::uint32_t r = 0; r < table.recordCount(); ++r)
        ids.push_back(table.value(r, 0).toLongLong());
    return ids;
}

TEST_F(DbfRecordCount, TheRecordsTheFileHoldsAreReadAndAppendedAfter)
{
    const std::vector<qlonglong> three = {1, 2, 3};
    const std::vector<qlonglong> four = {1, 2, 3, 99};
    for (int i = 0; i < int(std::size(kCases)); ++i) {
        const CountCase& c = kCases[i];
        SCOPED_TRACE(c.name);
        const QString file = path(i);
        writeFile(file, fileOf(c.count, c.tail));
        warnings.clear();
        {
            const auto table = Table::open(file, OpenMode::Shared);
            EXPECT_EQ(idsOf(*table), three);
            EXPECT_TRUE(table->isDeleted(2));
            EXPECT_EQ(Table::open(file, OpenMode::Shared)->recordCount(), 3u); // said once
            ASSERT_EQ(warnings.size(), c.warned ? 1 : 0) << warnings.join(u'\n').toStdString();
            if (c.warned) {
                EXPECT_TRUE(warnings[0].contains(u"t%1.dbf"_s.arg(i))) << warnings[0].toStdString();
                EXPECT_TRUE(warnings[0].contains(u"указано записей %1"_s.arg(c.count))) << warnings[0].toStdString();
            }
            EXPECT_EQ(table->appendRecord({99, u"new"_s}), 3u);
        }
        const QByteArray bytes = readFile(file);
        EXPECT_EQ(bytes.left(kHeaderLength + 3 * kRecordLength).mid(8), fileOf(3, {}).mid(8)); // nothing overwritten
        EXPECT_EQ(bytes.size(), kHeaderLength + 4 * kRecordLength + 1);
        EXPECT_EQ(bytes.back(), '\x1A');
        EXPECT_EQ(bytes.mid(4, 4), QByteArray("\x04\x00\x00\x00", 4));
        warnings.clear();
        EXPECT_EQ(idsOf(*Table::open(file, OpenMode::Shared)), four);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    }
}

TEST_F(DbfRecordCount, RecordsAppendedAfterAWrongCountReadWithDbfread)
{
    SKIP_WITHOUT_PYTHON();
    QStringList files;
    for (int i = 0; i < int(std::size(kCases)); ++i) {
        writeFile(path(i), fileOf(kCases[i].count, kCases[i].tail));
        Table::open(path(i), OpenMode::Shared)->appendRecord({99, u"new"_s});
        files << path(i);
    }
    const PythonResult read = runPython(QStringLiteral(R"(
import dbfread, json, sys
print(json.dumps([[[r['ID'], r['NAME']] for r in dbfread.DBF(f, load=True).records] for f in sys.argv[1:]]))
)"),
        files);
    ASSERT_EQ(read.exitCode, 0) << read.err.constData();
    const QJsonArray tables = QJsonDocument::fromJson(read.out).array();
    ASSERT_EQ(tables.size(), files.size()) << read.out.constData();
    const QJsonArray live = QJsonDocument::fromJson(R"([[1, "one"], [2, "two"], [99, "new"]])").array();
    for (int i = 0; i < tables.size(); ++i)
        EXPECT_EQ(tables[i].toArray(), live) << kCases[i].name;
}

// Packing a table whose header is one short keeps the record the header did not count.
TEST_F(DbfRecordCount, PackingKeepsTheUncountedRecord)
{
    const QString file = path(0);
    writeFile(file, fileOf(2, "\x1A"));
    Table::open(file, OpenMode::Exclusive)->pack();
    EXPECT_EQ(idsOf(*Table::open(file, OpenMode::Shared)), (std::vector<qlonglong> {1, 2}));
    EXPECT_EQ(readFile(file).size(), kHeaderLength + 2 * kRecordLength + 1);
    writeFile(file, fileOf(2, QByteArray("\x1A")).replace(kHeaderLength + 2 * kRecordLength, 1, " "));
    Table::open(file, OpenMode::Exclusive)->pack();
    EXPECT_EQ(idsOf(*Table::open(file, OpenMode::Shared)), (std::vector<qlonglong> {1, 2, 3}));
}

} // namespace
