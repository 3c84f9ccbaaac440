// Memo fields in both memo file layouts: texts of any length, blanks, updates, and the blocks
// on disk as other dBase programs expect them.

#include "dbase/dbf_table.h"
#include "dbf_test_support.h"
#include "system/error.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using dbase::MemoLayout;
using dbase::OpenMode;
using dbase::Table;
using namespace dbftest;

namespace {

// Reads four bytes, lowest first, starting from the highest: 02 01 00 00 gives 1 * 256 + 2 = 258.
// The cast matters where char is signed, since a byte such as FF would otherwise set all the upper
// bits. The caller must make sure that at + 3 lies inside the array.
std::uint32_t le32(const QByteArray& bytes, qsizetype at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

class DbfMemo : public ::testing::TestWithParam<bool> // dBase IV layout?
{
protected:
    // Must stay declared before the two paths: members are initialised in declaration order, and
    // both paths are built from it.
    QTemporaryDir dir;
    QString dbf = dir.filePath(QStringLiteral("pay.dbf"));
    QString dbt = dir.filePath(QStringLiteral("pay.dbt"));

    void SetUp() override
    {
        dbase::CreateOptions options;
        options.dBase4Memo = GetParam();
        // The memo is field 1, the index used for it throughout the tests.
        Table::create(dbf, {{u"ID"_s, 'N', 10}, {u"COMMENT"_s, 'M'}}, options);
    }

    MemoLayout layout() const { return GetParam() ? MemoLayout::DBase4 : MemoLayout::DBase3; }
};

TEST_P(DbfMemo, TextsOfAnyLengthReadBack)
{
    const QString longText = QStringLiteral("Замена масла и фильтров. ").repeated(60); // several blocks
    // The last two lengths fill one block exactly: 510 bytes plus two end marks make 512 in the
    // dBase III layout, and 504 plus the 8-byte block head make 512 in dBase IV. An off-by-one in
    // the block count would show here.
    const QString texts[] = {QStringLiteral("коротко"), longText, QStringLiteral("строка 1\r\nстрока 2"),
        QString(QStringLiteral("х")).repeated(510), QString(QStringLiteral("ц")).repeated(504)};
    {
        // The table is closed at the end of this block, so the texts below are read through a
        // newly opened one.
        auto table = Table::open(dbf, OpenMode::Shared);
        EXPECT_EQ(table->memoLayout(), layout());
        EXPECT_EQ(table->memoPath(), dbt);
        EXPECT_EQ(table->header().version, GetParam() ? 0x8B : 0x83);
        for (int i = 0; i < 5; ++i)
            table->appendRecord({i, texts[i]});
        table->appendRecord({5, QVariant()});
        // An empty text and a missing one are not told apart: both read back as null.
        table->appendRecord({6, QString()});
    }
    auto table = Table::open(dbf, OpenMode::Shared);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table->value(static_cast<std::uint32_t>(i), 1).toString(), texts[i]) << i;
    EXPECT_TRUE(table->value(5, 1).isNull());
    EXPECT_TRUE(table->value(6, 1).isNull());

    // The blocks as dBase III and IV lay them out: 512-byte blocks after a 512-byte header, whose
    // first word is the next free block.
    const QByteArray memo = readFile(dbt);
    EXPECT_EQ(memo.size() % 512, 0);
    EXPECT_EQ(le32(memo, 0), static_cast<std::uint32_t>(memo.size() / 512));
    QByteArray raw(table->header().recordLength, '\0');
    table->readRaw(0, 1, raw.data());
    // The record stores the memo's block number as text in a 10-byte field. Block 0 is the header,
    // so the first memo starts at block 1.
    const int reference = QByteArray(raw.constData() + table->fields()[1].offset, 10).trimmed().toInt();
    EXPECT_EQ(reference, 1);
    const QByteArray first = memo.mid(512, 512);
    const QByteArray text = QByteArray("\xEA\xEE\xF0\xEE\xF2\xEA\xEE"); // "коротко" in 1251
    if (GetParam()) {
        // The explicit length is needed because the zero byte would otherwise end the array early.
        EXPECT_EQ(first.left(4), QByteArray("\xFF\xFF\x08\x00", 4));
        // The stored length counts the 8-byte head as well: 7 characters give 15.
        EXPECT_EQ(le32(first, 4), static_cast<std::uint32_t>(text.size() + 8));
        EXPECT_EQ(first.mid(8, text.size()), text);
    } else {
        EXPECT_EQ(first.left(text.size() + 2), text + "\x1A\x1A");
    }
    // A blank reference is blanks, as dBase writes it.
    table->readRaw(5, 1, raw.data());
    EXPECT_EQ(QByteArray(raw.constData() + table->fields()[1].offset, 10), QByteArray(10, ' '));
}

TEST_P(DbfMemo, UpdatesAddBlocksOnlyForChangedTexts)
{
    auto table = Table::open(dbf, OpenMode::Shared);
    table->appendRecord({1, QStringLiteral("первый текст")});
    table->appendRecord({2, QStringLiteral("второй")});
    const qint64 size = QFileInfo(dbt).size();

    // Only the ID changes here, so the memo file must not grow.
    table->writeRecord(0, {10, QStringLiteral("первый текст")});
    EXPECT_EQ(QFileInfo(dbt).size(), size) << "an unchanged text keeps its blocks";
    EXPECT_EQ(table->value(0, 0).toLongLong(), 10);

    table->writeRecord(0, {10, QStringLiteral("исправленный текст")});
    // The new text would fit in the old block, yet it goes to a new one. QFileInfo caches what it
    // reads, so each check makes a fresh object.
    EXPECT_GT(QFileInfo(dbt).size(), size);
    EXPECT_EQ(table->value(0, 1).toString(), QStringLiteral("исправленный текст"));
    EXPECT_EQ(table->value(1, 1).toString(), QStringLiteral("второй"));

    table->writeRecord(1, {2, QVariant()});
    EXPECT_TRUE(table->value(1, 1).isNull());
}

TEST_P(DbfMemo, MemoFileOfAnotherProgramWithAStaleHeaderIsNotOverwritten)
{
    auto table = Table::open(dbf, OpenMode::Shared);
    table->appendRecord({1, QStringLiteral("старый")});
    // Another program appended a block without moving the header's next-block word.
    QByteArray memo = readFile(dbt);
    QByteArray foreign(512, '\0');
    // The literal is split before "ab" because those letters are hex digits and would be taken
    // into the escape. The length 0A is the 8-byte head plus two characters.
    const QByteArray payload
        = GetParam() ? QByteArray("\xFF\xFF\x08\x00\x0A\x00\x00\x00" "ab", 10) : QByteArray("ab\x1A\x1A");
    foreign.replace(0, payload.size(), payload);
    memo.append(foreign);
    writeFile(dbt, memo);
    // The header still names block 2 as free, although the foreign block now sits there. The
    // append has to go by the real file size, or it would overwrite that block at offset 1024.
    table->appendRecord({2, QStringLiteral("новый")});
    EXPECT_EQ(table->value(0, 1).toString(), QStringLiteral("старый"));
    EXPECT_EQ(table->value(1, 1).toString(), QStringLiteral("новый"));
    EXPECT_EQ(readFile(dbt).mid(1024, 512), foreign);
}

// Runs each test with false and then true, and names the runs after the layout instead of a
// number.
INSTANTIATE_TEST_SUITE_P(Layouts, DbfMemo, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "DBase4" : "DBase3"; });

} // namespace
