// rulmo-data ... export over a program folder: a screen's file, the whole base, and the exit codes
// of wrong command lines and of files that cannot be written.

#include "data_cli.h"

#include "export_base.h"

#include "tests/support/print_qt.h"
#include "tests/support/test_files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class DataCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::useRussianSettings();
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(u"rulmo"_s);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(RULMO_SOURCE_DIR "/assets/rulmo.dsn"), folder + u"/rulmo.dsn"_s));
        fillUps = transfertest::makeExportBase(folder + u"/base"_s);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    struct Run
    {
        int code;
        QString out;
        QString err;
    };
    Run run(const QStringList& arguments)
    {
        QString outText;
        QString errText;
        QTextStream out(&outText);
        QTextStream err(&errText);
        const int code = data_cli::RunDataCli(arguments, out, err);
        out.flush();
        err.flush();
        return {code, outText, errText};
    }
    // The lines of a file without its byte order mark (no line breaks inside fuel's fields).
    static QStringList lines(const QString& path)
    {
        const QByteArray bytes = testsupport::readFile(path);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList result = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s);
        if (!result.isEmpty() && result.back().isEmpty())
            result.removeLast();
        return result;
    }

    QTemporaryDir dir;
    QString folder;
    int fillUps = 0;
};

TEST_F(DataCli, ExportsEveryRowOfAScreen)
{
    const QString file = dir.filePath(u"fuel.csv"_s);
    const Run result = run({folder, u"export"_s, u"fuel"_s, file});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QDir::toNativeSeparators(file) + u"\n"_s);
    EXPECT_EQ(result.err, QString());
    const QStringList written = lines(file);
    const transfertest::ScreenCase& fuel = transfertest::screenCases().front();
    ASSERT_EQ(written.size(), fillUps + 1);
    EXPECT_EQ(written.front(), QString::fromUtf8(fuel.header));
    EXPECT_TRUE(written.contains(QString::fromUtf8(fuel.line)));
}

TEST_F(DataCli, ExportsTheWholeBaseIntoAFolder)
{
    const QString out = dir.filePath(u"csv"_s);
    const Run result = run({folder, u"export"_s, u"all"_s, out});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    QStringList expected;
    QStringList names;
    for (const transfertest::ScreenCase& c : transfertest::screenCases()) {
        expected << QDir::toNativeSeparators(QDir(out).filePath(c.fileName));
        names << c.fileName;
    }
    EXPECT_EQ(result.out, expected.join(u'\n') + u"\n"_s);
    names.sort();
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), names);
}

TEST_F(DataCli, WrongCommandLinesAndFailuresSayWhyWithTheirExitCodes)
{
    const QString blocker = dir.filePath(u"plain-file"_s);
    testsupport::writeFile(blocker, "x");
    struct Case
    {
        const char* what;
        QStringList arguments;
        int code;
        QString message; // a part of standard error
    };
    const Case cases[] = {
        {"unknown screen", {folder, u"export"_s, u"metric"_s, dir.filePath(u"m.csv"_s)}, 2,
            u"rulmo-data: export: неизвестный экран \"metric\" (экраны: fuel, run, pay, place, ptype, trans, work, "
            u"wtype, или all)\nПодробнее: rulmo-data --help\n"_s},
        {"screen names are lower case", {folder, u"export"_s, u"Fuel"_s, dir.filePath(u"f.csv"_s)}, 2,
            u"неизвестный экран \"Fuel\""_s},
        {"no file", {folder, u"export"_s, u"fuel"_s}, 2, u"export: нужны ЭКРАН и ФАЙЛ"_s},
        {"one argument too many", {folder, u"export"_s, u"fuel"_s, u"a.csv"_s, u"b.csv"_s}, 2,
            u"export: нужны ЭКРАН и ФАЙЛ"_s},
        {"unknown command", {folder, u"dump"_s, u"fuel"_s}, 2, u"неизвестная команда \"dump\""_s},
        {"no command", {folder}, 2, u"нужны ПАПКА_ПРОГРАММЫ и КОМАНДА"_s},
        {"no program folder", {dir.filePath(u"nowhere"_s), u"export"_s, u"fuel"_s, dir.filePath(u"f.csv"_s)}, 1,
            u"Папка программы"_s},
        {"unwritable file", {folder, u"export"_s, u"run"_s, blocker + u"/run.csv"_s}, 1,
            QDir::toNativeSeparators(blocker + u"/run.csv"_s)},
        {"unwritable folder", {folder, u"export"_s, u"all"_s, blocker}, 1, QDir::toNativeSeparators(blocker)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run result = run(c.arguments);
        EXPECT_EQ(result.code, c.code);
        EXPECT_TRUE(result.err.startsWith(u"rulmo-data: "_s)) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
        EXPECT_EQ(result.out, QString());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(u"m.csv"_s)));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"f.csv"_s)));
    EXPECT_EQ(testsupport::readFile(blocker), QByteArray("x"));
}

} // namespace
