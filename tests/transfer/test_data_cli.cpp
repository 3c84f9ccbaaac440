// rulmo-data's backup and restore as a script runs them: the archive written and put back byte
// for byte, a damaged archive refused with exit code 1 and nothing changed, a wrong command line
// refused with exit code 2.

#include "store/empty_base.h"
#include "tests/support/table_files.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Qt::StringLiterals;

struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun rulmoData(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(RULMO_DATA_EXE), arguments);
    ToolRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

class DataCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        rulmo::base::makeEmptyBase(folder() + u"/base"_s);
        testsupport::appendNamedRow(folder() + u"/base/trans.dbf"_s, {{u"id"_s, 2}, {u"name"_s, u"Лада"_s}});
        testsupport::writeFile(folder() + u"/rulmo.ini"_s, "[Filter]\r\nTransID=2\r\n");
    }
    QString folder() const { return m_dir.filePath(u"rulmo"_s); }
    QString archive() const { return m_dir.filePath(u"copy.zip"_s); }
    std::map<QString, QByteArray> programFiles() const
    {
        std::map<QString, QByteArray> files;
        QDirIterator it(folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[QDir(folder()).relativeFilePath(path)] = testsupport::readFile(path);
        }
        return files;
    }

    QTemporaryDir m_dir;
};

TEST_F(DataCli, BackupThenRestoreGivesBackEveryFile)
{
    const ToolRun backup = rulmoData({folder(), u"backup"_s, archive()});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_EQ(backup.out, u"Резервная копия: "_s + archive() + u"\n"_s);
    const auto before = programFiles();

    testsupport::appendNamedRow(folder() + u"/base/trans.dbf"_s, {{u"id"_s, 3}, {u"name"_s, u"Нива"_s}});
    testsupport::writeFile(folder() + u"/rulmo.ini"_s, "[Filter]\r\nTransID=3\r\n");
    const ToolRun restore = rulmoData({folder(), u"restore"_s, archive()});
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    EXPECT_EQ(restore.out, u"Восстановлено из копии: "_s + archive() + u"\n"_s);
    EXPECT_TRUE(programFiles() == before);
}

TEST_F(DataCli, ADamagedArchiveOrAWrongCommandLineChangesNothing)
{
    ASSERT_EQ(rulmoData({folder(), u"backup"_s, archive()}).exitCode, 0);
    QByteArray cut = testsupport::readFile(archive());
    testsupport::writeFile(archive(), cut.left(cut.size() - 30));
    const auto before = programFiles();

    struct Case
    {
        QStringList arguments;
        int exitCode;
        const char* said;
    };
    const Case cases[] = {
        {{folder(), u"restore"_s, archive()}, 1, "База данных не изменена"},
        {{folder(), u"restore"_s, m_dir.filePath(u"missing.zip"_s)}, 1, "не восстановлена"},
        {{m_dir.filePath(u"nowhere"_s), u"backup"_s, archive()}, 1, "не найдена"},
        {{folder(), u"restore"_s}, 2, "один файл"},
        {{folder(), u"copy"_s, archive()}, 2, "неизвестная команда copy"},
        {{folder()}, 2, "папка программы и команда"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ToolRun run = rulmoData(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.said))) << run.err.toStdString();
        EXPECT_TRUE(programFiles() == before);
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        (QStringList {u"copy.zip"_s, u"rulmo"_s}));

    const ToolRun help = rulmoData({u"--help"_s});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(u"restore ФАЙЛ"_s)) << help.out.toStdString();
}

} // namespace
