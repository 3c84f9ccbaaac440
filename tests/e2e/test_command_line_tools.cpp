// The command-line companions as a script runs them: mkbase makes a database, rulmo-sql reads and
// changes it, and what one statement writes the next one (and the file) sees.

#include "tests/support/test_main.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ToolRun sql(const QString& folder, const QString& statement)
{
    return runTool(QStringLiteral(RULMO_SQL_EXE), {folder, statement});
}

class CommandLineTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const ToolRun made = runTool(QStringLiteral(MKBASE_EXE), {base()});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    QString base() const { return m_dir.filePath(QStringLiteral("base")); }

private:
    QTemporaryDir m_dir;
};

TEST_F(CommandLineTools, SqlPrintsAHeaderLineAndTabSeparatedRows)
{
    const ToolRun inserted = sql(base(),
        QStringLiteral("insert into fuel ([id], [trid], [date2], [date1], [volume], [sum1]) "
                       "select '7', '0', '2008-03-15', '20080315', '40.5', '1234.5'"));
    ASSERT_EQ(inserted.exitCode, 0) << inserted.err.toStdString();

    const ToolRun read = sql(base(),
        QStringLiteral("select id, date2, volume, _x from (select id, date2, volume, "
                       "'a\tb' as _x from fuel)"));
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_EQ(read.out, QStringLiteral("id\tdate2\tvolume\t_x\n7\t2008-03-15\t40.5\ta\\tb\n"));
}

TEST_F(CommandLineTools, SqlReportsARefusedStatementWithItsMessage)
{
    const ToolRun refused = sql(base(), QStringLiteral("select nothing from nowhere"));
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("nowhere"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.out.isEmpty());

    const ToolRun tooLong
        = sql(base(), QStringLiteral("update trans set name = '%1' where id = 0").arg(QString(300, 'x')));
    EXPECT_NE(tooLong.exitCode, 0);
    const ToolRun kept = sql(base(), QStringLiteral("select count(*) as n from trans where name like 'xxx%'"));
    EXPECT_EQ(kept.out, QStringLiteral("n\n0\n"));
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
