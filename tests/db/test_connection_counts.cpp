// Tables whose header counts other records than the file holds, through the data source: each is
// read with the records it holds, the other tables are not touched by its fault, the log hears of
// it once, and an insert goes after the record the header did not count.

#include "connection_base.h"

#include "system/warning_log.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

using conntest::rowsOf;

void setHeaderCount(const QString& path, std::uint32_t count)
{
    QByteArray bytes = testsupport::readFile(path);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
    testsupport::writeFile(path, bytes);
}

class RecordCounts : public testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    std::vector<QStringList> select(const QString& sql)
    {
        db::ResultSet rs = connection.query(sql);
        return rowsOf(rs);
    }

    conntest::Base base;
    db::Connection connection;
    QStringList warnings;
    rulmo::WarningListener listener {[this](const QString& text) { warnings << text; }};
};

TEST_F(RecordCounts, EachTableIsReadWithTheRecordsItsFileHolds)
{
    setHeaderCount(base.path(u"run"_s), 7); // one of its eight records not counted
    setHeaderCount(base.path(u"fuel"_s), 1000000); // six records
    connection.openFolder(base.folder());
    EXPECT_EQ(select(u"select count(*) from run"_s), std::vector<QStringList>({{u"8"_s}}));
    EXPECT_EQ(select(u"select max(id) from run"_s), std::vector<QStringList>({{u"8"_s}}));
    EXPECT_EQ(select(u"select count(*), sum(volume) from fuel"_s), std::vector<QStringList>({{u"6"_s, u"141.0"_s}}));
    EXPECT_EQ(select(u"select count(*) from trans"_s), std::vector<QStringList>({{u"3"_s}}));
    EXPECT_EQ(select(u"select f.id, t.name from fuel f join trans t on t.id = f.trid where f.id = 1"_s),
        std::vector<QStringList>({{u"1"_s, u"Лада"_s}}));
    ASSERT_EQ(warnings.size(), 2) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.filter(u"run.dbf"_s).size() == 1 && warnings.filter(u"fuel.dbf"_s).size() == 1)
        << warnings.join(u'\n').toStdString();

    // The insert goes after the eighth record and counts all nine.
    EXPECT_EQ(connection.execute(u"insert into run (id, trid, date1, date2, value) "
                                 u"select '17', '1', '20080315', '15.03.2008', '123456'"_s),
        1);
    EXPECT_EQ(select(u"select id from run where id > 6 order by id"_s),
        std::vector<QStringList>({{u"7"_s}, {u"8"_s}, {u"17"_s}}));
    EXPECT_EQ(testsupport::readWithDbfread(base.path(u"run"_s), {u"ID"_s}).size(), 9);
    EXPECT_EQ(dbase::Table::open(base.path(u"run"_s), dbase::OpenMode::Shared)->header().recordCount, 9u);
    EXPECT_EQ(testsupport::readFile(base.path(u"run"_s)).mid(4, 4), QByteArray("\x09\x00\x00\x00", 4));
    EXPECT_EQ(warnings.size(), 2) << "said once";
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
