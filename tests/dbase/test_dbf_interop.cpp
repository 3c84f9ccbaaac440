// Tables that other programs write and read: Debian's python3-dbf writes, this library reads;
// this library writes and packs, python3-dbfread reads the same values; rulmo-dbf dump prints
// what python3-dbfread reads.

#include "dbase/dbf_table.h"
#include "dbf_test_support.h"
#include "system/error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using dbase::OpenMode;
using dbase::Table;
using namespace dbftest;

namespace {

// Prints every record that python3-dbfread reads (live ones, then deleted ones) as JSON: each
// value as [Python type name, str(value)], None as null.
const char* const kDbfreadJson = R"(
import dbfread, json, sys
table = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
def cell(v):
    return None if v is None else [type(v).__name__, str(v)]
rows = lambda records: [[cell(v) for v in r.values()] for r in records]
print(json.dumps({'fields': table.field_names, 'records': rows(table), 'deleted': rows(table.deleted),
                  'encoding': table.encoding}, ensure_ascii=False))
)";

// CSV of the live records as python3-dbfread reads them, printed as Python prints each value.
const char* const kDbfreadCsv = R"(
import csv, dbfread, sys
table = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
out = csv.writer(sys.stdout, lineterminator='\n')
out.writerow(table.field_names)
for record in table:
    out.writerow(['' if v is None else str(v) for v in record.values()])
)";

// Runs the JSON script on the file and returns its parsed output. EXPECT is used because ASSERT
// only works in a function that returns void, so after a script failure the code goes on: output
// that does not parse gives an empty object, and the caller's own comparisons then fail too.
QJsonObject readWithDbfread(const QString& file)
{
    const PythonResult result = runPython(QString::fromUtf8(kDbfreadJson), {file});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    return QJsonDocument::fromJson(result.out).object();
}

// What python3-dbfread gives for a value read by this library, as [type, str()] or null.
QJsonValue expectedCell(const dbase::Field& field, const QVariant& value)
{
    // This library reads a blank field of any type as null, while python3-dbfread gives an empty
    // str for a character field and None for the rest. A null memo therefore maps to JSON null,
    // not to an empty text.
    if (value.isNull())
        return field.type == 'C' ? QJsonValue(QJsonArray {QStringLiteral("str"), QString()}) : QJsonValue();
    auto cell = [](const char* type, const QString& text) { return QJsonArray {QString::fromLatin1(type), text}; };
    // The type of the value decides, not the type of the field: one N field may hold a LongLong
    // and another a Double, and Python shows the same split as int and float.
    switch (value.typeId()) {
    case QMetaType::QString:
        return cell("str", value.toString());
    case QMetaType::LongLong:
        return cell("int", QString::number(value.toLongLong()));
    case QMetaType::QDate:
        return cell("date", value.toDate().toString(Qt::ISODate));
    case QMetaType::Bool:
        return cell("bool", value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
    // Python writes a whole float with a trailing ".0", while Qt drops it: 2.0 comes out as "2"
    // and becomes "2.0", 40.5 stays as it is. A text with an exponent, such as "1e-05", gets no
    // suffix, as in Python.
    case QMetaType::Double: {
        // str(float) of the shortest text that reads back as the same double
        QString text = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
        return cell("float", text);
    }
    // A bare string equals neither a [type, text] pair nor null, so a value of an unforeseen type
    // fails the comparison and is named in its output.
    default:
        return QJsonValue(QStringLiteral("unexpected type"));
    }
}

class DbfInterop : public ::testing::Test
{
protected:
    // Every test gets its own fixture object and so its own directory, which is removed with its
    // files when the fixture is destroyed. File names need to differ only within one test.
    QTemporaryDir dir;
    // A skip raised in SetUp keeps the test body from running, so the tests themselves need no
    // check.
    void SetUp() override { SKIP_WITHOUT_PYTHON(); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The rows of every kind of value that the program's tables hold.
    static std::vector<std::vector<QVariant>> sampleRows()
    {
        // The columns follow the field list in writeSample. Other tests rely on positions: row 0
        // is compared with literal values and row 2 is the one marked deleted. Row 3 has only a
        // memo, 17 characters repeated 80 times, so 1360 bytes in code page 1251 and more than two
        // 512-byte blocks. Row 4 holds the largest number that fits ten digits, which is too big
        // for an int, and a text whose leading spaces must survive.
        return {
            {1, QStringLiteral("Бензин АИ-95"), 40.5, 1234.56, QDate(2008, 3, 15), true,
                QStringLiteral("Заправка на трассе М-4, чек \"Лукойл\"\r\nвторая строка")},
            {2, QStringLiteral("Масло моторное 5W-40"), -0.25, 0.0, QDate(1999, 12, 31), false, QString()},
            {3, QStringLiteral("Удалённая запись"), 1.0, 2.0, QDate(2010, 1, 2), QVariant(), QStringLiteral("удалено")},
            {QVariant(), QString(), QVariant(), QVariant(), QVariant(), QVariant(),
                QStringLiteral("Длинная заметка. ").repeated(80)},
            {qlonglong(9999999999), QStringLiteral("  с отступом"), 99999.99, 0.001, QDate(2024, 2, 29), true,
                QStringLiteral("ё")},
        };
    }

    // Creates the table, appends the sample rows in order and marks record 2 as deleted. The local
    // table handle is gone when the path is returned, so the caller can open the file afresh or
    // hand it to another program.
    QString writeSample(const char* name, bool dBase4Memo)
    {
        const QString file = path(name);
        dbase::CreateOptions options;
        options.dBase4Memo = dBase4Memo;
        Table::create(file,
            {{u"ID"_s, 'N', 10}, {u"NAME"_s, 'C', 100}, {u"VALUE1"_s, 'N', 12, 2}, {u"RATIO"_s, 'F', 12, 3},
                {u"DATE2"_s, 'D'}, {u"ISONE"_s, 'L'}, {u"COMMENT"_s, 'M'}},
            options);
        auto table = Table::open(file, OpenMode::Shared);
        for (const auto& row : sampleRows())
            table->appendRecord(row);
        // Marking sets a flag and leaves the record in place: the table still counts five records,
        // four live and one deleted.
        table->setDeleted(2, true);
        return file;
    }

    // Builds from this library's reading the same JSON that the script prints, then compares the
    // field names, the live records and the deleted ones. Both sides keep file order within each
    // group, so a record that is misplaced or has the wrong deletion flag shows up as a
    // difference.
    static void expectSameAsDbfread(const Table& table, const QJsonObject& read)
    {
        QJsonArray names;
        for (const dbase::Field& f : table.fields())
            names.append(f.name);
        EXPECT_EQ(read[QStringLiteral("fields")].toArray(), names);
        QJsonArray live;
        QJsonArray deleted;
        // recordCount includes deleted records, so one pass over all indexes fills both lists.
        for (std::uint32_t r = 0; r < table.recordCount(); ++r) {
            QJsonArray row;
            const std::vector<QVariant> values = table.record(r);
            for (std::size_t f = 0; f < values.size(); ++f)
                row.append(expectedCell(table.fields()[f], values[f]));
            (table.isDeleted(r) ? deleted : live).append(row);
        }
        EXPECT_EQ(read[QStringLiteral("records")].toArray(), live)
            << QJsonDocument(read[QStringLiteral("records")].toArray()).toJson().constData();
        EXPECT_EQ(read[QStringLiteral("deleted")].toArray(), deleted);
    }
};

TEST_F(DbfInterop, TablesWrittenByPythonDbfAreRead)
{
    const QString file = path("pay.dbf");
    // In a raw string C++ leaves backslashes alone, so it is Python that turns \r\n in the memo
    // text into a line break. The None values and empty texts test how blanks come back.
    const PythonResult written = runPython(QStringLiteral(R"(
import datetime, dbf, sys
table = dbf.Table(sys.argv[1], 'name C(40); value1 N(12,2); count1 N(10,3); id N(10,0); date2 D; isone L; comment M',
                  dbf_type='db3', codepage='cp1251')
table.open(dbf.READ_WRITE)
table.append(('Бензин АИ-95', 1234.56, 40.125, 1, datetime.date(2008, 3, 15), True,
              'Заправка на трассе\r\nчек утерян'))
table.append(('Масло моторное 5W-40', -0.5, None, 2, None, False, ''))
table.append(('Удалённая запись', 1.0, 2.0, 3, datetime.date(1999, 12, 31), None, 'удалено'))
table.append(('', None, None, None, None, None, 'Длинная заметка. ' * 80))
dbf.delete(table[2])
table.close()
)"),
        {file});
    // Without the written file nothing below has a meaning, so the test stops here.
    ASSERT_EQ(written.exitCode, 0) << written.err.constData();

    auto table = Table::open(file, OpenMode::Shared);
    EXPECT_EQ(table->codePage(), 1251);
    EXPECT_EQ(table->memoLayout(), dbase::MemoLayout::DBase3);
    ASSERT_EQ(table->recordCount(), 4u);
    // The field was declared as "value1", so the lookup has to ignore case.
    EXPECT_EQ(table->fieldIndex(u"Value1"), 1);
    // Empty texts and empty memos are expected as null, just like the fields that Python wrote as
    // None.
    const std::vector<std::vector<QVariant>> expected = {
        {QStringLiteral("Бензин АИ-95"), 1234.56, 40.125, qlonglong(1), QDate(2008, 3, 15), true,
            QStringLiteral("Заправка на трассе\r\nчек утерян")},
        {QStringLiteral("Масло моторное 5W-40"), -0.5, QVariant(), qlonglong(2), QVariant(), false, QVariant()},
        {QStringLiteral("Удалённая запись"), 1.0, 2.0, qlonglong(3), QDate(1999, 12, 31), QVariant(),
            QStringLiteral("удалено")},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
            QStringLiteral("Длинная заметка. ").repeated(80)},
    };
    for (std::uint32_t r = 0; r < 4; ++r) {
        const std::vector<QVariant> row = table->record(r);
        for (std::size_t f = 0; f < row.size(); ++f) {
            SCOPED_TRACE(testing::Message() << "record " << r << ", field " << f);
            // Nullness is compared on its own first, so a blank number that reads as 0 or a blank
            // logical that reads as false cannot pass for a missing value.
            EXPECT_EQ(row[f].isNull(), expected[r][f].isNull());
            if (!expected[r][f].isNull()) {
                EXPECT_EQ(row[f], expected[r][f]) << row[f].toString().toStdString();
            }
        }
    }
    EXPECT_FALSE(table->isDeleted(1));
    EXPECT_TRUE(table->isDeleted(2));

    // Written back here, the table still reads in python3-dbf.
    table->writeRecord(1,
        {QStringLiteral("Масло трансмиссионное"), 10.0, 1.5, 2, QDate(2008, 4, 1), true, QStringLiteral("заменено")});
    // The null number and the null memo check that blanks written here are also understood on the
    // other side.
    table->appendRecord({QStringLiteral("Новая"), 0.01, QVariant(), 5, QDate(2008, 5, 1), false, QVariant()});
    // Each record has to stay on one output line for the split below, so line breaks inside a memo
    // become slashes. The rstrip removes the padding that fills character fields to their full
    // width.
    const PythonResult read = runPython(QStringLiteral(R"(
import dbf, sys
table = dbf.Table(sys.argv[1])
table.open()
for record in table:
    print(dbf.is_deleted(record), '|'.join(str(v).rstrip().replace('\r\n', '/') for v in record))
table.close()
)"),
        {file});
    ASSERT_EQ(read.exitCode, 0) << read.err.constData();
    const QStringList lines = QString::fromUtf8(read.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four records from Python and one appended here; the deleted one is still listed and keeps
    // index 2. The ASSERT also guards the indexing that follows.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], QStringLiteral("False Масло трансмиссионное|10.0|1.5|2|2008-04-01|True|заменено"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("True Удалённая запись")));
    // A blank number comes back as None, but a blank memo as an empty text, hence nothing after
    // the last bar.
    EXPECT_EQ(lines[4], QStringLiteral("False Новая|0.01|None|5|2008-05-01|False|"));
}

TEST_F(DbfInterop, DbfreadReadsTablesWrittenHere)
{
    // The two layouts use different file names, so the second table does not meet the files of the
    // first.
    for (bool dBase4 : {false, true}) {
        SCOPED_TRACE(dBase4 ? "dBase IV memo" : "dBase III memo");
        const QString file = writeSample(dBase4 ? "memo4.dbf" : "memo3.dbf", dBase4);
        const QJsonObject read = readWithDbfread(file);
        // writeSample sets no code page, so this checks the default of CreateOptions.
        EXPECT_EQ(read[QStringLiteral("encoding")].toString(), QStringLiteral("cp1251"));
        auto table = Table::open(file, OpenMode::Shared);
        expectSameAsDbfread(*table, read);
        // The values are the ones written, not merely the same on both sides.
        const QJsonArray first = read[QStringLiteral("records")].toArray()[0].toArray();
        EXPECT_EQ(first[0], (QJsonArray {QStringLiteral("int"), QStringLiteral("1")}));
        EXPECT_EQ(first[2], (QJsonArray {QStringLiteral("float"), QStringLiteral("40.5")}));
        EXPECT_EQ(first[4], (QJsonArray {QStringLiteral("date"), QStringLiteral("2008-03-15")}));
        EXPECT_EQ(first[5], (QJsonArray {QStringLiteral("bool"), QStringLiteral("True")}));
        EXPECT_EQ(read[QStringLiteral("records")].toArray().size(), 4);
        EXPECT_EQ(read[QStringLiteral("deleted")].toArray().size(), 1);
    }
}

TEST_F(DbfInterop, DbfreadReadsTablesPackedHere)
{
    const QString file = writeSample("pay.dbf", false);
    {
        // The inner block closes this shared handle before Python reads the file and before the
        // exclusive open further down.
        auto table = Table::open(file, OpenMode::Shared);
        // A rewritten memo leaves an orphan block for the packing to drop.
        std::vector<QVariant> row = table->record(0);
        row[6] = QStringLiteral("исправленная заметка");
        table->writeRecord(0, row);
    }
    // Taken after the memo was rewritten, so the comparison with the packed table also covers the
    // moved text.
    const QJsonObject before = readWithDbfread(file);
    {
        // Packing rewrites the table, so it is opened exclusively here. Of the five records the
        // deleted one goes and four remain.
        auto table = Table::open(file, OpenMode::Exclusive);
        table->pack();
        EXPECT_EQ(table->recordCount(), 4u);
    }
    const QJsonObject after = readWithDbfread(file);
    // Packing may renumber records and move memo blocks, but the live values and their order must
    // stay the same.
    EXPECT_EQ(after[QStringLiteral("records")], before[QStringLiteral("records")]);
    EXPECT_TRUE(after[QStringLiteral("deleted")].toArray().isEmpty());
    auto table = Table::open(file, OpenMode::Shared);
    expectSameAsDbfread(*table, after);
}

#ifdef RULMO_DBF_EXE
// Runs the command-line tool for at most a minute and returns its standard output. Without an
// exitCode pointer the run has to end with 0, and the tool's error text is shown if it does not; a
// caller that expects a failure passes the pointer and checks the code itself.
QByteArray runTool(const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(RULMO_DBF_EXE), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    if (exitCode)
        *exitCode = process.exitCode();
    else
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return process.readAllStandardOutput();
}

TEST_F(DbfInterop, DumpPrintsWhatDbfreadReads)
{
    // Both memo layouts are dumped, since the memo text is part of the CSV.
    std::vector<QString> files = {writeSample("memo3.dbf", false), writeSample("memo4.dbf", true)};
    // A table of python3-dbf, numbers of every shape, and one in code page 866.
    const QString foreign = path("foreign.dbf");
    // The values are picked for their edges. The comma and quotes in the first name force CSV
    // quoting. 12345678901234567 is beyond the 53 bits a double holds exactly, so a detour through
    // double would print a last digit of 8. 123456789.123456789 fills all 19 characters of its
    // field, and the last record is blank throughout.
    const PythonResult written = runPython(QStringLiteral(R"(
import datetime, dbf, sys
table = dbf.Table(sys.argv[1], 'name C(20); qty N(8,0); price N(12,2); big N(19,0); f F(19,9); day D; ok L',
                  dbf_type='db3', codepage='cp866')
table.open(dbf.READ_WRITE)
table.append(('Ёжик, "в тумане"', -0, 0.1, 12345678901234567, 1e-5, datetime.date(2001, 9, 9), False))
table.append(('  x', 7, -1234567.89, -5, 123456789.123456789, None, True))
table.append((None, None, None, None, None, None, None))
table.close()
)"),
        {foreign});
    ASSERT_EQ(written.exitCode, 0) << written.err.constData();
    files.push_back(foreign);
    // Texts another program might leave in number fields: no decimals, a comma, padding zeros.
    const QString odd = path("odd.dbf");
    // Each record is raw text: one byte for the deletion mark, a space meaning live, then exactly
    // 8 characters for N and 10 for F with no separator. The padding must keep these widths, or
    // the following field shifts.
    writeFile(odd,
        tableBytes(0x03, {{"N", 'N', 8, 2}, {"F", 'F', 10, 0}},
            {" " + QByteArray("   12   ") + "       1e3", " " + QByteArray("   1,5  ") + "   0012.5 ",
                " " + QByteArray(" -000.00") + "1.25E-7   "}));
    files.push_back(odd);

    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray dumped = runTool({QStringLiteral("dump"), file});
        const PythonResult python = runPython(QString::fromUtf8(kDbfreadCsv), {file});
        ASSERT_EQ(python.exitCode, 0) << python.err.constData();
        // The whole output is compared, header row, quoting and line ends included, so the tool
        // has to print numbers exactly as Python does.
        EXPECT_EQ(QString::fromUtf8(dumped), QString::fromUtf8(python.out));
    }
}

TEST_F(DbfInterop, ToolShowsDeletedRecordsInfoAndPacks)
{
    const QString file = writeSample("pay.dbf", false);
    // With --deleted the dump gets a leading column headed "*", which is empty for live records
    // and holds "*" for deleted ones.
    const QStringList lines = QString::fromUtf8(runTool({QStringLiteral("dump"), QStringLiteral("--deleted"), file}))
                                  .split(QLatin1Char('\n'));
    // The first memo contains a line break, so lines and records do not match one to one. Only the
    // first two lines are indexed, and the second is compared just up to its memo.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("*,ID,NAME,VALUE1,RATIO,DATE2,ISONE,COMMENT"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(",1,Бензин АИ-95,40.5,1234.56,2008-03-15,True,")));
    // The deleted record is looked for in the unsplit text, because its line number depends on the
    // memos before it. Its blank logical value leaves two commas in a row.
    const QString text = QString::fromUtf8(runTool({QStringLiteral("dump"), QStringLiteral("--deleted"), file}));
    EXPECT_TRUE(text.contains(QStringLiteral("\n*,3,Удалённая запись,1.0,2.0,2010-01-02,,удалено\n")));

    const QString info = QString::fromUtf8(runTool({QStringLiteral("info"), file}));
    // The count includes the deleted record.
    EXPECT_TRUE(info.contains(QStringLiteral("Записей: 5"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("кодовая страница 1251")));
    EXPECT_TRUE(info.contains(QStringLiteral("VALUE1"))) << info.toStdString();

    // Packing changes the file, so it comes after the checks that need the deleted record.
    EXPECT_TRUE(QString::fromUtf8(runTool({QStringLiteral("pack"), file})).contains(QStringLiteral("удалено 1")));
    EXPECT_FALSE(QString::fromUtf8(runTool({QStringLiteral("dump"), file})).contains(QStringLiteral("Удалённая")));

    // Passing the pointer turns off the zero check in runTool. A file that cannot be opened gives
    // 1, an unknown command gives 2.
    int exitCode = 0;
    runTool({QStringLiteral("dump"), path("missing.dbf")}, &exitCode);
    EXPECT_EQ(exitCode, 1);
    runTool({QStringLiteral("frobnicate"), file}, &exitCode);
    EXPECT_EQ(exitCode, 2);
}
#endif

} // namespace
