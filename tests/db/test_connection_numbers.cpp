// Numbers with decimals come back as the double their text in the file stands for, however many
// digits they have and however the text is written, one row alone or many summed.

#include "db/connection/connection.h"
#include "dbase/dbf_table.h"
#include "tests/support/table_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Writes bytes straight into the records of a table from their first field on, a string per
// record: the file's own text, including forms a writer of this program would not produce.
void writeRecordBytes(const QString& path, const std::vector<std::string>& records)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    char header[12] = {};
    ASSERT_EQ(file.read(header, sizeof header), qint64(sizeof header));
    std::uint16_t headerLength = 0, recordLength = 0;
    std::memcpy(&headerLength, header + 8, 2);
    std::memcpy(&recordLength, header + 10, 2);
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_LT(records[i].size(), recordLength);
        file.seek(qint64(headerLength) + qint64(i) * recordLength + 1);
        file.write(records[i].data(), qint64(records[i].size()));
    }
}

// The texts of each record's fields, from the first, each exactly as wide as its field.
void writeRecordTexts(const QString& path, const std::vector<std::vector<const char*>>& records)
{
    std::vector<std::string> bytes;
    for (const std::vector<const char*>& texts : records) {
        bytes.emplace_back();
        for (const char* text : texts)
            bytes.back() += text;
    }
    writeRecordBytes(path, bytes);
}

TEST(DecimalNumbers, ReadAsTheDoubleOfTheirText)
{
    testsupport::TableFolder base;
    ASSERT_TRUE(base.isValid());
    // Forms a writer of this program would not produce among them (a plus sign, no leading digit,
    // more decimals than the field has). Field X holds them all, the last four not fitting 32-bit
    // units of its last decimal; field Y holds the others, and blanks in their place.
    const char* texts[] = {"          1.50", "              ", "         -0.25", "   12345678.91", "   21474836.47",
        "  -21474836.47", "        +3.10 ", "          .5  ", "            7.", "   -1234567.89", "        -0.001",
        "0.000000000001", "   21474836.48", "99999999999.99"};
    constexpr std::size_t kFitting = std::size(texts) - 4;
    base.create(QStringLiteral("t"), {{u"X"_s, 'N', 14, 2}, {u"Y"_s, 'N', 14, 2}});
    for (std::size_t i = 0; i < std::size(texts); ++i)
        base.append(QStringLiteral("t"), {QVariant(), QVariant()});
    std::vector<std::vector<const char*>> records;
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        ASSERT_EQ(std::strlen(texts[i]), 14u);
        records.push_back({texts[i], i < kFitting ? texts[i] : "              "});
    }
    writeRecordTexts(base.path(QStringLiteral("t")), records);
    db::Connection connection;
    connection.openFolder(base.folder());
    db::ResultSet rows = connection.query(QStringLiteral("select x, y from t"));
    double sumX = 0, sumY = 0;
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i]);
        ASSERT_TRUE(rows.next());
        const QByteArray trimmed = QByteArray(texts[i]).trimmed();
        if (trimmed.isEmpty()) {
            EXPECT_TRUE(rows.isNull(0));
            EXPECT_TRUE(rows.isNull(1));
            continue;
        }
        const double expected = trimmed.toDouble();
        EXPECT_EQ(rows.number(0), expected);
        sumX += expected;
        if (i < kFitting) {
            EXPECT_EQ(rows.number(1), expected);
            sumY += expected;
        } else {
            EXPECT_TRUE(rows.isNull(1));
        }
    }
    EXPECT_FALSE(rows.next());
    db::ResultSet total = connection.query(QStringLiteral("select sum(x), sum(y) from t"));
    ASSERT_TRUE(total.next());
    EXPECT_EQ(total.number(0), sumX);
    EXPECT_EQ(total.number(1), sumY);
}

// Whole numbers likewise, the column turning to 64 bits partway through its records: the values
// read before it turned keep their values, NULLs stay NULL.
TEST(WholeNumbers, ReadAsTheNumberOfTheirText)
{
    testsupport::TableFolder base;
    ASSERT_TRUE(base.isValid());
    const char* texts[] = {"           7", "            ", "          -5", "          +3", "  2147483647",
        " -2147483647", "        12.0", " -2147483648", "            ", "  2147483648", "     0000042", "99999999999 "};
    base.create(QStringLiteral("t"), {{u"N"_s, 'N', 12, 0}});
    for (std::size_t i = 0; i < std::size(texts); ++i)
        base.append(QStringLiteral("t"), {QVariant()});
    std::vector<std::vector<const char*>> records;
    for (const char* text : texts) {
        ASSERT_EQ(std::strlen(text), 12u);
        records.push_back({text});
    }
    writeRecordTexts(base.path(QStringLiteral("t")), records);
    db::Connection connection;
    connection.openFolder(base.folder());
    db::ResultSet rows = connection.query(QStringLiteral("select n from t"));
    std::int64_t sum = 0;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(rows.next());
        const QByteArray trimmed = QByteArray(text).trimmed();
        if (trimmed.isEmpty()) {
            EXPECT_TRUE(rows.isNull(0));
            continue;
        }
        const auto expected = static_cast<std::int64_t>(trimmed.toDouble());
        EXPECT_EQ(rows.integer(0), expected);
        sum += expected;
    }
    EXPECT_FALSE(rows.next());
    db::ResultSet total = connection.query(QStringLiteral("select sum(n), count(n) from t where n > -3000000000"));
    ASSERT_TRUE(total.next());
    EXPECT_EQ(total.integer(0), sum);
    EXPECT_EQ(total.integer(1), 10);
}

// Texts that repeat from record to record are read once and remembered by their bytes: texts
// that share all but their first bytes, blanks, NUL-filled fields and forms left to the general
// reading each still give their own value, where the texts repeat and after a stretch where
// they do not.
TEST(RepeatedNumbers, EachTextGivesItsOwnValue)
{
    testsupport::TableFolder base;
    ASSERT_TRUE(base.isValid());
    std::vector<std::string> pool = {"1034567890" "       112345.67", " 034567890" "        12345.67",
        "         3" "       112345.67", "        -3" "        -12345.6", std::string(10, ' ') + std::string(16, ' '),
        std::string(10, '\0') + std::string(16, '\0'), "        +3" "       12345.67 ", "35        " "     12345.6    ",
        "         0" "            0.00", "        13" "       212345.67"};
    // Ninety more that share the last eight bytes of X, more than the texts remembered at once.
    for (int n = 10; n < 100; ++n) {
        char text[27];
        std::snprintf(text, sizeof text, "%10d      %2d12345.67", n, n);
        pool.push_back(text);
    }
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i)
        texts.push_back(pool[std::size_t(i % int(pool.size()))]);
    for (int i = 0; i < 600; ++i) { // a stretch of values that do not repeat
        char text[27];
        std::snprintf(text, sizeof text, "%10d%16.2f", i * 37, i * 1.25);
        texts.push_back(text);
    }
    for (int i = 0; i < 400; ++i)
        texts.push_back(pool[std::size_t(i * 3 % int(pool.size()))]);
    base.create(QStringLiteral("t"), {{u"W"_s, 'N', 10, 0}, {u"X"_s, 'N', 16, 2}});
    for (std::size_t i = 0; i < texts.size(); ++i)
        base.append(QStringLiteral("t"), {QVariant(), QVariant()});
    for (const std::string& text : texts)
        ASSERT_EQ(text.size(), 26u);
    writeRecordBytes(base.path(QStringLiteral("t")), texts);
    db::Connection connection;
    connection.openFolder(base.folder());
    db::ResultSet rows = connection.query(QStringLiteral("select w, x from t"));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(rows.next());
        const QByteArray w = QByteArray(text.data(), 10).replace('\0', ' ').trimmed();
        const QByteArray x = QByteArray(text.data() + 10, 16).replace('\0', ' ').trimmed();
        if (w.isEmpty())
            EXPECT_TRUE(rows.isNull(0));
        else
            EXPECT_EQ(rows.integer(0), static_cast<std::int64_t>(w.toDouble()));
        if (x.isEmpty())
            EXPECT_TRUE(rows.isNull(1));
        else
            EXPECT_EQ(rows.number(1), x.toDouble());
    }
    EXPECT_FALSE(rows.next());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
