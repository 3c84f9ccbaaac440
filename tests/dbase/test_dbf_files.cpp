// Table files as a whole: damaged files, locks between openers, deletion marks, appends seen by
// other openers, new tables, and packing.

#include "dbase/dbf_table.h"
#include "dbf_test_support.h"
#include "system/error.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using dbase::OpenMode;
using dbase::Table;
using namespace dbftest;

namespace {

// Gives each test a folder of its own, removed afterwards, so tests may use the same table names
// and leave lock or ".packing" files to no one else.
class DbfFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

// Opens the table and reads every value of every record: damage must surface as a FileError.
void readAll(const QString& file)
{
    // A fault may come from opening the table or from reading a value; either way the exception
    // goes on to the caller.
    auto table = Table::open(file, OpenMode::Shared);
    for (std::uint32_t r = 0; r < table->recordCount(); ++r)
        table->record(r);
}

// One way of spoiling a good pair of files. The function changes copies of both in place, so a
// case can damage the table, the memo file or neither.
struct DamageCase
{
    const char* name;
    std::function<void(QByteArray& dbf, QByteArray& dbt)> damage;
    // UTF-8 text, turned into a QString before it is searched for.
    const char* fault; // a part of the message
};

TEST_F(DbfFiles, DamagedFilesGiveAnErrorNamingTheFault)
{
    // The record is 1 byte of deletion mark plus 6 + 5 + 8 + 1 + 10 bytes of fields, 31 in all.
    // Several cases below depend on this sum.
    const std::vector<RawField> fields
        = {{"NAME", 'C', 6}, {"QTY", 'N', 5, 1}, {"DAY", 'D', 8}, {"OK", 'L', 1}, {"NOTE", 'M', 10}};
    const QByteArray record = QByteArray(" ") + "oil   " + "  2.5" + "20080315" + "T" + "         1";
    const QByteArray goodDbf = tableBytes(0x83, fields, {record, record});
    // Block 0 is the memo file's header and holds the next free block, 2. The text the records
    // refer to stands in block 1, ended by two 0x1A bytes and padded to 512.
    QByteArray goodDbt(512, '\0');
    goodDbt[0] = 2;
    goodDbt.append("memo text\x1A\x1A");
    goodDbt.append(QByteArray(512 - 11, '\0'));
    // 32 bytes of header, five descriptors of 32 and the closing byte put the first record at 193.
    // QTY then starts at 200, DAY at 205, OK at 213 and NOTE at 214.
    const int recordStart = 32 + 32 * 5 + 1;
    const int qtyAt = recordStart + 1 + 6;

    // Offsets 8 and 10 hold the header and record lengths. Descriptor i starts at 32 + 32 * i,
    // with the type at +11, the width at +16 and the decimals at +17. A record length of 20 is too
    // short for the 31 bytes of fields, and 40 is too long.
    const DamageCase cases[] = {
        {"truncated header", [](QByteArray& f, QByteArray&) { f.truncate(20); }, "короче 32 байт"},
        {"empty file", [](QByteArray& f, QByteArray&) { f.clear(); }, "короче 32 байт"},
        {"header length below minimum", [](QByteArray& f, QByteArray&) { putLe16(f, 8, 20); }, "длина заголовка"},
        {"header longer than file", [](QByteArray& f, QByteArray&) { putLe16(f, 8, 4000); }, "не помещается в файле"},
        {"record length zero", [](QByteArray& f, QByteArray&) { putLe16(f, 10, 0); }, "длина записи равна 0"},
        {"record length too long", [](QByteArray& f, QByteArray&) { putLe16(f, 10, 40); }, "не равна сумме ширин"},
        {"field beyond the record", [](QByteArray& f, QByteArray&) { putLe16(f, 10, 20); },
            "выходит за пределы записи"},
        {"bad descriptor type", [](QByteArray& f, QByteArray&) { f[32 + 32 + 11] = '\x07'; }, "неверный тип 0x07"},
        {"unknown descriptor type", [](QByteArray& f, QByteArray&) { f[32 + 32 + 11] = 'Q'; }, "тип Q"},
        {"date of the wrong width", [](QByteArray& f, QByteArray&) { f[32 + 64 + 16] = 5; }, "ширина 5"},
        {"zero-width field", [](QByteArray& f, QByteArray&) { f[32 + 16] = 0; }, "ширина 0"},
        {"decimals beyond width", [](QByteArray& f, QByteArray&) { f[32 + 32 + 17] = 5; }, "знаков после запятой"},
        {"nameless field", [](QByteArray& f, QByteArray&) { f.replace(32, 4, QByteArray(4, '\0')); }, "имя"},
        {"no descriptors", [](QByteArray& f, QByteArray&) { f[32] = 0x0D; }, "ни одного описания"},
        {"descriptor cut off",
            [](QByteArray& f, QByteArray&) {
                // The last descriptor starts at 160. Removing 23 bytes from 170 takes its other 22
                // bytes and the closing byte.
                f.remove(32 + 32 * 4 + 10, 23); // the header ends inside the last descriptor
                // The header length is set to the new end, 170, so that the cut descriptor is the
                // fault and not a header length that disagrees with the file.
                putLe16(f, 8, 32 + 32 * 4 + 10);
            },
            "обрезано"},
        {"memo reference beyond the memo file",
            [](QByteArray& f, QByteArray&) { f.replace(recordStart + 1 + 6 + 5 + 8 + 1, 10, "        99"); },
            "ссылается на блок 99"},
        {"memo reference not a number",
            [](QByteArray& f, QByteArray&) { f.replace(recordStart + 1 + 6 + 5 + 8 + 1, 10, "      x  1"); },
            "не номер блока"},
        {"memo file missing", [](QByteArray&, QByteArray& m) { m = "remove"; }, "нет мемо-файла"},
        {"memo file cut", [](QByteArray&, QByteArray& m) { m.truncate(10); }, "короче своего заголовка"},
        {"number field with letters", [](QByteArray& f, QByteArray&) { f.replace(qtyAt, 5, "2,5kg"); }, "не число"},
        {"date field with letters", [](QByteArray& f, QByteArray&) { f.replace(qtyAt + 5, 8, "2008AB15"); }, "не дата"},
        {"impossible date", [](QByteArray& f, QByteArray&) { f.replace(qtyAt + 5, 8, "20080230"); }, "не дата"},
        {"logical field with a digit", [](QByteArray& f, QByteArray&) { f[qtyAt + 13] = '7'; }, "не логическое"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each case, so that damage does not add up.
        QByteArray dbf = goodDbf;
        QByteArray dbt = goodDbt;
        c.damage(dbf, dbt);
        const QString file = path(QStringLiteral("bad.dbf"));
        writeFile(file, dbf);
        // The cases share one file name; without this, the case of the missing memo file would
        // find the one left by the case before.
        QFile::remove(path(QStringLiteral("bad.dbt")));
        // The word "remove" in place of memo bytes means that no memo file is written.
        if (dbt != "remove")
            writeFile(path(QStringLiteral("bad.dbt")), dbt);
        try {
            readAll(file);
            ADD_FAILURE() << "read without an error";
        } catch (const rulmo::FileError& e) {
            const QString message = e.message();
            // "bad." matches both the table and the memo file, as either may be the damaged one.
            // The second wording is for a field type the program does not know.
            EXPECT_TRUE(message.contains(QStringLiteral("bad."))
                && (message.contains(QStringLiteral("повреждён"))
                    || message.contains(QStringLiteral("которого программа не знает"))))
                << message.toStdString();
            // Shows that the intended check refused the file and not some other one that the
            // damage also upset.
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.fault))) << message.toStdString();
        }
    }
    // The undamaged file reads.
    writeFile(path(QStringLiteral("good.dbf")), goodDbf);
    writeFile(path(QStringLiteral("good.dbt")), goodDbt);
    auto table = Table::open(path(QStringLiteral("good.dbf")), OpenMode::Shared);
    // Proves that the base files are good, so the errors above come from the damage alone. The
    // memo text stops before its 0x1A bytes.
    EXPECT_EQ(table->value(1, 4).toString(), QStringLiteral("memo text"));
    EXPECT_DOUBLE_EQ(table->value(1, 1).toDouble(), 2.5);
}

TEST_F(DbfFiles, DamagedDBase4MemoBlockIsReported)
{
    const QString file = path(QStringLiteral("n.dbf"));
    // Two records that hold nothing but a memo reference, to blocks 1 and 2.
    writeFile(
        file, tableBytes(0x8B, {{"NOTE", 'M', 10}}, {" " + QByteArray("         1"), " " + QByteArray("         2")}));
    QByteArray memo(512, '\0');
    memo[0] = 4;
    // A dBase IV block starts with FF FF 08 00 and a little-endian length that counts these 8
    // bytes: 0x0C is 12, which leaves 4 for "text".
    memo.append(QByteArray("\xFF\xFF\x08\x00\x0C\x00\x00\x00text", 12)).append(QByteArray(500, '\0'));
    // Block 2 claims 0x1000, or 4096 bytes, while only 512 are left in the file.
    memo.append(QByteArray("\xFF\xFF\x08\x00\x00\x10\x00\x00", 8)).append(QByteArray(504, '\0'));
    writeFile(path(QStringLiteral("n.dbt")), memo);
    auto table = Table::open(file, OpenMode::Shared);
    // The bad second block does not stop the table from opening or the first memo from being read;
    // the error comes when that block is asked for.
    EXPECT_EQ(table->value(0, 0).toString(), QStringLiteral("text"));
    EXPECT_THROW(table->value(1, 0), rulmo::FileError);
    // Byte 512 is the first of block 1's signature. The table stays open over the rewrite, so
    // value() has to read the block again and not return the text it gave before.
    memo[512] = 'x';
    writeFile(path(QStringLiteral("n.dbt")), memo);
    try {
        table->value(0, 0);
        ADD_FAILURE();
    } catch (const rulmo::FileError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("не начинается с заголовка блока")))
            << e.message().toStdString();
    }
}

TEST_F(DbfFiles, MissingFileIsNamed)
{
    try {
        Table::open(path(QStringLiteral("none.dbf")), OpenMode::Shared);
        ADD_FAILURE();
    } catch (const rulmo::FileError& e) {
        // The message has to say which file is missing as well as that it is missing.
        EXPECT_TRUE(
            e.message().contains(QStringLiteral("none.dbf")) && e.message().contains(QStringLiteral("не найден")));
    }
}

// All openers here are in one process, so the lock has to belong to the open file. A lock owned by
// the process, like fcntl's record locks, would let the second opener in.
TEST_F(DbfFiles, ExclusiveOpenerShutsOutEveryOtherInThisProcess)
{
    const QString file = path(QStringLiteral("keytable.dbf"));
    Table::create(file, {{u"TABLE"_s, 'C', 20}, {u"ID"_s, 'N', 10}});
    // Expects the open to be refused with a message that says the file is in use and names it.
    auto expectInUse = [&file](OpenMode mode) {
        try {
            Table::open(file, mode);
            ADD_FAILURE() << "opened a file in use";
        } catch (const rulmo::FileError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("занят"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("keytable.dbf"))) << e.message().toStdString();
        }
    };
    {
        auto exclusive = Table::open(file, OpenMode::Exclusive);
        expectInUse(OpenMode::Exclusive);
        expectInUse(OpenMode::Shared);
    }
    {
        // Shared openers get along with each other, but one is enough to keep an exclusive opener
        // out.
        auto first = Table::open(file, OpenMode::Shared);
        auto second = Table::open(file, OpenMode::Shared);
        expectInUse(OpenMode::Exclusive);
    }
    // Both blocks above have ended, so their locks must have gone with the Table objects.
    EXPECT_NO_THROW(Table::open(file, OpenMode::Exclusive));
}

// A lock held by another process: python3 takes it with flock and waits for its input to close.
TEST_F(DbfFiles, LockOfAnotherProcessIsHonoured)
{
    SKIP_WITHOUT_PYTHON();
    const QString file = path(QStringLiteral("keytable.dbf"));
    Table::create(file, {{u"TABLE"_s, 'C', 20}, {u"ID"_s, 'N', 10}});
    // An exclusive lock must stop both ways of opening, a shared one only the exclusive way.
    for (const char* lock : {"LOCK_EX", "LOCK_SH"}) {
        SCOPED_TRACE(lock);
        QProcess holder;
        // The script prints "held" only once it has the lock. The flush is needed because output
        // to a pipe is buffered, and the read then keeps the process alive until its input closes.
        holder.start(python(),
            {QStringLiteral("-c"),
                QStringLiteral("import fcntl, sys\n"
                               "f = open(sys.argv[1], 'rb')\n"
                               "fcntl.flock(f, fcntl.%1)\n"
                               "print('held', flush=True)\n"
                               "sys.stdin.read()\n")
                    .arg(QLatin1String(lock)),
                file});
        ASSERT_TRUE(holder.waitForStarted(30000));
        ASSERT_TRUE(holder.waitForReadyRead(30000));
        // Waiting for this line makes sure the lock is in place before the opens below are tried.
        ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));
        EXPECT_THROW(Table::open(file, OpenMode::Exclusive), rulmo::FileError);
        if (QByteArray(lock) == "LOCK_EX") {
            EXPECT_THROW(Table::open(file, OpenMode::Shared), rulmo::FileError);
        } else {
            EXPECT_NO_THROW(Table::open(file, OpenMode::Shared));
        }
        // Ends the script's read. The lock goes when the process exits, so the exit is awaited
        // before the file is opened again.
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(30000));
        EXPECT_NO_THROW(Table::open(file, OpenMode::Exclusive));
    }
}

TEST_F(DbfFiles, DeletionMarksAndTheLastUpdate)
{
    const QString file = path(QStringLiteral("run.dbf"));
    Table::create(file, {{u"ID"_s, 'N', 10}, {u"VALUE"_s, 'N', 12, 2}});
    {
        // The block closes the table before the header is changed by hand.
        auto table = Table::open(file, OpenMode::Shared);
        for (int i = 0; i < 3; ++i)
            table->appendRecord({i, 1000.5 * i});
    }
    // An old date in the header shows whether a write renews it.
    QByteArray bytes = readFile(file);
    // Bytes 1 to 3 hold the year less 1900, the month and the day: 99, 1, 2 is 2 January 1999.
    bytes[1] = 99;
    bytes[2] = 1;
    bytes[3] = 2;
    writeFile(file, bytes);
    auto table = Table::open(file, OpenMode::Shared);
    EXPECT_EQ(table->header().lastUpdate, QDate(1999, 1, 2));
    table->setDeleted(1, true);
    EXPECT_TRUE(table->isDeleted(1));
    EXPECT_FALSE(table->isDeleted(0));
    // The new date must appear in the open table's header as well as in the file, which is checked
    // below.
    EXPECT_EQ(table->header().lastUpdate, QDate::currentDate());
    bytes = readFile(file);
    const int headerLength = table->header().headerLength;
    const int recordLength = table->header().recordLength;
    // The first byte of a record is its deletion mark, and record 1 starts one record length after
    // the header.
    EXPECT_EQ(bytes[headerLength + recordLength], '*');
    // The year byte passes 127 from 2028 on and would be negative as a signed char, hence the
    // cast.
    EXPECT_EQ(QDate(1900 + static_cast<unsigned char>(bytes[1]), bytes[2], bytes[3]), QDate::currentDate());
    // A deleted record keeps its values until the file is packed.
    EXPECT_DOUBLE_EQ(table->value(1, 1).toDouble(), 1000.5);
    table->setDeleted(1, false);
    EXPECT_FALSE(table->isDeleted(1));
    // The records are 0 to 2, so 3 is the first number out of range.
    EXPECT_THROW(table->isDeleted(3), rulmo::FileError);
    EXPECT_THROW(table->setDeleted(7, true), rulmo::FileError);
    // The buffer has room for four records, so the refusal below is about the file: records 1 to 3
    // are asked for and record 3 does not exist.
    std::vector<char> raw(static_cast<std::size_t>(recordLength) * 4);
    EXPECT_THROW(table->readRaw(1, 3, raw.data()), rulmo::FileError);
}

TEST_F(DbfFiles, AppendIsSeenByOtherOpenersAndKeepsTheFileWhole)
{
    const QString file = path(QStringLiteral("fuel.dbf"));
    Table::create(file, {{u"ID"_s, 'N', 10}, {u"VOLUME"_s, 'N', 10, 2}});
    // Both open the table while it is empty, so each starts with a count of 0.
    auto first = Table::open(file, OpenMode::Shared);
    auto second = Table::open(file, OpenMode::Shared);
    EXPECT_EQ(first->appendRecord({1, 40.0}), 0u);
    // The second opener's header is older, yet its append goes after the first one's.
    EXPECT_EQ(second->appendRecord({2, 35.5}), 1u);
    // An opener's count does not follow other openers' appends by itself; refresh() brings it up
    // to date.
    EXPECT_EQ(first->recordCount(), 1u);
    first->refresh();
    EXPECT_EQ(first->recordCount(), 2u);
    EXPECT_EQ(first->value(1, 0).toLongLong(), 2);
    // Reading a record beyond the header read at open also works.
    EXPECT_EQ(Table::open(file, OpenMode::Shared)->recordCount(), 2u);
    const QByteArray bytes = readFile(file);
    const Table& t = *first;
    // One end mark for the whole file: 97 bytes of header, two records of 21 and 1 byte make 140.
    // An append that left the old mark in place would make it longer.
    EXPECT_EQ(bytes.size(), t.header().headerLength + 2 * t.header().recordLength + 1);
    EXPECT_EQ(bytes.back(), '\x1A');

    // A whole record after the last one the header counts (another program's append that did
    // not raise the count) is one of the table's records, and the next append goes after it.
    QByteArray uncounted = bytes;
    // The end mark is taken off, a full 21-byte record and a new mark are added, and the count in
    // the header stays 2.
    uncounted.chop(1);
    uncounted.append(QByteArray(" ") + "9999999999" + "      1.00" + "\x1A");
    writeFile(file, uncounted);
    first->refresh();
    EXPECT_EQ(first->recordCount(), 3u);
    // Returns 3 and not 2: the uncounted record keeps index 2 and is not overwritten.
    EXPECT_EQ(first->appendRecord({3, 1.5}), 3u);
    EXPECT_EQ(first->value(2, 0).toLongLong(), 9999999999);
    EXPECT_EQ(first->value(3, 0).toLongLong(), 3);
}

TEST_F(DbfFiles, NewTableIsValidAndNeverReplacesAFile)
{
    const QString file = path(QStringLiteral("place.dbf"));
    Table::create(file, {{u"ID"_s, 'N', 10}, {u"NAME"_s, 'C', 100}, {u"COMMENT"_s, 'M'}});
    const QByteArray bytes = readFile(file);
    // Header, three descriptors, the closing byte and the end mark: 130 bytes with no records.
    ASSERT_EQ(bytes.size(), 32 + 3 * 32 + 1 + 1);
    // 0x83 is the dBase III version byte for a table with a memo file, needed here because of the
    // M field.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x83);
    EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0xC9);
    EXPECT_EQ(bytes[32 + 96], '\x0D');
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("place.dbt"))));

    EXPECT_THROW(Table::create(file, {{u"ID"_s, 'N', 10}}), rulmo::FileError);
    EXPECT_EQ(readFile(file), bytes);
    // A memo file left without its table is not replaced either.
    QFile::remove(file);
    // The table is gone but place.dbt is still there. The refusal must also come without leaving a
    // new table file behind.
    EXPECT_THROW(Table::create(file, {{u"ID"_s, 'N', 10}, {u"NOTE"_s, 'M'}}), rulmo::FileError);
    EXPECT_FALSE(QFileInfo::exists(file));
    // Field lists that no table can hold.
    const std::vector<std::vector<dbase::FieldDefinition>> bad = {
        {},
        {{u"TOOLONGNAME1"_s, 'C', 10}},
        {{u"1ID"_s, 'N', 10}},
        {{u"ID"_s, 'N', 10}, {u"id"_s, 'N', 5}},
        {{u"NAME"_s, 'C', 0}},
        {{u"NAME"_s, 'C', 255}},
        {{u"SUM"_s, 'N', 5, 4}},
        {{u"DAY"_s, 'D', 6}},
        {{u"QTY"_s, 'I', 4}},
    };
    // In order: no fields, a name of 12 characters, a name starting with a digit, names that
    // differ only in case, text widths of 0 and 255, 4 decimals in a width of 5 with no room for a
    // digit and the point, a date not 8 wide, and a type that cannot be created. The fault is in
    // the arguments, hence ConversionError and not FileError.
    for (const auto& fields : bad)
        EXPECT_THROW(Table::create(path(QStringLiteral("bad.dbf")), fields), rulmo::ConversionError);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("bad.dbf"))));
}

// Packing: deleted records go, the rest stay byte for byte and in order.
class DbfPack : public DbfFiles
{
protected:
    // Writes records 0..count-1 and deletes every third and the last; returns the live raw records.
    std::vector<QByteArray> fill(Table& table, int count, bool memo)
    {
        // The values follow the order of fields(). With a memo, even records get null and odd ones
        // a text repeated 0 to 120 times, so the texts take different numbers of blocks.
        for (int i = 0; i < count; ++i) {
            std::vector<QVariant> values
                = {i, QStringLiteral("Запись %1").arg(i), 0.25 * i, QDate(2008, 1, 1).addDays(i)};
            if (memo)
                values.push_back(
                    i % 2 ? QVariant(QStringLiteral("Заметка %1 ").arg(i).repeated(i % 7 * 20)) : QVariant());
            table.appendRecord(values);
        }
        // Deletes the first record and the last, so packing has to close gaps at both ends as well
        // as in between. Of 40 records 14 go and 26 stay.
        for (int i = 0; i < count; ++i)
            if (i % 3 == 0 || i == count - 1)
                table.setDeleted(static_cast<std::uint32_t>(i), true);
        if (memo) {
            // Rewritten texts leave orphan blocks behind.
            for (int i = 1; i < count; i += 4)
                table.writeRecord(static_cast<std::uint32_t>(i),
                    {i, QStringLiteral("Запись %1").arg(i), 0.25 * i, QDate(2008, 1, 1).addDays(i),
                        QStringLiteral("исправлено %1").arg(i)});
        }
        // Collected after all the changes, from the bytes in the file, so the result is what
        // packing has to preserve.
        std::vector<QByteArray> live;
        QByteArray raw(table.header().recordLength, '\0');
        for (std::uint32_t r = 0; r < table.recordCount(); ++r) {
            // raw.data() detaches the array from the copy stored in `live` before, so reading the
            // next record does not overwrite it.
            table.readRaw(r, 1, raw.data());
            if (raw[0] != '*')
                live.push_back(raw);
        }
        return live;
    }

    // The memo field comes last, at index 4, so the other fields have the same offsets with and
    // without it.
    std::vector<dbase::FieldDefinition> fields(bool memo) const
    {
        std::vector<dbase::FieldDefinition> list
            = {{u"ID"_s, 'N', 10}, {u"NAME"_s, 'C', 30}, {u"VALUE"_s, 'N', 10, 2}, {u"DATE2"_s, 'D'}};
        if (memo)
            list.push_back({u"COMMENT"_s, 'M'});
        return list;
    }
};

TEST_F(DbfPack, PackKeepsLiveRecordsByteForByteInOrder)
{
    const QString file = path(QStringLiteral("pay.dbf"));
    Table::create(file, fields(false));
    auto table = Table::open(file, OpenMode::Exclusive);
    const std::vector<QByteArray> live = fill(*table, 3000, false);
    // Taken after the deletions and just before packing, so any difference comes from pack()
    // alone.
    const QByteArray headerBefore = readFile(file).left(table->header().headerLength);
    table->pack();
    ASSERT_EQ(table->recordCount(), live.size());
    const QByteArray bytes = readFile(file);
    const int headerLength = table->header().headerLength;
    const int recordLength = table->header().recordLength;
    // 1001 of the 3000 records are deleted. The 1999 left, at 59 bytes each, with 161 bytes of
    // header and the end mark, make 118103 bytes.
    ASSERT_EQ(bytes.size(), headerLength + static_cast<qsizetype>(live.size()) * recordLength + 1);
    // The header changes in its count (and date) only.
    EXPECT_EQ(bytes.left(1), headerBefore.left(1));
    // Bytes 1 to 3 are the date and 4 to 7 the count; everything from byte 8 on must be unchanged.
    EXPECT_EQ(bytes.mid(8, headerLength - 8), headerBefore.mid(8));
    for (std::size_t i = 0; i < live.size(); ++i)
        ASSERT_EQ(bytes.mid(headerLength + static_cast<qsizetype>(i) * recordLength, recordLength), live[i]) << i;
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".packing")));
    // The table stays open and locked, and packing again changes nothing.
    EXPECT_THROW(Table::open(file, OpenMode::Shared), rulmo::FileError);
    // Record 0 was deleted, so the old record 1 is now the first.
    EXPECT_EQ(table->value(0, 1).toString(), QStringLiteral("Запись 1"));
    table->pack();
    // The comparison starts at byte 4 to leave out the date, which packing may renew.
    EXPECT_EQ(readFile(file).mid(4), bytes.mid(4));
}

TEST_F(DbfPack, PackCompactsTheMemoFile)
{
    for (bool dBase4 : {false, true}) {
        SCOPED_TRACE(dBase4 ? "dBase IV memo" : "dBase III memo");
        const QString file = path(dBase4 ? QStringLiteral("memo4.dbf") : QStringLiteral("memo3.dbf"));
        dbase::CreateOptions options;
        options.dBase4Memo = dBase4;
        Table::create(file, fields(true), options);
        auto table = Table::open(file, OpenMode::Exclusive);
        const std::vector<QByteArray> live = fill(*table, 300, true);
        // The live records are read as values, with their memo texts, since packing moves the
        // texts and raw references can no longer be compared.
        std::vector<std::vector<QVariant>> values;
        for (std::uint32_t r = 0; r < table->recordCount(); ++r)
            if (!table->isDeleted(r))
                values.push_back(table->record(r));
        const qint64 memoBefore = QFileInfo(table->memoPath()).size();
        table->pack();
        ASSERT_EQ(table->recordCount(), values.size());
        // The texts of deleted records and the blocks orphaned by rewriting must be gone.
        EXPECT_LT(QFileInfo(table->memoPath()).size(), memoBefore);
        // COMMENT is the last field, so the bytes before its offset are the part that packing must
        // not touch.
        const int memoAt = table->fields()[4].offset;
        QByteArray raw(table->header().recordLength, '\0');
        for (std::uint32_t r = 0; r < table->recordCount(); ++r) {
            EXPECT_EQ(table->record(r), values[r]) << r;
            table->readRaw(r, 1, raw.data());
            // Every byte but the memo reference is as it was.
            EXPECT_EQ(raw.left(memoAt), live[r].left(memoAt)) << r;
        }
        // Closes the exclusive opener, which would otherwise shut out the shared one below. The
        // reopened table shows that the result is on disk and not only in memory.
        table.reset();
        auto reopened = Table::open(file, OpenMode::Shared);
        EXPECT_EQ(reopened->record(reopened->recordCount() - 1), values.back());
    }
}

TEST_F(DbfPack, PackedMemoFileHoldsNoFreeBlock)
{
    for (bool dBase4 : {false, true}) {
        SCOPED_TRACE(dBase4 ? "dBase IV memo" : "dBase III memo");
        dbase::CreateOptions options;
        options.dBase4Memo = dBase4;
        const QString file = path(dBase4 ? QStringLiteral("free4.dbf") : QStringLiteral("free3.dbf"));
        const QString compact = path(dBase4 ? QStringLiteral("compact4.dbf") : QStringLiteral("compact3.dbf"));
        Table::create(file, fields(true), options);
        // A second table of the same format serves as the measure: it never has a text rewritten
        // or a record deleted.
        Table::create(compact, fields(true), options);
        auto table = Table::open(file, OpenMode::Exclusive);
        fill(*table, 200, true);
        // The same live records appended one after another: memo texts without a gap.
        auto written = Table::open(compact, OpenMode::Exclusive);
        // Copied before packing, while `table` still has its deleted records and orphan blocks.
        for (std::uint32_t r = 0; r < table->recordCount(); ++r)
            if (!table->isDeleted(r))
                written->appendRecord(table->record(r));
        table->pack();
        // Equal sizes mean that packing left no block unused; a smaller file than before would not
        // prove that.
        EXPECT_EQ(QFileInfo(table->memoPath()).size(), QFileInfo(written->memoPath()).size());
        ASSERT_EQ(table->recordCount(), written->recordCount());
        for (std::uint32_t r = 0; r < table->recordCount(); ++r)
            EXPECT_EQ(table->record(r), written->record(r)) << r;
    }
}

TEST_F(DbfFiles, AnAppendCutShortIsNeitherReadNorKept)
{
    const QString file = path(QStringLiteral("fuel.dbf"));
    Table::create(file, {{u"ID"_s, 'N', 10}, {u"NAME"_s, 'C', 20}});
    {
        auto table = Table::open(file, OpenMode::Shared);
        table->appendRecord({1, QStringLiteral("один")});
        table->appendRecord({2, QStringLiteral("два")});
    }
    const QByteArray two = readFile(file);
    {
        auto table = Table::open(file, OpenMode::Shared);
        table->appendRecord({3, QStringLiteral("три")});
    }
    const QByteArray three = readFile(file);
    // With 97 bytes of header and two records of 31, the end mark is at 159. The first byte of the
    // third record replaces it.
    const int last = two.size() - 1; // where the third record begins: the end mark of two records
    // What a crash leaves before the append's last write, the record's first byte: the rest of the
    // record after the old end mark, with the count as it was or already raised.
    QByteArray rest = two.left(last + 1) + three.mid(last + 1);
    // Bytes 4 to 7 are the record count, so this variant says 3 while the third record still
    // begins with the old end mark.
    QByteArray counted = rest;
    counted.replace(4, 4, three.mid(4, 4));
    // The last variant is cut inside the record: the old end mark and nine bytes after it.
    for (const QByteArray& cut : {rest, counted, rest.left(last + 10)}) {
        writeFile(file, cut);
        {
            auto table = Table::open(file, OpenMode::Shared);
            // The count is 2 even where the header says 3, because the third record's first byte
            // was not written.
            EXPECT_EQ(table->recordCount(), 2u);
            EXPECT_EQ(table->value(1, 1).toString(), QStringLiteral("два"));
        }
        // Taken back at the open, as if the append had never begun (header date aside).
        EXPECT_EQ(readFile(file).mid(4), two.mid(4));
    }
    // While another program holds the file, its append may be under way: the file is left alone.
    writeFile(file, counted);
    {
        // A descriptor of its own stands in for the other program. Its lock is shared, so the
        // table can still be opened beside it.
        const int other = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_SH), 0);
        EXPECT_EQ(Table::open(file, OpenMode::Shared)->recordCount(), 2u);
        // Compared from the first byte on: not even the date may change while the other lock is
        // held.
        EXPECT_EQ(readFile(file), counted);
        ::close(other);
    }
    // The next append goes where the unfinished one began.
    Table::open(file, OpenMode::Shared)->appendRecord({3, QStringLiteral("три")});
    // The unfinished append is taken back at this open, so the result equals the file in which the
    // third append went through.
    EXPECT_EQ(readFile(file).mid(4), three.mid(4));
}

TEST_F(DbfFiles, RolledBackChangesLeaveBothFilesByteForByte)
{
    const QString file = path(QStringLiteral("pay.dbf"));
    Table::create(file, {{u"ID"_s, 'N', 10}, {u"NAME"_s, 'C', 20}, {u"COMMENT"_s, 'M'}});
    auto table = Table::open(file, OpenMode::Shared);
    table->appendRecord({1, QStringLiteral("один"), QStringLiteral("заметка")});
    table->appendRecord({2, QStringLiteral("два"), QVariant()});
    const QByteArray dbf = readFile(file);
    const QByteArray dbt = readFile(table->memoPath());

    table->beginChanges();
    // The new text has 1120 characters, more than two blocks of 512 bytes, while the old one fits
    // in a single block. The memo file has to change too, not only the record.
    table->writeRecord(0, {1, QStringLiteral("первый"), QStringLiteral("другая заметка").repeated(80)});
    table->setDeleted(1, true);
    table->appendRecord({3, QStringLiteral("три"), QStringLiteral("новая")});
    // Changes can be seen through the table before they are committed.
    EXPECT_EQ(table->recordCount(), 3u);
    table->rollbackChanges();
    EXPECT_EQ(readFile(file), dbf);
    EXPECT_EQ(readFile(table->memoPath()), dbt);
    EXPECT_EQ(table->recordCount(), 2u);
    // Read through the same open table, so the rollback must restore what it holds in memory as
    // well as the files.
    EXPECT_EQ(table->value(0, 2).toString(), QStringLiteral("заметка"));

    // Committed changes stay; a later rollback has nothing to take back.
    table->beginChanges();
    table->appendRecord({3, QStringLiteral("три"), QStringLiteral("новая")});
    table->commitChanges();
    // Calling rollback with no changes begun is allowed and does nothing.
    table->rollbackChanges();
    EXPECT_EQ(table->recordCount(), 3u);
    EXPECT_EQ(Table::open(file, OpenMode::Shared)->value(2, 2).toString(), QStringLiteral("новая"));
}

TEST_F(DbfPack, PackNeedsAnExclusiveOpen)
{
    const QString file = path(QStringLiteral("run.dbf"));
    Table::create(file, fields(false));
    auto table = Table::open(file, OpenMode::Shared);
    // Appending and marking work with a shared open; only packing asks for an exclusive one.
    fill(*table, 10, false);
    const QByteArray before = readFile(file);
    EXPECT_THROW(table->pack(), rulmo::FileError);
    // The refusal must come before anything is written.
    EXPECT_EQ(readFile(file), before);
}

TEST_F(DbfPack, OpeningFinishesOrUndoesAnInterruptedPack)
{
    // The packed state, made in a folder of its own.
    QTemporaryDir packedDir;
    // The same file names in another folder, so the packed pair can be made without touching the
    // pair under test.
    const QString packedFile = packedDir.filePath(QStringLiteral("pay.dbf"));
    const QString file = path(QStringLiteral("pay.dbf"));
    const QString memo = path(QStringLiteral("pay.dbt"));
    Table::create(file, fields(true));
    {
        auto table = Table::open(file, OpenMode::Exclusive);
        fill(*table, 40, true);
    }
    const QByteArray oldDbf = readFile(file);
    const QByteArray oldDbt = readFile(memo);
    writeFile(packedFile, oldDbf);
    writeFile(packedDir.filePath(QStringLiteral("pay.dbt")), oldDbt);
    // The table is a temporary, so it is closed before the packed files are read on the next
    // lines.
    Table::open(packedFile, OpenMode::Exclusive)->pack();
    const QByteArray newDbf = readFile(packedFile);
    const QByteArray newDbt = readFile(packedDir.filePath(QStringLiteral("pay.dbt")));

    // An earlier way of packing wrote the memo file's ".packing" too and renamed both files.
    // Stopped before any rename: the old files stay, the new ones go.
    writeFile(file + QStringLiteral(".packing"), newDbf.left(100));
    writeFile(memo + QStringLiteral(".packing"), newDbt);
    // All 40 records, deleted ones included, show that this is the old table; the packed one has
    // 26.
    EXPECT_EQ(Table::open(file, OpenMode::Shared)->recordCount(), 40u);
    EXPECT_EQ(readFile(file), oldDbf);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".packing")));
    EXPECT_FALSE(QFileInfo::exists(memo + QStringLiteral(".packing")));

    // Stopped between the renames: the new memo file is in place, so the new table follows it.
    writeFile(memo, newDbt);
    writeFile(file + QStringLiteral(".packing"), newDbf);
    {
        auto table = Table::open(file, OpenMode::Shared);
        auto packed = Table::open(packedFile, OpenMode::Shared);
        ASSERT_EQ(table->recordCount(), packed->recordCount());
        for (std::uint32_t r = 0; r < table->recordCount(); ++r)
            EXPECT_EQ(table->record(r), packed->record(r));
    }
    EXPECT_EQ(readFile(file), newDbf);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".packing")));

    // Packing now: stopped while the new table was being written, the part written goes; a
    // memo file's ".packing" left alone goes too.
    writeFile(file, oldDbf);
    writeFile(memo, oldDbt);
    // Only the end mark is missing. That one byte has to be enough to tell an unfinished table
    // from a whole one.
    writeFile(file + QStringLiteral(".packing"), newDbf.left(newDbf.size() - 1));
    EXPECT_EQ(Table::open(file, OpenMode::Shared)->recordCount(), 40u);
    EXPECT_EQ(readFile(file), oldDbf);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".packing")));
    // Without a ".packing" of the table beside it, this file must not replace the memo file in
    // use.
    writeFile(memo + QStringLiteral(".packing"), newDbt);
    EXPECT_EQ(Table::open(file, OpenMode::Shared)->recordCount(), 40u);
    EXPECT_EQ(readFile(memo), oldDbt);
    EXPECT_FALSE(QFileInfo::exists(memo + QStringLiteral(".packing")));

    // A table without memo: a whole new file takes the old one's place.
    const QString plain = path(QStringLiteral("run.dbf"));
    Table::create(plain, fields(false));
    const QByteArray plainBytes = readFile(plain);
    // With no memo file to compare with, a complete ".packing" is enough. Both files are the same
    // empty table, so the checks are that it opens and that the extra file is gone.
    writeFile(plain + QStringLiteral(".packing"), plainBytes);
    EXPECT_EQ(Table::open(plain, OpenMode::Shared)->recordCount(), 0u);
    EXPECT_FALSE(QFileInfo::exists(plain + QStringLiteral(".packing")));
}

TEST_F(DbfFiles, RefreshFollowsAFileReplacedByAnotherProgram)
{
    const QString file = path(QStringLiteral("trans.dbf"));
    const QString other = path(QStringLiteral("trans.new"));
    Table::create(file, {{u"ID"_s, 'N', 10}, {u"NAME"_s, 'C', 100}});
    // The fields are the same as in the first table, so the replacement differs only in its
    // records.
    Table::create(other, {{u"ID"_s, 'N', 10}, {u"NAME"_s, 'C', 100}});
    {
        auto writer = Table::open(other, OpenMode::Shared);
        writer->appendRecord({0, QStringLiteral("<Все>")});
        writer->appendRecord({1, QStringLiteral("Лада")});
    }
    auto table = Table::open(file, OpenMode::Shared);
    EXPECT_EQ(table->recordCount(), 0u);
    // An open file survives being renamed, so the table still holds the old file, now
    // "trans.dbf.old". refresh() has to look at the path again to find the new one.
    ASSERT_TRUE(QDir().rename(file, file + QStringLiteral(".old")));
    ASSERT_TRUE(QDir().rename(other, file));
    table->refresh();
    EXPECT_EQ(table->recordCount(), 2u);
    EXPECT_EQ(table->value(1, 1).toString(), QStringLiteral("Лада"));
    // And it holds the lock of the new file.
    EXPECT_THROW(Table::open(file, OpenMode::Exclusive), rulmo::FileError);
}

} // namespace
