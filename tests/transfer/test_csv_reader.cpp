// The CSV reader: encodings, separators, quoting and line ends as other programs write them, and
// the faults it names with their line.

#include "transfer/csv_reader.h"

#include "tests/support/test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using transfer::TextEncoding;

// The reader takes raw bytes, so cases are written as text and encoded here. toUtf8() adds no byte
// order mark; a case that wants one puts EF BB BF in front itself.
QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// What one data row must come out as. Header lines get no Row; they are compared through
// ReadCase::header.
struct Row
{
    int line;
    QStringList fields;
    // True when the row had fewer fields than the header and empty ones were added: "1" under
    // "a;b;c" becomes three fields. The default lets the cases with full rows leave it out.
    bool padded = false;
};

// One input with everything parseCsv must find in it: the detected encoding and separator as well
// as the content.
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

// Builds the table for ReadsWhatOtherProgramsWrite. Empty expected fields are written as
// QString(), which compares equal to an empty string, so the cases do not tell null from empty.
std::vector<ReadCase> readCases()
{
    // Shared by the first three cases, which differ in encoding and line ends but must decode to
    // the same text.
    const QStringList header {u"Дата"_s, u"Место"_s};
    const std::vector<Row> oneRow {{2, {u"15.03.2008"_s, u"АЗС"_s}}};
    // The separator is judged from the header outside quotes: "a,b,c";d has two commas but splits
    // at the semicolon. With no separator in the header, ";" is expected. Surplus empty fields are
    // dropped without setting padded, so "1;2;;" under two columns gives two fields, while "1;2;3"
    // is an error in the next test.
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
        // "Имя\r\nФёдор\r\n": "Фё" happens to be a valid UTF-8 pair, the rest is not UTF-8 at all.
        {"windows-1251 with a byte pair that is also UTF-8", QByteArrayLiteral("\xC8\xEC\xFF\r\n\xD4\xB8\xE4\xEE\xF0\r\n"),
            TextEncoding::Windows1251, u';', {u"Имя"_s}, {{2, {u"Фёдор"_s}}}},
    };
}

TEST(CsvReader, ReadsWhatOtherProgramsWrite)
{
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        const transfer::CsvTable table = transfer::parseCsv(c.bytes);
        EXPECT_EQ(table.encoding, c.encoding);
        EXPECT_EQ(table.separator, c.separator);
        EXPECT_EQ(table.header, c.header);
        // Must stop the test on a mismatch, because the loop below indexes table.rows by the
        // expected count and would run past the end of a shorter result.
        ASSERT_EQ(table.rows.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(table.rows[i].line, c.rows[i].line) << i;
            EXPECT_EQ(table.rows[i].fields, c.rows[i].fields) << i;
            EXPECT_EQ(table.rows[i].padded, c.rows[i].padded) << i;
        }
    }
}

TEST(CsvReader, NamesTheLineOfWhatItCannotRead)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        int line;
        // A fragment the message must contain, kept as UTF-8 bytes and decoded with
        // QString::fromUtf8 when compared.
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
            transfer::parseCsv(c.bytes);
            // Reached only if parseCsv returned without throwing. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const transfer::CsvError& e) {
            EXPECT_EQ(e.line(), c.line);
            // The number in the text must agree with line(), since the two could drift apart if
            // they were set separately.
            EXPECT_TRUE(e.message().startsWith(u"Строка %1: "_s.arg(c.line))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.part))) << e.message().toStdString();
        }
    }
}

// Bytes that are no CSV text or too much of one: each refused with its line and a short message.
TEST(CsvReader, RefusesHostileBytesWithTheirLineAndAShortMessage)
{
    // One byte over the field limit, the smallest size that must be refused.
    const QByteArray bigField(transfer::kMaxFieldBytes + 1, 'x');
    // Ten bytes under the field limit, so no single field is refused and five of them in a row,
    // about 5 MB, run into the 4 MB row limit instead.
    const QByteArray nearlyBig(transfer::kMaxFieldBytes - 10, 'y');
    // The arrays holding NUL bytes are given a length, because the constructor would otherwise
    // stop at the first NUL. An oversized quoted field is reported on the line where it starts, 2,
    // despite its 600000 line breaks, but a NUL on its own line, 3, though its field opens on 2.
    const struct
    {
        const char* name;
        QByteArray bytes;
        int line;
        // Every part must occur in the message. Byte positions within a line count from 1 and
        // those from the file's start count from 0: the two lines before the bad one take 20 + 18
        // = 38 bytes and "16.03.2008;" takes 11, so 0xC0 is byte 12 of its line and 38 + 11 = 49
        // in the file. With a byte order mark, its three bytes count too, which makes the first
        // letter byte 4.
        QStringList parts;
    } cases[] = {
        {"a field over 1 MB", "a;b\n1;2\n3;" + bigField + "\n", 3, {u"поле 2 длиннее 1 МБ"_s}},
        {"a quoted field over 1 MB over many lines", "a;b\n1;\"" + QByteArray(600000, '\n') + bigField + "\"\n", 2,
            {u"поле 2 длиннее 1 МБ"_s}},
        {"a row over 4 MB of fields under 1 MB",
            "a;b;c;d;e\n" + nearlyBig + ";" + nearlyBig + ";" + nearlyBig + ";" + nearlyBig + ";" + nearlyBig + "\n", 2,
            {u"строка длиннее 4 МБ"_s}},
        {"invalid UTF-8 in a UTF-8 file, readable as Windows-1251",
            utf8(u"Дата;Место\n15.03.2008;АЗС\n"_s) + QByteArrayLiteral("16.03.2008;\xC0\xC7\xD1\n"), 3,
            {u"не в UTF-8: байт 12 этой строки (49 от начала файла) равен 0xC0"_s,
                u"если файл в Windows-1251, строка в нём читается как «16.03.2008;АЗС»"_s}},
        {"a UTF-8 sequence cut off at the end of the file", utf8(u"Дата;Место\n15.03.2008;АЗ"_s) + "\xD0", 2,
            {u"байт 16 этой строки"_s, u"равен 0xD0"_s}},
        {"a UTF-8 byte order mark over Windows-1251",
            QByteArrayLiteral("\xEF\xBB\xBF") + kWindows1251, 1,
            {u"файл начинается с метки порядка байт UTF-8, но его текст не в UTF-8: байт 4 этой строки"_s,
                u"читается как «\u043F\u00BB\u0457Дата;Место»"_s}},
        {"a NUL inside a field", QByteArray("a;b\n1;2\n3;x\0y\n", 14), 3, {u"в поле 2 стоит нулевой байт (NUL)"_s}},
        {"a NUL inside a quoted field", QByteArray("a;b\n\"x\ny\0\";1\n", 14), 3, {u"в поле 1 стоит нулевой байт"_s}},
        {"UTF-16", QByteArray("\xFF\xFE" "a\0;\0b\0\n\0", 10), 1, {u"файл в UTF-16"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            transfer::parseCsv(c.bytes);
            ADD_FAILURE() << "read";
        } catch (const transfer::CsvError& e) {
            EXPECT_EQ(e.line(), c.line) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(u"Строка %1: "_s.arg(c.line))) << e.message().toStdString();
            for (const QString& part : c.parts)
                EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
            // Holds even where the offending field is over a megabyte, so a message cannot carry
            // the whole value. The printed text is cut as well, to keep a failure readable.
            EXPECT_LT(e.message().size(), 400) << e.message().left(400).toStdString();
        }
    }
}

TEST(CsvReader, QuotesAtMostEightyCharactersOfAValue)
{
    EXPECT_EQ(rulmo::valueExcerpt(u"короткое"_s), u"короткое"_s);
    EXPECT_EQ(rulmo::valueExcerpt(QString(80, u'я')), QString(80, u'я'));
    // The ellipsis comes on top of the 80 characters kept, so a shortened value is 81 long;
    // exactly 80 characters pass unchanged.
    EXPECT_EQ(rulmo::valueExcerpt(QString(81, u'я')), QString(80, u'я') + u"…"_s);
    // A character outside the BMP is never cut in half.
    const QString emoji = QString(79, u'a') + QString::fromUcs4(U"\U0001F600") + u"b"_s;
    // The emoji takes two UTF-16 units, the 80th and 81st of 82. Keeping 80 would leave half a
    // surrogate pair, so the cut moves back to 79.
    EXPECT_EQ(rulmo::valueExcerpt(emoji), QString(79, u'a') + u"…"_s);
}

// The reader holds one row at a time: the rows come as the file goes, with their lines, and the
// position grows to the file's size.
TEST(CsvReader, GivesRowsOneByOneAndItsPosition)
{
    QByteArray bytes = "Дата;Сумма\r\n";
    // The second field is quoted in each row, so the quoting path is exercised along with plain
    // fields.
    for (int i = 0; i < 50000; ++i)
        bytes += QByteArray::number(i) + ";\"" + QByteArray::number(i * 2) + "\"\r\n";
    transfer::CsvReader reader(bytes);
    // The header is available before the first call of next(), and next() then starts with the
    // first data row.
    EXPECT_EQ(reader.header(), QStringList({u"Дата"_s, u"Сумма"_s}));
    EXPECT_EQ(reader.size(), bytes.size());
    transfer::CsvRow row;
    int count = 0;
    qint64 position = 0;
    while (reader.next(row)) {
        ASSERT_EQ(row.line, count + 2);
        ASSERT_EQ(row.fields, QStringList({QString::number(count), QString::number(count * 2)}));
        // The position may stay where it is between rows but must not go back.
        ASSERT_GE(reader.position(), position);
        position = reader.position();
        ++count;
    }
    EXPECT_EQ(count, 50000);
    // Once next() has returned false, the position has to equal size(), with no bytes left over.
    EXPECT_EQ(reader.position(), bytes.size());
}

// Covers the path through a file on disk: the bytes get the same encoding detection as in memory,
// and a missing file raises rulmo::FileError rather than CsvError, which the tests above expect
// for bad content.
TEST(CsvReader, ReadsAFileAndNamesOneItCannotOpen)
{
    // Removes the folder and the file in it when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"in.csv"_s);
    testsupport::writeFile(path, kWindows1251);
    const transfer::CsvTable table = transfer::readCsvFile(path);
    EXPECT_EQ(table.header, QStringList({u"Дата"_s, u"Место"_s}));
    EXPECT_EQ(table.encoding, TextEncoding::Windows1251);
    EXPECT_THROW(transfer::readCsvFile(dir.filePath(u"missing.csv"_s)), rulmo::FileError);
}

} // namespace

