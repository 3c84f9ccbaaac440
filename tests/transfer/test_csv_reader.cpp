// The CSV reader: encodings, separators, quoting and line ends as other programs write them, and
// the faults it names with their line.

#include "transfer/csv_reader.h"

#include "tests/support/test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using transfer::TextEncoding;

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// What parseCsv has to return for one record. Null and empty strings compare equal in Qt, so the
// QString() entries below match an empty field of either kind.
struct Row
{
    int line;
    QStringList fields;
    // True where the reader had to add fields to reach the width of the header; the default lets
    // the rows of full width leave it out.
    bool padded = false;
};

// One input with everything the reader must find out by itself: parseCsv gets the bytes alone,
// with no hint of encoding or separator.
struct ReadCase
{
    const char* name;
    QByteArray bytes;
    TextEncoding encoding;
    QChar separator;
    QStringList header;
    std::vector<Row> rows;
};

// "Дата;Место\r\n15.03.2008;АЗС\r\n" in Windows-1251.
const QByteArray kWindows1251 = QByteArrayLiteral("\xC4\xE0\xF2\xE0;\xCC\xE5\xF1\xF2\xEE\r\n15.03.2008;\xC0\xC7\xD1\r\n");

// Builds the table of inputs on call. The first cases are the same small table in different
// encodings and share one header and one row, so a difference there comes from decoding and not
// from the content.
std::vector<ReadCase> readCases()
{
    const QStringList header {u"Дата"_s, u"Место"_s};
    const std::vector<Row> oneRow {{2, {u"15.03.2008"_s, u"АЗС"_s}}};
    // With one column there is no separator to find, and the expected answer is the semicolon. In
    // the case with a quoted header, a count of raw characters would find two commas against one
    // semicolon, so the quotes must be respected before the separator is chosen.
    return {
        {"utf8 with bom", QByteArrayLiteral("\xEF\xBB\xBF") + utf8(u"Дата;Место\r\n15.03.2008;АЗС\r\n"_s),
            TextEncoding::Utf8WithBom, u';', header, oneRow},
        {"utf8 without bom, LF", utf8(u"Дата;Место\n15.03.2008;АЗС\n"_s), TextEncoding::Utf8, u';', header, oneRow},
        {"windows-1251", kWindows1251, TextEncoding::Windows1251, u';', header, oneRow},
        {"ascii only, no final line end", QByteArrayLiteral("a;b\r\n1;2"), TextEncoding::Utf8, u';', {u"a"_s, u"b"_s},
            {{2, {u"1"_s, u"2"_s}}}},
        {"comma", utf8(u"Дата,Место\r\n15.03.2008,\"АЗС, юг\"\r\n"_s), TextEncoding::Utf8, u',', header,
            {{2, {u"15.03.2008"_s, u"АЗС, юг"_s}}}},
        {"tab", utf8(u"Дата\tМесто\n15.03.2008\tАЗС; юг\n"_s), TextEncoding::Utf8, u'\t', header,
            {{2, {u"15.03.2008"_s, u"АЗС; юг"_s}}}},
        {"separators inside quotes of the header do not count", utf8(u"\"a,b,c\";d\n1;2\n"_s), TextEncoding::Utf8,
            u';', {u"a,b,c"_s, u"d"_s}, {{2, {u"1"_s, u"2"_s}}}},
        {"one column", utf8(u"Дата\n15.03.2008\n"_s), TextEncoding::Utf8, u';', {u"Дата"_s},
            {{2, {u"15.03.2008"_s}}}},
        {"doubled quotes and a separator inside quotes", utf8(u"a;b\r\n\"say \"\"hi\"\"\";\"x;y\"\r\n\"\";z\r\n"_s),
            TextEncoding::Utf8, u';', {u"a"_s, u"b"_s},
            {{2, {u"say \"hi\""_s, u"x;y"_s}}, {3, {QString(), u"z"_s}}}},
        {"line breaks inside quotes, and the lines after them counted", utf8(u"a;b\r\n\"one\r\ntwo\";\"x\ny\"\r\n3;4\r\n"_s),
            TextEncoding::Utf8, u';', {u"a"_s, u"b"_s},
            {{2, {u"one\r\ntwo"_s, u"x\ny"_s}}, {5, {u"3"_s, u"4"_s}}}},
        {"a quote inside an unquoted field is text", utf8(u"a;b\n12\" disc;2\n"_s), TextEncoding::Utf8, u';',
            {u"a"_s, u"b"_s}, {{2, {u"12\" disc"_s, u"2"_s}}}},
        {"empty lines and lines of empty fields are skipped", utf8(u"\r\na;b\r\n\r\n1;2\r\n;\r\n\r\n3;4\r\n\r\n"_s),
            TextEncoding::Utf8, u';', {u"a"_s, u"b"_s}, {{4, {u"1"_s, u"2"_s}}, {7, {u"3"_s, u"4"_s}}}},
        {"a short row is padded", utf8(u"a;b;c\n1\n1;2\n"_s), TextEncoding::Utf8, u';', {u"a"_s, u"b"_s, u"c"_s},
            {{2, {u"1"_s, QString(), QString()}, true}, {3, {u"1"_s, u"2"_s, QString()}, true}}},
        {"empty fields after the last column are dropped", utf8(u"a;b\n1;2;;\n"_s), TextEncoding::Utf8, u';',
            {u"a"_s, u"b"_s}, {{2, {u"1"_s, u"2"_s}}}},
        {"header names trimmed, fields kept as written", utf8(u" a ; b\n 1 ; 2 \n"_s), TextEncoding::Utf8, u';',
            {u"a"_s, u"b"_s}, {{2, {u" 1 "_s, u" 2 "_s}}}},
        {"a header only", utf8(u"a;b\r\n"_s), TextEncoding::Utf8, u';', {u"a"_s, u"b"_s}, {}},
    };
}

TEST(CsvReader, ReadsWhatOtherProgramsWrite)
{
    // The vector returned by readCases lives until the loop ends, so the reference to its elements
    // stays valid.
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        const transfer::CsvTable table = transfer::parseCsv(c.bytes);
        EXPECT_EQ(table.encoding, c.encoding);
        EXPECT_EQ(table.separator, c.separator);
        EXPECT_EQ(table.header, c.header);
        // Stops the test on a different count, because the loop below indexes both vectors by the
        // expected size.
        ASSERT_EQ(table.rows.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(table.rows[i].line, c.rows[i].line) << i;
            EXPECT_EQ(table.rows[i].fields, c.rows[i].fields) << i;
            EXPECT_EQ(table.rows[i].padded, c.rows[i].padded) << i;
        }
    }
}

// Checks the faults through CsvError alone: its line and its message have to agree with each other
// and with the table.
TEST(CsvReader, NamesTheLineOfWhatItCannotRead)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        int line;
        const char* part;
    } cases[] = {
        {"a quote left open", utf8(u"a;b\n1;2\n\"open;3\n4;5\n"_s), 3, "не закрыта"},
        {"a quote left open in the header", utf8(u"\"a;b\n"_s), 1, "не закрыта"},
        {"text after a closing quote", utf8(u"a;b\n1;2\n\"x\"y;3\n"_s), 3, "после закрывающей кавычки"},
        {"more fields than the header", utf8(u"a;b\n1;2;3\n"_s), 2, "полей 3, а в заголовке 2"},
        {"no header", utf8(u"\r\n\r\n"_s), 1, "нет строки заголовка"},
        {"an empty file", QByteArray(), 1, "нет строки заголовка"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The result is dropped on purpose: returning at all is the failure, and the next
            // statement records it.
            transfer::parseCsv(c.bytes);
            ADD_FAILURE() << "read";
        } catch (const transfer::CsvError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_TRUE(e.message().startsWith(u"Строка %1: "_s.arg(c.line))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.part))) << e.message().toStdString();
        }
    }
}

TEST(CsvReader, ReadsAFileAndNamesOneItCannotOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"in.csv"_s);
    // Writes the Windows-1251 bytes unchanged, so the file passes through the same detection of
    // encoding as bytes handed to parseCsv.
    testsupport::writeFile(path, kWindows1251);
    const transfer::CsvTable table = transfer::readCsvFile(path);
    EXPECT_EQ(table.header, QStringList({u"Дата"_s, u"Место"_s}));
    EXPECT_EQ(table.encoding, TextEncoding::Windows1251);
    // A file that cannot be opened is reported as rulmo::FileError, a different type from the
    // CsvError used for bad content, so callers must handle both.
    EXPECT_THROW(transfer::readCsvFile(dir.filePath(u"missing.csv"_s)), rulmo::FileError);
}

} // namespace

