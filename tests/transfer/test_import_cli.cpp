// rulmo-data's import over a program folder: what it prints and returns, the options that map
// another program's file, and a refused row that writes nothing.

#include "cli_fixture.h"
#include "import_command.h"

#include "dbase/dbf_base.h"
#include "tests/support/table_files.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Qt::StringLiterals;

using testsupport::CommandRun;

// Runs RunImportCommand over the program folder of ProgramFolderTest with CSV files the tests
// write themselves. csv() and writeFile put the input on disk, run() captures exit code and
// streams, and the tests then read the tables or compare snapshots of the base. Names unknown to
// the base are refused unless --create-missing is given, and one refused row stops the whole file.
// Exit code 1 goes with a file that cannot be loaded, 2 with a command line that does not make
// sense.
class ImportCli : public transfertest::ProgramFolderTest
{
protected:
    CommandRun run(const QStringList& arguments)
    {
        return testsupport::runCommand([&](QTextStream& out, QTextStream& err) {
            return data_cli::RunImportCommand(m_folder, arguments, out, err);
        });
    }

    // Writes the text as UTF-8 and returns the path; a byte order mark is there only if the text
    // itself starts with one.
    QString csv(const QString& name, const QString& text) const
    {
        const QString path = m_dir.filePath(name);
        testsupport::writeFile(path, text.toUtf8());
        return path;
    }

    // The key table stays in the snapshot, so a counter moved by a refused import shows up as a
    // difference.
    std::map<QString, QByteArray> files() const
    {
        std::map<QString, QByteArray> bytes;
        const QDir base(m_folder + u"/base"_s);
        for (const QString& name : base.entryList(QDir::Files))
            if (name != QLatin1String(dbase::kLockFileName)) // the base's lock holds no data
                bytes[name] = testsupport::readFile(base.filePath(name));
        return bytes;
    }
};

TEST_F(ImportCli, LoadsAFileInTheProgramsOwnShapeAndSkipsItTheSecondTime)
{
    const QString file = csv(u"fuel.csv"_s,
        u"\uFEFFДата;Объем (л);Сумма (руб);Рейтинг;Место;Транспорт\r\n"_s
        u"01.03.2024;40,5;2 025,00;4;АЗС;Лада\r\n02.03.2024;30;1500;;;Лада\r\n"_s);
    const CommandRun refused = run({u"fuel"_s, file, u"--decimal"_s, u","_s});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, u"rulmo-data: Строка 2: Неизвестный транспорт: «Транспорт» = «Лада». Ничего не загружено.\n"_s);

    // Two rows share the vehicle and one names a place, so one of each is added.
    const CommandRun first = run({u"fuel"_s, file, u"--create-missing"_s, u"--decimal"_s, u","_s});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, u"Загружено строк: 2, пропущено (уже есть в базе): 0; добавлены транспорт: 1, места: 1\n"_s);
    EXPECT_EQ(testsupport::liveColumn(table("fuel"), u"VOLUME"_s), QVariantList({40.5, 30.0}));
    EXPECT_EQ(testsupport::liveColumn(table("fuel"), u"SUM1"_s), QVariantList({2025.0, 1500.0}));

    // --create-missing is no longer needed: the first run left the vehicle and the place in the
    // base.
    const CommandRun second = run({u"fuel"_s, file, u"--decimal"_s, u","_s});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(second.out, u"Загружено строк: 0, пропущено (уже есть в базе): 2\n"_s);
    EXPECT_EQ(testsupport::recordCount(table("fuel")), 2U);
}

TEST_F(ImportCli, MapsAnotherProgramsColumnsDatesAndDecimals)
{
    // Commas between fields, a quoted number, plain line feeds and year-first dates. No option
    // names the separator, so the import has to find it itself.
    const QString file = csv(u"log.csv"_s,
        u"day,km,car,note\n2024-03-01,\"12345.5\",Лада,x\n2024-03-09,12800,лада,y\n"_s);
    // The two --map options add up. A field can be given by its table name, as date2, or by its
    // heading, and "note=" with nothing after the sign gives that column no field.
    const CommandRun loaded = run({u"run"_s, file, u"--map"_s, u"day=date2,km=Пробег (км)"_s, u"--map"_s,
        u"car=_trans,note="_s, u"--date-format"_s, u"yyyy-mm-dd"_s, u"--decimal"_s, u"."_s, u"--create-missing"_s});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
    EXPECT_EQ(loaded.out, u"Загружено строк: 2, пропущено (уже есть в базе): 0; добавлены транспорт: 1\n"_s);
    EXPECT_EQ(testsupport::liveColumn(table("run"), u"VALUE"_s), QVariantList({12345.5, 12800.0}));
    EXPECT_EQ(testsupport::liveColumn(table("run"), u"DATE1"_s), QVariantList({20240301, 20240309}));
    // "Лада" and "лада" are one vehicle, so both readings carry identifier 1.
    EXPECT_EQ(testsupport::liveColumn(table("run"), u"TRID"_s), QVariantList({1, 1}));
}

TEST_F(ImportCli, ARefusedRowWritesNothingAndWrongCommandLinesAreUsageErrors)
{
    const QString file = csv(u"pay.csv"_s,
        u"Дата;Сумма (руб);Транспорт\n01.03.2024;100;Лада\n32.03.2024;100;Лада\n"_s);
    const auto before = files();
    // With --create-missing the good first row would add a vehicle as well as a purchase, so the
    // comparison below covers both.
    const CommandRun refused = run({u"pay"_s, file, u"--create-missing"_s});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, QString());
    EXPECT_EQ(refused.err, u"rulmo-data: Строка 3: Неверная дата: «Дата» = «32.03.2024». Ничего не загружено.\n"_s);
    EXPECT_EQ(files(), before);

    // In order: an unknown kind of data, no file, a semicolon as decimal sign, a mapped column the
    // file does not have, a field that purchases do not take, and an unknown option.
    const QStringList wrong[] = {
        {u"cars"_s, file},
        {u"pay"_s},
        {u"pay"_s, file, u"--decimal"_s, u";"_s},
        {u"pay"_s, file, u"--map"_s, u"Цена=value1"_s},
        {u"pay"_s, file, u"--map"_s, u"Дата=volume"_s},
        {u"pay"_s, file, u"--speed"_s},
    };
    for (const QStringList& arguments : wrong) {
        const CommandRun usage = run(arguments);
        EXPECT_EQ(usage.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(usage.err.startsWith(u"rulmo-data: "_s)) << usage.err.toStdString();
        EXPECT_TRUE(usage.err.contains(u"--help"_s)) << usage.err.toStdString();
    }
    EXPECT_EQ(files(), before);
    // The command line is well formed and the file is absent, which gives code 1 instead of 2.
    const CommandRun missing = run({u"pay"_s, m_dir.filePath(u"none.csv"_s)});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(u"none.csv"_s)) << missing.err.toStdString();
}

// Files no import should take: each is refused with its line and a short message, and every file
// of the base, the key table among them, stays byte for byte as it was.
TEST_F(ImportCli, HostileFilesAreRefusedShortlyAndChangeNoByteOfTheBase)
{
    // Kept as bytes, not as QString, because some cases below are not valid UTF-8.
    const QByteArray header = "Дата;Объем (л);Сумма (руб);Место;Транспорт\r\n";
    const QByteArray good = "01.03.2024;40;2000;АЗС;Лада\r\n";
    // 3 << 20 is 3145728 bytes, well over the 1 MB a field may have.
    const QByteArray huge(3 << 20, 'x');
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString said;
    } cases[] = {
        {"a field over 1 MB", header + good + "02.03.2024;30;1500;" + huge + ";Лада\r\n",
            u"Строка 3: поле 4 длиннее 1 МБ"_s},
        {"a value of half a megabyte that is no date", header + good + QByteArray(500000, '7') + ";30;1500;АЗС;Лада\r\n",
            u"Строка 3: Неверная дата: «Дата» = «"_s + QString(80, u'7') + u"…». Ничего не загружено."_s},
        {"invalid UTF-8", header + good + "02.03.2024;30;1500;\xC0\xC7\xD1;Лада\r\n",
            u"Строка 3: текст не в UTF-8: байт 20 этой строки"_s},
        {"a byte order mark over Windows-1251",
            QByteArrayLiteral("\xEF\xBB\xBF\xC4\xE0\xF2\xE0;\xCE\xE1\xFA\xE5\xEC (\xEB)\r\n01.03.2024;40\r\n"),
            u"Строка 1: файл начинается с метки порядка байт UTF-8"_s},
        {"a NUL in a name", header + good + "02.03.2024;30;1500;Pla" + QByteArray(1, '\0') + "ce;Лада\r\n",
            u"Строка 3: в поле 4 стоит нулевой байт (NUL)"_s},
        {"a name far longer than its field", header + good + "02.03.2024;30;1500;" + QByteArray(300000, 'Z') + ";Лада\r\n",
            u"Строка 3: Значение '"_s + QString(80, u'Z') + u"…' не подходит для поля NAME таблицы place"_s},
    };
    const auto before = files();
    // Without this check a key table missing from the snapshot would go unnoticed, and the
    // comparisons would no longer cover it.
    ASSERT_TRUE(before.count(u"keytable.dbf"_s) > 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(u"hostile.csv"_s);
        testsupport::writeFile(path, c.bytes);
        // Creating names is allowed, so the good row cannot be what gets the file refused.
        const CommandRun refused = run({u"fuel"_s, path, u"--create-missing"_s, u"--decimal"_s, u","_s});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.startsWith(u"rulmo-data: "_s + c.said)) << refused.err.left(600).toStdString();
        // Inputs run to megabytes, so the message must not echo the value back. Cutting to 600
        // characters keeps the test's own report short if that happens.
        EXPECT_LT(refused.err.size(), 400) << refused.err.left(600).toStdString();
        EXPECT_EQ(refused.out, QString());
        EXPECT_TRUE(files() == before);
    }
}

} // namespace
