// Values in dBase records: every type written and read back, blanks, code pages, and values that
// do not fit their field.

#include "dbase/dbf_table.h"
#include "dbf_test_support.h"
#include "system/error.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

using dbase::FieldDefinition;
using dbase::OpenMode;
using dbase::Table;
using namespace dbftest;

namespace {

// Passes values through dBase tables in a temporary folder and checks them from two sides: the raw
// bytes in the record and the QVariant decoded from them. Tables come from Table::create where
// writing is under test, and from tableBytes with writeFile where the layout is one that other
// programs leave. Fields are mostly addressed by position, so the column order in makeAllTypes()
// and the field numbers in the case lists must change together. The folder belongs to the fixture
// object, which gtest builds anew for each test, so tests share no files.
class DbfValues : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Every type that new tables hold.
    QString makeAllTypes(const char* name = "all.dbf")
    {
        // Rows for this table need seven values in this order, from 0 for NAME to 6 for COMMENT.
        // The width counts the point and the sign: AMOUNT, 12 wide with 2 decimals, is exactly
        // filled by 123456789.12.
        const QString p = path(name);
        Table::create(p,
            {{u"NAME"_s, 'C', 20}, {u"ID"_s, 'N', 10}, {u"AMOUNT"_s, 'N', 12, 2}, {u"RATIO"_s, 'F', 14, 4},
                {u"DATE2"_s, 'D'}, {u"ISONE"_s, 'L'}, {u"COMMENT"_s, 'M'}});
        return p;
    }

    // Reads the whole record and cuts the field out of it. The offset counts from the start of the
    // record, where the deletion flag stands, so it must be applied to a full record buffer.
    static QByteArray rawField(const Table& table, std::uint32_t record, int field)
    {
        QByteArray raw(table.header().recordLength, '\0');
        table.readRaw(record, 1, raw.data());
        const dbase::Field& f = table.fields()[static_cast<std::size_t>(field)];
        return raw.mid(f.offset, f.length);
    }
};

TEST_F(DbfValues, EveryTypeReadsBackWithItsType)
{
    const QString p = makeAllTypes();
    {
        // The inner scope drops this table object before the file is opened again, so the checks
        // below read what reached the disk and not what the writer still held.
        auto table = Table::open(p, OpenMode::Shared);
        // appendRecord returns the zero-based number of the new record, hence 0 for the first one.
        EXPECT_EQ(table->appendRecord({QStringLiteral("Бензин АИ-95"), 42, 40.5, 1.2345, QDate(2008, 3, 15), true,
                      QStringLiteral("Заправка у дома\r\nвторая строка")}),
            0u);
    }
    auto table = Table::open(p, OpenMode::Shared);
    ASSERT_EQ(table->recordCount(), 1u);
    const std::vector<QVariant> row = table->record(0);
    EXPECT_EQ(row[0].typeId(), QMetaType::QString);
    EXPECT_EQ(row[0].toString(), QStringLiteral("Бензин АИ-95"));
    EXPECT_EQ(row[1].typeId(), QMetaType::LongLong);
    EXPECT_EQ(row[1].toLongLong(), 42);
    EXPECT_EQ(row[2].typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(row[2].toDouble(), 40.5);
    EXPECT_EQ(row[3].typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(row[3].toDouble(), 1.2345);
    EXPECT_EQ(row[4].toDate(), QDate(2008, 3, 15));
    EXPECT_EQ(row[5].typeId(), QMetaType::Bool);
    EXPECT_TRUE(row[5].toBool());
    EXPECT_EQ(row[6].toString(), QStringLiteral("Заправка у дома\r\nвторая строка"));
    // Field names are found without regard to letter case, and an unknown name gives -1 instead of
    // an exception.
    EXPECT_EQ(table->fieldIndex(u"comment"), 6);
    EXPECT_EQ(table->fieldIndex(u"Date2"), 4);
    EXPECT_EQ(table->fieldIndex(u"nothing"), -1);
}

struct WriteCase
{
    int field; // in makeAllTypes()
    QVariant in;
    // Left empty where the bytes are not to be compared; the loop then checks the decoded value
    // alone.
    QByteArray stored; // the field's bytes (not compared for text: see the code page test)
    QVariant out;
};

TEST_F(DbfValues, ValuesAreStoredAsDBaseTextAndReadBack)
{
    const QString p = makeAllTypes();
    // Numbers are right-justified and filled up to the field's decimals: 40.5 in the 12-wide
    // AMOUNT becomes seven blanks and 40.50. Text input may use a decimal comma or an exponent,
    // and leading zeros are dropped, so "0012" is stored as 12. A double without a fraction, such
    // as 3.0, is accepted by the whole-number field ID, and negative zero loses its sign.
    // 9999999999 takes up all ten places of ID. Dates are accepted as a QDate, as year-month-day
    // or as day.month.year, and are stored as eight digits.
    const WriteCase cases[] = {
        {0, QStringLiteral("Масло"), {}, QStringLiteral("Масло")},
        {0, QStringLiteral("  отступ"), {}, QStringLiteral("  отступ")},
        {0, QStringLiteral("хвост   "), {}, QStringLiteral("хвост")},
        // Trailing blanks are no content: they never make a text too long.
        {0, QStringLiteral("двадцать знаков тут!   "), {}, QStringLiteral("двадцать знаков тут!")},
        {1, 42, "        42", qlonglong(42)},
        {1, -7, "        -7", qlonglong(-7)},
        {1, QStringLiteral("0012"), "        12", qlonglong(12)},
        {1, 3.0, "         3", qlonglong(3)},
        {1, qlonglong(9999999999), "9999999999", qlonglong(9999999999)},
        {2, 40.5, "       40.50", 40.5},
        {2, QStringLiteral("40,5"), "       40.50", 40.5},
        {2, QStringLiteral("1.5e3"), "     1500.00", 1500.0},
        {2, -0.0, "        0.00", 0.0},
        {2, 0.1 + 0.2, "        0.30", 0.3}, // binary noise beyond a double's 15 digits is no digit
        {2, 123456789.12, "123456789.12", 123456789.12},
        {2, QStringLiteral("-12.500"), "      -12.50", -12.5},
        {3, 1.2345, "        1.2345", 1.2345},
        {4, QDate(2008, 3, 15), "20080315", QDate(2008, 3, 15)},
        {4, QStringLiteral("2008-02-29"), "20080229", QDate(2008, 2, 29)},
        {4, QStringLiteral("01.12.1999"), "19991201", QDate(1999, 12, 1)},
        {5, true, "T", true},
        {5, false, "F", false},
        {5, QStringLiteral("False"), "F", false},
        {5, 1, "T", true},
    };
    auto table = Table::open(p, OpenMode::Shared);
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.in.toString().toStdString());
        // The other six values stay null, so a failure can come only from the field under test.
        std::vector<QVariant> values(7);
        values[static_cast<std::size_t>(c.field)] = c.in;
        const std::uint32_t record = table->appendRecord(values);
        const QByteArray stored = rawField(*table, record, c.field);
        if (!c.stored.isEmpty()) {
            EXPECT_EQ(stored, c.stored);
        }
        const QVariant read = table->value(record, c.field);
        // The type is compared separately because QVariant equality converts between numeric
        // types: an int 42 equals a qlonglong 42, and a wrong type would pass the value check.
        EXPECT_EQ(read.typeId(), c.out.typeId());
        if (c.out.typeId() == QMetaType::Double) {
            EXPECT_DOUBLE_EQ(read.toDouble(), c.out.toDouble());
        } else {
            EXPECT_EQ(read, c.out);
        }
    }
}

TEST_F(DbfValues, NullIsWrittenBlankAndBlanksReadAsNull)
{
    const QString p = makeAllTypes();
    auto table = Table::open(p, OpenMode::Shared);
    table->appendRecord(std::vector<QVariant>(7));
    // Typed nulls, a blank string for a number and a null date must give the same record as the
    // invalid QVariants above.
    table->appendRecord({QString(), QString(), QStringLiteral("  "), QVariant(), QDate(), QVariant(), QString()});
    for (std::uint32_t r = 0; r < 2; ++r) {
        QByteArray raw(table->header().recordLength, '\0');
        table->readRaw(r, 1, raw.data());
        // The comparison covers the whole record. The deletion flag of a live record is a blank
        // too, and the memo field holds blanks instead of a block number when there is no text.
        EXPECT_EQ(raw, QByteArray(table->header().recordLength, ' ')) << r;
        for (const QVariant& v : table->record(r))
            EXPECT_TRUE(v.isNull()) << r;
    }

    // What other programs write for empty fields: zeros in dates, '?' in logicals, NULs in text.
    const QString other = path("other.dbf");
    // The pieces follow the field list: flag 1, NAME 5, DAY 8 and OK 1, N 5, F 8, together 28
    // bytes. The NULs come from a sized QByteArray because a string literal would end at the first
    // one.
    QByteArray record = " " + QByteArray(5, '\0') + "00000000?" + "     " + "        ";
    writeFile(other,
        tableBytes(
            0x03, {{"NAME", 'C', 5}, {"DAY", 'D', 8}, {"OK", 'L', 1}, {"N", 'N', 5}, {"F", 'F', 8, 2}}, {record}));
    auto read = Table::open(other, OpenMode::Shared);
    for (const QVariant& v : read->record(0))
        EXPECT_TRUE(v.isNull());
}

struct RefusedCase
{
    int field;
    QVariant value;
    // Held as UTF-8 and matched as a substring, so the rest of the message may be reworded freely.
    const char* reason; // a part of the message
};

TEST_F(DbfValues, ValueThatDoesNotFitIsRefusedAndNothingIsWritten)
{
    const QString p = path("fit.dbf");
    Table::create(p,
        {{u"NAME"_s, 'C', 5}, {u"ID"_s, 'N', 5}, {u"AMOUNT"_s, 'N', 8, 2}, {u"DAY"_s, 'D'}, {u"OK"_s, 'L'},
            {u"NOTE"_s, 'M'}});
    // The limits are counted in stored characters. -12345 needs six places in the five of ID, and
    // 123456.5 would become 123456.50, nine places in the eight of AMOUNT. 123456789.125 breaks
    // both the width and the decimals, and the width is what gets reported. Too many decimals are
    // refused, not rounded, so 1.234 fails with two decimals. For the logical field an integer 2
    // and a double 1.0 are both refused, although an integer 1 is accepted in the test above. The
    // byte 0x1A is refused in a memo because dBase III memo text ends at it.
    const RefusedCase cases[] = {
        {0, QStringLiteral("шестью"), "длиннее поля"},
        {0, QStringLiteral("日本"), "кодовой странице 1251"},
        {0, QDate(2008, 1, 1), "не текст"},
        {1, 123456, "столько цифр"},
        {1, QStringLiteral("-12345"), "столько цифр"},
        {1, 1.5, "только целые"},
        {1, QStringLiteral("12,01"), "только целые"},
        {1, QStringLiteral("двенадцать"), "не число"},
        {1, true, "не число"},
        {1, std::nan(""), "не число"},
        {1, 1e20, "столько цифр"},
        {2, 1.234, "не больше 2 знаков"},
        {2, QStringLiteral("0.001"), "не больше 2 знаков"},
        {2, 123456.5, "столько цифр"},
        {2, 1e308, "столько цифр"},
        {2, QStringLiteral("123456789.125"), "столько цифр"},
        {2, QStringLiteral("1.2.3"), "не число"},
        {3, QStringLiteral("2008-02-30"), "не дата"},
        {3, QStringLiteral("вчера"), "не дата"},
        {3, 20080101, "не дата"},
        {4, QStringLiteral("может быть"), "не логическое"},
        {4, 2, "не логическое"},
        {4, 1.0, "не логическое"},
        {5, QStringLiteral("текст \u263A"), "кодовой странице"},
        {5, QStringLiteral("конец\x1A текста"), "0x1A"},
    };
    {
        // One good record with a memo gives writeRecord(0) something it could damage, and puts
        // content into both files before the snapshots are taken.
        auto table = Table::open(p, OpenMode::Shared);
        table->appendRecord({QStringLiteral("было"), 1, 2.5, QDate(2001, 2, 3), true, QStringLiteral("текст")});
    }
    const QByteArray before = readFile(p);
    // The memo text lives in its own file, so a value written there before the refusal would not
    // show in the .dbf bytes.
    const QByteArray memoBefore = readFile(dir.filePath(QStringLiteral("fit.dbt")));
    auto table = Table::open(p, OpenMode::Shared);
    for (const RefusedCase& c : cases) {
        std::vector<QVariant> values(6);
        values[static_cast<std::size_t>(c.field)] = c.value;
        // Appending and overwriting are separate entry points, and both have to check the values
        // before they touch the files.
        for (bool append : {true, false}) {
            try {
                if (append)
                    table->appendRecord(values);
                else
                    table->writeRecord(0, values);
                // Reached when the call returns normally. An exception of another type is not
                // caught here, so gtest reports it as a failure as well.
                ADD_FAILURE() << "accepted " << c.value.toString().toStdString();
            } catch (const rulmo::ConversionError& e) {
                const QString message = e.message();
                EXPECT_TRUE(message.contains(QStringLiteral("fit.dbf"))) << message.toStdString();
                EXPECT_TRUE(message.contains(table->fields()[static_cast<std::size_t>(c.field)].name))
                    << message.toStdString();
                EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
                // Rejected text must be quoted unchanged. For other types the spelling in the
                // message is left open.
                if (c.value.typeId() == QMetaType::QString) {
                    EXPECT_TRUE(message.contains(c.value.toString())) << message.toStdString();
                }
            }
        }
    }
    // A row with one value for six fields is refused as a whole; the missing ones are not filled
    // with nulls.
    EXPECT_THROW(table->appendRecord({QStringLiteral("мало")}), rulmo::ConversionError);
    // Byte equality takes in the header, so a record count raised by a refused append would be
    // noticed too.
    EXPECT_EQ(readFile(p), before);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("fit.dbt"))), memoBefore);
}

struct CodePageCase
{
    std::uint8_t languageDriver;
    int codePage;
    QString text;
    // Written without the padding blanks, which the loop adds.
    QByteArray bytes;
};

TEST_F(DbfValues, TextIsConvertedWithTheCodePageOfTheLanguageDriver)
{
    // Driver byte 0x00 must give 1251, the same page as 0xC9. In the byte literals a character
    // that is itself a hex digit has to be escaped after a \x escape: the 1 after \xB9 is \x31 and
    // the d after \xF3 is \x64, otherwise the compiler would read them as part of the preceding
    // number.
    const CodePageCase cases[] = {
        {0xC9, 1251, QStringLiteral("Ёлка №1"), "\xA8\xEB\xEA\xE0 \xB9\x31"},
        {0x00, 1251, QStringLiteral("Я"), "\xDF"},
        {0x26, 866, QStringLiteral("Ёж Я"), "\xF0\xA6 \x9F"},
        {0x65, 866, QStringLiteral("ящик"), "\xEF\xE9\xA8\xAA"},
        {0x01, 437, QStringLiteral("café"), "caf\x82"},
        {0x03, 1252, QStringLiteral("café €"), "caf\xE9 \x80"},
        {0xC8, 1250, QStringLiteral("łódź"), "\xB3\xF3\x64\x9F"},
        {0x02, 850, QStringLiteral("naïve"), "na\x8Bve"},
    };
    for (const CodePageCase& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(dbase::codePageOfLanguageDriver(c.languageDriver), c.codePage);
        const QString p = path("cp.dbf");
        // All passes use the same file name, so the table of the previous code page is removed
        // before a new one is created.
        QFile::remove(p);
        dbase::CreateOptions options;
        options.languageDriver = c.languageDriver;
        Table::create(p, {{u"NAME"_s, 'C', 10}}, options);
        auto table = Table::open(p, OpenMode::Shared);
        EXPECT_EQ(table->codePage(), c.codePage);
        table->appendRecord({c.text});
        QByteArray expected = c.bytes;
        // Fills up to the field width of 10: the four bytes of "caf\x82" get six blanks.
        expected.append(QByteArray(10 - expected.size(), ' '));
        EXPECT_EQ(rawField(*table, 0, 0), expected);
        EXPECT_EQ(table->value(0, 0).toString(), c.text);
    }
    // Bytes a code page leaves undefined read back and write out unchanged.
    const QString p = path("undefined.dbf");
    // The length 3 counts the deletion flag and the two text bytes.
    writeFile(p, tableBytes(0x03, {{"NAME", 'C', 2}}, {QByteArray(" \x98\x81", 3)}));
    auto table = Table::open(p, OpenMode::Shared);
    const QVariant text = table->value(0, 0);
    table->writeRecord(0, {text});
    EXPECT_EQ(rawField(*table, 0, 0), QByteArray("\x98\x81"));
}

TEST_F(DbfValues, BinaryTypesOfOtherProgramsAreRead)
{
    // Puts the low byte first, so -5, which is 0xFFFFFFFB, becomes FB FF FF FF.
    auto le32 = [](std::uint32_t v) {
        QByteArray b(4, '\0');
        putLe32(b, 0, v);
        return b;
    };
    auto le64 = [](double d) {
        const auto bits = std::bit_cast<std::uint64_t>(d);
        QByteArray b(8, '\0');
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
        return b;
    };
    // Visual FoxPro: I and B little-endian, T as Julian day and milliseconds.
    const QString vfp = path("vfp.dbf");
    // The day number for this date is 2454541. The second half of the field counts milliseconds
    // since midnight: 45296789 is 45296 seconds and 789 ms, which is 12:34:56.789.
    const auto day = static_cast<std::uint32_t>(QDate(2008, 3, 15).toJulianDay());
    const QByteArray record = " " + le32(static_cast<std::uint32_t>(-5)) + le64(2.75) + le32(day) + le32(45296789);
    writeFile(vfp, tableBytes(0x30, {{"COUNT", 'I', 4}, {"RATE", 'B', 8}, {"STAMP", 'T', 8}}, {record}));
    {
        auto table = Table::open(vfp, OpenMode::Shared);
        const auto row = table->record(0);
        EXPECT_EQ(row[0], QVariant(qlonglong(-5)));
        EXPECT_EQ(row[1], QVariant(2.75));
        // The stored stamp carries no time zone and is read as UTC, so the result does not depend
        // on the zone of the machine.
        EXPECT_EQ(row[2].toDateTime(), QDateTime(QDate(2008, 3, 15), QTime(12, 34, 56, 789), QTimeZone::utc()));
        QByteArray raw(table->header().recordLength, '\0');
        table->readRaw(0, 1, raw.data());
        // The decode calls take a field number and a pointer to the start of a record, not to the
        // field, and add the offset themselves.
        EXPECT_EQ(table->decodeInteger(0, raw.constData()), -5);
        EXPECT_EQ(table->decodeNumber(1, raw.constData()), 2.75);
    }
    // dBase 7: I, + and O big-endian with the sign bit flipped; zero bytes are empty.
    auto be32 = [](std::uint32_t v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
        return b;
    };
    auto o64 = [](double d) {
        auto bits = std::bit_cast<std::uint64_t>(d);
        // Setting the sign bit of non-negative numbers and inverting all bits of negative ones
        // makes the big-endian bytes sort in numeric order. 12.5 is 0x4029000000000000 and is
        // stored as 0xC029000000000000; -12.5 becomes 0x3FD6FFFFFFFFFFFF.
        bits = d < 0 ? ~bits : bits | 0x8000000000000000ull;
        QByteArray b(8, '\0');
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
        return b;
    };
    const QString db7 = path("db7.dbf");
    // Adding to 0x80000000 equals flipping the sign bit: 17 is stored as 0x80000011 and -3 as
    // 0x7FFFFFFD. A real zero is therefore 0x80000000, which leaves all-zero bytes free to mean an
    // empty field in the second record.
    writeFile(db7,
        tableBytes(0x04, {{"QTY", 'I', 4}, {"SEQ", '+', 4}, {"PRICE", 'O', 8}},
            {" " + be32(0x80000000u + 17) + be32(0x80000000u - 3) + o64(-12.5), " " + QByteArray(16, '\0')}));
    auto table = Table::open(db7, OpenMode::Shared);
    EXPECT_EQ(table->fields()[0].name, QStringLiteral("QTY"));
    EXPECT_EQ(table->record(0), (std::vector<QVariant> {qlonglong(17), qlonglong(-3), -12.5}));
    for (const QVariant& v : table->record(1))
        EXPECT_TRUE(v.isNull());
    // Overwrites the empty record, which shows that the encoder is the inverse of the decoder for
    // all three types, including the + field.
    table->writeRecord(1, {qlonglong(-17), 3, 12.5});
    EXPECT_EQ(table->record(1), (std::vector<QVariant> {qlonglong(-17), qlonglong(3), 12.5}));
}

TEST_F(DbfValues, BulkDecodingMatchesTheLibraryParser)
{
    // Numbers as a table holds them, decoded by the fast path, against strtod.
    const QString p = path("numbers.dbf");
    Table::create(p, {{u"TEXT"_s, 'C', 24}, {u"VALUE"_s, 'F', 20, 0}, {u"WHOLE"_s, 'N', 20, 0}});
    auto table = Table::open(p, OpenMode::Shared);
    // The fixed seed gives the same numbers in each run, so a failure can be repeated.
    QRandomGenerator random(20080315);
    std::vector<QByteArray> texts;
    for (int i = 0; i < 3000; ++i) {
        // Gives 1 to 18 digits. With a sign and a point the longest text has 20 characters,
        // exactly the width of VALUE.
        const int digits = 1 + static_cast<int>(random.bounded(18));
        QByteArray text = random.bounded(2) ? "-" : "";
        const int sign = static_cast<int>(text.size());
        for (int d = 0; d < digits; ++d)
            text.append(static_cast<char>('0' + random.bounded(10)));
        // About two texts in three get a point. It may stand before the first digit or after the
        // last, so forms like .5 and 5. occur as well.
        if (random.bounded(3))
            text.insert(sign + static_cast<int>(random.bounded(digits + 1)), '.');
        texts.push_back(text);
        table->appendRecord({QString::fromLatin1(text), QString(), QString()});
    }
    // The F field is written raw: the texts are what another program might leave there.
    QByteArray raw(table->header().recordLength * static_cast<int>(texts.size()), '\0');
    table->readRaw(0, static_cast<std::uint32_t>(texts.size()), raw.data());
    const int recordLength = table->header().recordLength;
    const auto& fields = table->fields();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        char* record = raw.data() + recordLength * static_cast<int>(i);
        const QByteArray padded = texts[i].rightJustified(20, ' ');
        // Changes the buffer in memory and not the file; the decoders work on such a buffer
        // directly.
        std::memcpy(record + fields[1].offset, padded.constData(), 20);
        const std::optional<double> number = table->decodeNumber(1, record);
        ASSERT_TRUE(number.has_value()) << texts[i].constData();
        // Compared exactly and not with EXPECT_DOUBLE_EQ, because the fast path must round to the
        // very same double as strtod.
        EXPECT_EQ(*number, std::strtod(texts[i].constData(), nullptr)) << texts[i].constData();
    }
    // Integers: plain digits, a zero fraction, the limits of 64 bits.
    const std::pair<const char*, std::int64_t> integers[] = {{"  -42", -42}, {"12.00", 12}, {"+7", 7},
        {"9223372036854775807", 9223372036854775807LL}, {"-9223372036854775808", INT64_MIN}};
    // The first record of the buffer is reused for each text. The smallest 64-bit value has 20
    // characters with its sign and fills WHOLE completely.
    for (const auto& [text, value] : integers) {
        char* record = raw.data();
        const QByteArray padded = QByteArray(text).rightJustified(20, ' ');
        std::memcpy(record + fields[2].offset, padded.constData(), 20);
        EXPECT_EQ(table->decodeInteger(2, record), value) << text;
    }
    char* record = raw.data();
    std::memcpy(record + fields[2].offset, "                12.5", 20);
    // A fraction in the stored data is a FileError, while asking for a kind that the field does
    // not hold, as in the last two checks, is a ConversionError.
    EXPECT_THROW(table->decodeInteger(2, record), rulmo::FileError);
    EXPECT_DOUBLE_EQ(table->decode(2, record).toDouble(), 12.5); // read, not rounded
    EXPECT_THROW(table->decodeNumber(0, record), rulmo::ConversionError);
    EXPECT_THROW(table->decodeInteger(1, record), rulmo::ConversionError);
}

} // namespace
