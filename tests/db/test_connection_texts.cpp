// Text columns through the data source: a statement that reads the texts of a few rows of a large
// table reads them from the file one record at a time, however often it runs; one that reads
// many loads the column once.

#include "db/connection/connection.h"
#include "dbase/dbf_table.h"
#include "tests/support/table_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 100'000; // a 16th of them: 6,250 texts read singly per statement at most

class TextColumns : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.create(u"t"_s, {{u"id"_s, 'N', 10, 0}, {u"name"_s, 'C', 20, 0}});
        auto table = dbase::Table::open(folder.path(u"t"_s), dbase::OpenMode::Exclusive);
        for (int id = 1; id <= kRows; ++id)
            table->appendRecord({id, u"Покупка %1"_s.arg(id)});
        table.reset();
        // A file written within the clock's last tick is read again by every statement.
        QFile file(folder.path(u"t"_s));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        file.close();
        connection.openFolder(folder.folder());
    }

    QStringList names(const QString& sql)
    {
        QStringList result;
        db::ResultSet rows = connection.query(sql);
        while (rows.next())
            result << rows.text(0);
        return result;
    }

    testsupport::TableFolder folder;
    db::Connection connection;
};

TEST_F(TextColumns, AFewTextsOfALargeTableAreReadFromTheFileEachTime)
{
    ASSERT_EQ(names(u"SELECT name FROM t WHERE id = 1"_s), QStringList {u"Покупка 1"_s});
    const std::uint64_t passes = connection.filePasses();
    for (int run = 0; run < 5; ++run) {
        const QStringList read = names(u"SELECT name FROM t WHERE id BETWEEN 1001 AND 7000"_s);
        ASSERT_EQ(read.size(), 6000);
        EXPECT_EQ(read.front(), u"Покупка 1001"_s);
        EXPECT_EQ(read.back(), u"Покупка 7000"_s);
    }
    EXPECT_EQ(connection.filePasses(), passes); // 30,000 texts over five statements, none loaded whole

    const QStringList all = names(u"SELECT name FROM t"_s);
    ASSERT_EQ(all.size(), kRows);
    EXPECT_EQ(all[77'776], u"Покупка 77777"_s);
    EXPECT_EQ(connection.filePasses(), passes + 1); // the column loaded once
    EXPECT_EQ(names(u"SELECT name FROM t WHERE id BETWEEN 5 AND 6"_s), (QStringList {u"Покупка 5"_s, u"Покупка 6"_s}));
    EXPECT_EQ(connection.filePasses(), passes + 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
