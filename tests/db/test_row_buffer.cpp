// The row buffer of a query: values of every kind read back as stored, rows inserted and removed
// in the middle, numbers that outgrow 32 bits, shared texts, and the conversions of edited values.

#include "db/query/row_buffer.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using db::RowBuffer;
using db::TextPool;
using db::ValueKind;

// The column order that row() fills in, and that the column numbers in these tests refer to: 0
// integer, 1 number, 2 date, 3 text, 4 logical.
const std::vector<ValueKind> kKinds
    = {ValueKind::Integer, ValueKind::Number, ValueKind::Date, ValueKind::Text, ValueKind::Logical};

// Appends one row by pushing a single cell to each column and then closing the row. `values` needs
// an entry for each column, since the index is not checked.
void pushRow(RowBuffer& rows, const std::vector<QVariant>& values)
{
    for (int c = 0; c < rows.columnCount(); ++c) {
        const QVariant& v = values[static_cast<std::size_t>(c)];
        // A null goes in the same way whatever the column's kind, so the typed pushes below only
        // get variants that hold something.
        if (v.isNull()) {
            rows.pushNull(c);
            continue;
        }
        switch (rows.kind(c)) {
        case ValueKind::Integer:
            rows.pushInteger(c, v.toLongLong());
            break;
        case ValueKind::Number:
            rows.pushNumber(c, v.toDouble());
            break;
        case ValueKind::Date:
            rows.pushDate(c, v.toDate());
            break;
        case ValueKind::Text:
            rows.pushText(c, v.toString());
            break;
        case ValueKind::Logical:
            rows.pushLogical(c, v.toBool());
            break;
        }
    }
    rows.endRow();
}

// Takes the first value as qlonglong so that the variant holds a LongLong, the type the buffer
// gives back for an Integer column.
std::vector<QVariant> row(qlonglong i, double n, QDate d, QString t, QVariant l)
{
    return {QVariant(i), QVariant(n), QVariant(d), QVariant(t), l};
}

TEST(RowBuffer, ReadsBackEveryKindAndEmptyCells)
{
    RowBuffer rows(kKinds);
    pushRow(rows, row(17, 40.5, QDate(2008, 3, 15), QStringLiteral("АЗС №1"), true));
    pushRow(rows, {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    // 0.0 and false are values and not empty cells, so this row fails if a column takes a zero for
    // a missing value.
    pushRow(rows, row(-3, 0.0, QDate(1899, 12, 30), QStringLiteral("O'Hara"), false));
    // A blank text and an invalid date are empty, as the data source reads blank fields.
    rows.pushInteger(0, 0);
    rows.pushNumber(1, -1.25);
    // These pushes bypass pushRow, so the typed calls themselves have to turn an invalid date and
    // a null text into empty cells.
    rows.pushDate(2, QDate());
    rows.pushText(3, QString());
    rows.pushLogical(4, false);
    rows.endRow();

    ASSERT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(rows.rowValues(0), row(17, 40.5, QDate(2008, 3, 15), QStringLiteral("АЗС №1"), true));
    for (int c = 0; c < rows.columnCount(); ++c) {
        EXPECT_TRUE(rows.isNull(1, c)) << c;
        EXPECT_TRUE(rows.value(1, c).isNull()) << c;
    }
    EXPECT_EQ(rows.rowValues(2), row(-3, 0.0, QDate(1899, 12, 30), QStringLiteral("O'Hara"), false));
    // Zero and false pushed into the same row as the empty date and text stay values: emptiness is
    // kept apart from the value.
    EXPECT_FALSE(rows.isNull(3, 0));
    EXPECT_EQ(rows.value(3, 0), QVariant(qlonglong(0)));
    EXPECT_TRUE(rows.isNull(3, 2));
    EXPECT_TRUE(rows.isNull(3, 3));
    EXPECT_EQ(rows.value(3, 4), QVariant(false));
    // QVariant compares numbers of different types by value, so the comparisons above would pass
    // for an int too; the stored type is asked for on its own.
    EXPECT_EQ(rows.value(0, 0).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(rows.text(0, 3), u"АЗС №1");
}

TEST(RowBuffer, KeepsWholeNumbersThatOutgrow32Bits)
{
    RowBuffer rows({ValueKind::Integer});
    // The first three values fit in 32 bits and the fourth does not, so the change comes when rows
    // 0 to 2 are already stored. The final 5 is a small value added after it.
    const std::vector<qlonglong> values = {1, -2, std::numeric_limits<std::int32_t>::max(),
        std::numeric_limits<qlonglong>::max(), std::numeric_limits<qlonglong>::min(), 5};
    for (qlonglong v : values) {
        rows.pushInteger(0, v);
        rows.endRow();
    }
    for (int r = 0; r < rows.rowCount(); ++r)
        EXPECT_EQ(rows.integer(r, 0), values[static_cast<std::size_t>(r)]);

    // An edit that needs 64 bits widens a column that held only small values.
    RowBuffer small({ValueKind::Integer});
    for (int i = 0; i < 3; ++i) {
        small.pushInteger(0, i);
        small.endRow();
    }
    // The 1 is made a qlonglong before the shift, as shifting an int by 40 bits is undefined. The
    // result, 1099511627776, is far beyond 32 bits, and the neighbours 0 and 2 must survive the
    // widening.
    small.setValue(1, 0, QVariant(qlonglong(1) << 40));
    EXPECT_EQ(small.integer(0, 0), 0);
    EXPECT_EQ(small.integer(1, 0), qlonglong(1) << 40);
    EXPECT_EQ(small.integer(2, 0), 2);
}

TEST(RowBuffer, InsertsAndRemovesRowsInTheMiddle)
{
    RowBuffer rows(kKinds);
    // Row i can be told by each of its columns: row 3 is 3, 3.5, 4 January, "t3", false. A column
    // that shifts differently from the others is noticed.
    for (int i = 0; i < 5; ++i)
        pushRow(rows, row(i, i + 0.5, QDate(2008, 1, 1 + i), QStringLiteral("t%1").arg(i), i % 2 == 0));

    // The new row comes before the old row 2, which gives 0, 1, empty, 2, 3, 4.
    rows.insertRow(2);
    ASSERT_EQ(rows.rowCount(), 6);
    for (int c = 0; c < rows.columnCount(); ++c)
        EXPECT_TRUE(rows.isNull(2, c));
    rows.setRowValues(2, row(99, 9.5, QDate(2009, 9, 9), QStringLiteral("new"), true));
    rows.insertRow(6); // at the end
    // Removing the first row moves the rest up by one: 1, 99, 2, 3, 4 and the empty row, now at
    // index 5.
    rows.removeRow(0);

    const std::vector<qlonglong> ids = {1, 99, 2, 3, 4};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(rows.integer(r, 0), ids[static_cast<std::size_t>(r)]) << r;
    EXPECT_EQ(rows.rowValues(1), row(99, 9.5, QDate(2009, 9, 9), QStringLiteral("new"), true));
    EXPECT_EQ(rows.rowValues(4), row(4, 4.5, QDate(2008, 1, 5), QStringLiteral("t4"), true));
    EXPECT_EQ(rows.rowValues(2), row(2, 2.5, QDate(2008, 1, 3), QStringLiteral("t2"), true));
    for (int c = 0; c < rows.columnCount(); ++c)
        EXPECT_TRUE(rows.isNull(5, c));

    // Row 3 still holds "t3" here. A null variant empties it, and a variant with a null string
    // must then leave it empty.
    rows.setValue(3, 3, QVariant());
    EXPECT_TRUE(rows.isNull(3, 3));
    rows.setValue(3, 3, QVariant(QString()));
    EXPECT_TRUE(rows.isNull(3, 3));
}

TEST(TextPool, StoresEachTextOnceAndFindsItAgainAfterGrowing)
{
    TextPool pool;
    // The empty text has the fixed number 0 and is counted among the texts of the pool.
    EXPECT_EQ(pool.intern(u""), 0u);
    const std::uint32_t a = pool.intern(u"Лукойл");
    EXPECT_EQ(pool.intern(QStringLiteral("Лукойл")), a);
    // Texts are told apart by case.
    EXPECT_NE(pool.intern(u"лукойл"), a);
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 20000; ++i)
        ids.push_back(pool.intern(QString::number(i)));
    // By now the pool has grown many times over; a repeated lookup must give the old number, and
    // that number must still lead to its text.
    for (int i = 0; i < 20000; ++i) {
        EXPECT_EQ(pool.intern(QString::number(i)), ids[static_cast<std::size_t>(i)]);
        EXPECT_EQ(pool.text(ids[static_cast<std::size_t>(i)]), QString::number(i));
    }
    EXPECT_EQ(pool.text(a), u"Лукойл");
    // The empty text, the two spellings that differ in case and 20000 numbers make 20003. The
    // repeated lookups added nothing.
    EXPECT_EQ(pool.count(), 20003u);
}

// Rows are loaded from the data source's UTF-8 bytes: a text looked up by its bytes must be the
// same text, with the same number, as the one looked up as UTF-16, in either order.
TEST(TextPool, FindsTheSameTextByItsUtf8Bytes)
{
    TextPool pool;
    EXPECT_EQ(pool.internUtf8({}), 0u);
    const std::uint32_t byText = pool.intern(u"АЗС №1, Садовая ул.");
    EXPECT_EQ(pool.internUtf8("АЗС №1, Садовая ул."), byText);
    const std::uint32_t byBytes = pool.internUtf8("Лада");
    EXPECT_EQ(pool.intern(u"Лада"), byBytes);
    EXPECT_EQ(pool.internUtf8("Лада"), byBytes);
    EXPECT_EQ(pool.text(byBytes), u"Лада");

    // Texts that differ only past a multiple of eight bytes, in length, or by a trailing NUL.
    const std::string_view similar[] = {"12345678", "123456789", "123456780", "a", std::string_view("a\0", 2),
        std::string_view("a\0\0", 3), "ab", "ba"};
    std::vector<std::uint32_t> ids;
    for (const std::string_view bytes : similar)
        ids.push_back(pool.internUtf8(bytes));
    // Sizes are passed along so that the trailing NULs count as part of the text. Each text is
    // compared with those before it, 28 pairs in all.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(pool.text(ids[i]), QString::fromUtf8(similar[i].data(), static_cast<qsizetype>(similar[i].size())))
            << i;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(ids[i], ids[j]) << i << ' ' << j;
    }

    // A byte that is not UTF-8 reads as the replacement character, as QString::fromUtf8 reads it.
    const std::uint32_t broken = pool.internUtf8("a\xff");
    EXPECT_EQ(pool.text(broken), QString::fromUtf8("a\xff"));
    // The decoded text leads to the number given for the broken bytes, so both forms share one
    // entry.
    EXPECT_EQ(pool.intern(QString::fromUtf8("a\xff")), broken);

    // Many texts: found again by their bytes after the tables grew, and again after squeeze()
    // let go of the bytes, without a second copy of any text.
    std::vector<std::uint32_t> numbers;
    for (int i = 0; i < 20000; ++i)
        numbers.push_back(pool.internUtf8(QString::number(i).toStdString()));
    const std::size_t count = pool.count();
    // The first round looks the texts up with their bytes still held, the second after squeeze()
    // has dropped them. In both, the count shows that no lookup stored a text again.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 20000; ++i) {
            ASSERT_EQ(pool.internUtf8(QString::number(i).toStdString()), numbers[static_cast<std::size_t>(i)]) << i;
            ASSERT_EQ(pool.text(numbers[static_cast<std::size_t>(i)]), QString::number(i));
        }
        EXPECT_EQ(pool.count(), count);
        const std::size_t before = pool.memoryUsage();
        pool.squeeze();
        if (round == 0) {
            EXPECT_LT(pool.memoryUsage(), before); // the bytes are given back
        }
    }
}

TEST(RowBuffer, RepeatedTextsCostOneNumberPerCell)
{
    // Two columns with the same number of rows: one repeats a single text, the other has a
    // different text in each row.
    RowBuffer repeated({ValueKind::Text});
    RowBuffer distinct({ValueKind::Text});
    const QString name = QStringLiteral("АЗС Лукойл на Садовой, 42");
    for (int i = 0; i < 10000; ++i) {
        repeated.pushText(0, name);
        repeated.endRow();
        distinct.pushText(0, name + QString::number(i));
        distinct.endRow();
    }
    repeated.squeeze();
    distinct.squeeze();
    // Text numbers are 32-bit, so 10000 cells need 40000 bytes; the limit of 60000 leaves room for
    // the one text but not for a copy per cell.
    EXPECT_LT(repeated.memoryUsage(), 10000u * 6);
    // The name has 25 UTF-16 units, or 50 bytes, so the distinct texts must account for over
    // 500000 bytes. This also shows that memoryUsage() counts the texts.
    EXPECT_GT(distinct.memoryUsage(), 10000u * name.size() * 2);
}

struct ConversionCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    QVariant input;
    ValueKind kind;
    bool converts;
    // Read only when `converts` is true.
    QVariant expected;
};

class ToKind : public ::testing::TestWithParam<ConversionCase>
{
};

TEST_P(ToKind, ConvertsOrRefuses)
{
    // A default-constructed QLocale is a copy of the current default. It is put back right after
    // the conversion, before any check.
    const QLocale saved;
    // The regional cases depend on this: a comma as the decimal sign in "40,5" and the day first
    // in "15.03.2008".
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const ConversionCase& c = GetParam();
    // Starts with a text so that a case expecting null passes only if toKind() really writes a
    // null.
    QVariant result(QStringLiteral("untouched"));
    const bool converts = RowBuffer::toKind(c.input, c.kind, result);
    QLocale::setDefault(saved);
    EXPECT_EQ(converts, c.converts);
    if (c.converts) {
        EXPECT_EQ(result.isNull(), c.expected.isNull());
        EXPECT_EQ(result, c.expected);
        if (!c.expected.isNull()) {
            // Equality alone would accept 7.0 where the whole number 7 is expected, so the type is
            // compared as well. A null needs no particular type.
            EXPECT_EQ(result.metaType(), c.expected.metaType());
        }
    }
}

// Values that would lose something are refused and not rounded or guessed: 7.5 as an integer, 31
// February as a date, 2 as a logical. Blank text is null even for a Text column, and spaces around
// a number are ignored.
INSTANTIATE_TEST_SUITE_P(EditedValues, ToKind,
    ::testing::Values(ConversionCase {"NullStaysNull", QVariant(), ValueKind::Integer, true, QVariant()},
        ConversionCase {"EmptyTextIsNull", QVariant(QString()), ValueKind::Number, true, QVariant()},
        ConversionCase {"BlankTextIsNull", QVariant(QStringLiteral("  ")), ValueKind::Text, true, QVariant()},
        ConversionCase {"IntToInteger", QVariant(5), ValueKind::Integer, true, QVariant(qlonglong(5))},
        ConversionCase {"WholeDoubleToInteger", QVariant(7.0), ValueKind::Integer, true, QVariant(qlonglong(7))},
        ConversionCase {"FractionNotInteger", QVariant(7.5), ValueKind::Integer, false, QVariant()},
        ConversionCase {
            "TextToInteger", QVariant(QStringLiteral(" 42 ")), ValueKind::Integer, true, QVariant(qlonglong(42))},
        ConversionCase {"WordNotInteger", QVariant(QStringLiteral("пять")), ValueKind::Integer, false, QVariant()},
        ConversionCase {"RegionalDecimal", QVariant(QStringLiteral("40,5")), ValueKind::Number, true, QVariant(40.5)},
        ConversionCase {"PointDecimal", QVariant(QStringLiteral("40.5")), ValueKind::Number, true, QVariant(40.5)},
        ConversionCase {"IntToNumber", QVariant(qlonglong(3)), ValueKind::Number, true, QVariant(3.0)},
        ConversionCase {"WordNotNumber", QVariant(QStringLiteral("x")), ValueKind::Number, false, QVariant()},
        ConversionCase {"Date", QVariant(QDate(2008, 3, 15)), ValueKind::Date, true, QVariant(QDate(2008, 3, 15))},
        ConversionCase {"DateTimeToDate", QVariant(QDateTime(QDate(2008, 3, 15), QTime(13, 0))), ValueKind::Date, true,
            QVariant(QDate(2008, 3, 15))},
        ConversionCase {"RegionalDateText", QVariant(QStringLiteral("15.03.2008")), ValueKind::Date, true,
            QVariant(QDate(2008, 3, 15))},
        ConversionCase {"NotADate", QVariant(QStringLiteral("31.02.2008")), ValueKind::Date, false, QVariant()},
        ConversionCase {"NumberNotADate", QVariant(20080315), ValueKind::Date, false, QVariant()},
        ConversionCase {"NumberToText", QVariant(12), ValueKind::Text, true, QVariant(QStringLiteral("12"))},
        ConversionCase {"Bool", QVariant(true), ValueKind::Logical, true, QVariant(true)},
        ConversionCase {"TrueText", QVariant(QStringLiteral("True")), ValueKind::Logical, true, QVariant(true)},
        ConversionCase {"ZeroToLogical", QVariant(0), ValueKind::Logical, true, QVariant(false)},
        ConversionCase {"TwoNotLogical", QVariant(2), ValueKind::Logical, false, QVariant()},
        ConversionCase {"WordNotLogical", QVariant(QStringLiteral("да")), ValueKind::Logical, false, QVariant()}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
