// The backup archive over a real database: what it holds, that a restore after clearing gives
// back every file byte for byte, that a damaged or foreign archive changes nothing, that a failed
// write leaves no archive, and that the automatic backups keep the latest ten.

#include "transfer/backup_archive.h"
#include "transfer/backup_restore.h"
#include "transfer/zip_archive.h"

#include "dbase/dbf_table.h"
#include "store/data_module.h"
#include "store/empty_base.h"
#include "store/maintenance.h"
#include "store/program_state.h"
#include "store/user_messages.h"
#include "system/error.h"
#include "tests/support/print_qt.h"
#include "tests/support/table_files.h"
#include "tests/support/test_files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace Qt::StringLiterals;
using testsupport::readFile;
using testsupport::writeFile;

// Every file under a folder, by its path inside it, with its bytes.
std::map<QString, QByteArray> filesUnder(const QString& folder)
{
    std::map<QString, QByteArray> files;
    // Hidden files are included, so a leftover with a dotted name shows up in a comparison. Empty
    // folders do not, which is why the tests check namesIn as well.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths relative to the folder make the maps of two different folders comparable, such as
        // the base and its copy.
        files[QDir(folder).relativeFilePath(path)] = readFile(path);
    }
    return files;
}

// Copies the files directly in the folder and not its subfolders, which is enough for the flat
// base folder. QFile::copy does not overwrite, so a file already at the target makes it return
// false, with the files copied before it left in place.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(from + u"/"_s + name, to + u"/"_s + name))
            return false;
    }
    return true;
}

// Names of files and folders, hidden ones too, in order of name. Tests compare this list before
// and after a call to catch temporary files and folders left behind.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Stands in for the user where ClearTables needs one: every question is answered with yes, and
// messages and log lines are dropped.
class AnswerYes : public store::UserMessages
{
public:
    void showMessage(const QString&, const QString&) override {}
    bool askYesNo(const QString&) override { return true; }
    void log(const QString&) override {}
};

// A program folder in a temporary directory: base/ with the ten tables and some rows, rulmo.ini.
class BackupTest : public ::testing::Test
{
protected:
    // The data source writes the tables' values under the Russian regional settings.
    void SetUp() override
    {
        testsupport::useRussianSettings();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(programFolder()));
        rulmo::base::makeEmptyBase(baseFolder());
        testsupport::appendNamedRow(table(u"trans"_s), {{u"id"_s, 2}, {u"name"_s, u"Лада"_s}});
        testsupport::appendNamedRow(
            table(u"work"_s), {{u"id"_s, 2}, {u"name"_s, u"Масло"_s}, {u"comment"_s, u"каждые 10 000 км"_s}});
        testsupport::appendNamedRow(table(u"fuel"_s),
            {{u"id"_s, 2}, {u"trid"_s, 2}, {u"date2"_s, QDate(2026, 3, 1)}, {u"date1"_s, 20260301}});
        // The two ids are those of the job and the vehicle added above, so the settings refer to
        // rows that exist.
        writeFile(settingsFile(), "[Filter]\r\nWorkID=2\r\nTransID=2\r\n");
    }

    // The default locale belongs to the whole process. Without this the Russian settings would
    // leak into the tests that run afterwards.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QString programFolder() const { return m_dir.filePath(u"rulmo"_s); }
    QString baseFolder() const { return programFolder() + u"/base"_s; }
    QString settingsFile() const { return programFolder() + u"/rulmo.ini"_s; }
    QString table(const QString& name) const { return baseFolder() + u"/"_s + name + u".dbf"_s; }
    // Archives lie beside the program folder and not in it, so that they do not appear in
    // programFiles() and upset its comparisons.
    QString archive(const QString& name = u"copy.zip"_s) const { return m_dir.filePath(name); }
    transfer::DatabaseFiles files() const { return {baseFolder(), settingsFile()}; }

    // Every file of the program folder, the backups' folder left out.
    std::map<QString, QByteArray> programFiles() const { return filesUnder(programFolder()); }

    // The archive of a folder laid out by `fill` (files of the backup's own shape, or not).
    QString archiveOf(const std::function<void(const QString& folder)>& fill, const std::vector<QString>& entries)
    {
        const QString source = m_dir.filePath(u"source"_s);
        // Every call starts from an empty source folder, as one test builds several archives and a
        // file of an earlier case must not reach the next. The old archive is removed below for
        // the same reason.
        QDir(source).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(source + u"/base"_s));
        fill(source);
        const QString path = archive(u"made.zip"_s);
        QFile::remove(path);
        transfer::ZipWriter writer(path);
        // The list decides what goes in, not the folder's content: a table can lie in the folder
        // and still be absent from the archive. The entry's name also serves as the path to read
        // from, so "base/../pay.dbf" takes the file from the source folder itself.
        for (const QString& entry : entries)
            writer.addFile(entry, source + u"/"_s + entry);
        writer.finish();
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(BackupTest, ArchiveHoldsTheTablesTheirMemoFilesAndTheSettings)
{
    transfer::writeBackup(files(), archive());
    QStringList names;
    const transfer::ZipReader reader(archive());
    for (const transfer::ZipEntry& entry : reader.entries())
        names.append(entry.name);
    names.sort();
    QStringList expected {u"rulmo.ini"_s};
    for (const QString& name : transfer::tableNames()) {
        expected.append(u"base/"_s + name + u".dbf"_s);
        // A memo file is expected only for a table that has one on disk. The check for work.dbt
        // below makes sure that this condition does not quietly skip them all.
        if (QFileInfo::exists(baseFolder() + u"/"_s + name + u".dbt"_s))
            expected.append(u"base/"_s + name + u".dbt"_s);
    }
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(names.contains(u"base/work.dbt"_s));
    // The archive is written under a temporary name first; after a success that name must be gone.
    EXPECT_FALSE(QFileInfo::exists(archive() + u".part"_s));
    // Seconds are cut off, not rounded: 15:30:59 gives 1530. Two backups of one minute therefore
    // have the same base name, which the automatic backups have to tell apart.
    EXPECT_EQ(transfer::backupFileName(QDateTime(QDate(2026, 12, 16), QTime(15, 30, 59))), u"rulmo-2026-12-16-1530.zip"_s);
    // The slash at the end of the base folder must not matter: the backups go beside the base
    // folder, not into it.
    EXPECT_EQ(transfer::automaticBackupFolder(baseFolder() + u"/"_s), programFolder() + u"/backups"_s);
}

TEST_F(BackupTest, BackupThenClearThenRestoreGivesBackEveryFileByteForByte)
{
    transfer::writeBackup(files(), archive());
    const std::map<QString, QByteArray> before = programFiles();

    // Clearing as the program does it, then the settings it writes when it ends.
    store::DataModule data;
    data.connectFolder(baseFolder());
    AnswerYes messages;
    store::ProgramState state;
    state.baseFolder = baseFolder();
    ASSERT_TRUE(store::ClearTables(data, state, messages));
    // The tables have to be let go before the restore, since swapIn throws while a table is held
    // open.
    data.disconnect();
    writeFile(settingsFile(), "[Filter]\r\nWorkID=0\r\nTransID=0\r\n");
    // Makes sure that the clearing changed something; otherwise the comparison after the restore
    // would prove nothing.
    ASSERT_FALSE(programFiles() == before);

    // A restore has two steps: the constructor unpacks and checks the archive and leaves the
    // program's files alone, and swapIn puts the new files in their place.
    transfer::PreparedRestore restore(archive(), files());
    EXPECT_TRUE(restore.hasSettings());
    restore.swapIn();
    EXPECT_TRUE(programFiles() == before);
    // Checked while the restore object is still alive: swapIn itself has to leave nothing extra in
    // the program folder, without waiting for the destructor.
    EXPECT_EQ(namesIn(m_dir.filePath(u"rulmo"_s)), (QStringList {u"base"_s, u"rulmo.ini"_s}));
    EXPECT_EQ(testsupport::liveColumn(table(u"trans"_s), u"name"_s), (QVariantList {u"<Все>"_s, u"Лада"_s}));
}

TEST_F(BackupTest, ADamagedOrForeignArchiveChangesNothing)
{
    transfer::writeBackup(files(), archive(u"good.zip"_s));
    const QByteArray good = readFile(archive(u"good.zip"_s));
    // Fills the folder that archiveOf has prepared, base/ included. ASSERT_TRUE inside a lambda
    // only returns from the lambda, and for that the lambda has to return nothing.
    auto copyBase = [this](const QString& folder) {
        for (const QString& name : namesIn(baseFolder()))
            ASSERT_TRUE(QFile::copy(baseFolder() + u"/"_s + name, folder + u"/base/"_s + name));
        ASSERT_TRUE(QFile::copy(settingsFile(), folder + u"/rulmo.ini"_s));
    };
    QStringList wholeBase;
    for (const QString& name : namesIn(baseFolder()))
        wholeBase.append(u"base/"_s + name);
    // The entries of a whole base, with some added or one left out. The settings are not among
    // them unless asked for, so the cases that pass an empty list make archives without rulmo.ini.
    auto entries = [&](const QStringList& more, const QString& without = {}) {
        std::vector<QString> result;
        for (const QString& name : wholeBase + more) {
            if (name != without)
                result.push_back(name);
        }
        return result;
    };

    struct Case
    {
        const char* what;
        // Called inside the loop and not while the table is built, because the cases write to the
        // same names, bad.zip or made.zip, and each archive must be the current one when it is
        // restored.
        std::function<QString()> make;
        const char* said; // a part of the message
    };
    const Case cases[] = {
        {"cut short", [&] { writeFile(archive(u"bad.zip"_s), good.left(good.size() / 2)); return archive(u"bad.zip"_s); },
            "не удалось открыть"},
        {"not a zip", [&] { writeFile(archive(u"bad.zip"_s), "[Filter]\nWorkID=2\n"); return archive(u"bad.zip"_s); },
            "не удалось открыть"},
        {"a byte changed inside a table",
            [&] {
                // The stored table's bytes changed after its checksum was taken.
                QByteArray bytes = good;
                // The first match is the name in the entry's local header. The name takes 12
                // bytes, so 40 from its start is 28 bytes past its end. The exclusive-or with a
                // value other than zero is sure to change the byte and keeps the archive's length.
                const qsizetype at = bytes.indexOf("base/pay.dbf") + 40;
                bytes[at] = char(bytes[at] ^ 0x5A);
                writeFile(archive(u"bad.zip"_s), bytes);
                return archive(u"bad.zip"_s);
            },
            "Архив"},
        {"a table that does not open",
            [&] {
                return archiveOf(
                    [&](const QString& folder) {
                        copyBase(folder);
                        writeFile(folder + u"/base/pay.dbf"_s, QByteArray(100, 'x'));
                    },
                    entries({u"rulmo.ini"_s}));
            },
            "pay.dbf"},
        {"a table of other fields",
            [&] {
                return archiveOf(
                    [&](const QString& folder) {
                        copyBase(folder);
                        // The old table goes first, as QFile::copy would not overwrite it. What
                        // takes its place is a sound table that opens, so only a check of the
                        // fields can tell that it is not run.dbf.
                        QFile::remove(folder + u"/base/run.dbf"_s);
                        ASSERT_TRUE(QFile::copy(table(u"metric"_s), folder + u"/base/run.dbf"_s));
                    },
                    entries({}));
            },
            "в таблице run.dbf нет поля"},
        {"a foreign file", [&] {
             return archiveOf(
                 [&](const QString& folder) {
                     copyBase(folder);
                     writeFile(folder + u"/base/notes.txt"_s, "x");
                 },
                 entries({u"base/notes.txt"_s}));
         }, "посторонний файл base/notes.txt"},
        {"a file outside the base", [&] {
             return archiveOf(
                 [&](const QString& folder) {
                     // The whole base is there and the extra file is a real table, so the refusal
                     // has to come from the entry's name, which leads out of base/.
                     copyBase(folder);
                     writeFile(folder + u"/pay.dbf"_s, readFile(table(u"pay"_s)));
                 },
                 entries({u"base/../pay.dbf"_s}));
         }, "посторонний файл"},
        {"a table missing",
            [&] { return archiveOf(copyBase, entries({}, u"base/keytable.dbf"_s)); }, "нет таблицы keytable.dbf"},
    };

    const std::map<QString, QByteArray> before = programFiles();
    const QStringList beside = namesIn(m_dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.make();
        // Listed after the archive is made, as making it adds files here. Any difference later
        // comes from the restore.
        const QStringList besideWithArchives = namesIn(m_dir.path());
        try {
            transfer::PreparedRestore restore(path, files());
            ADD_FAILURE() << "restored";
            continue;
        } catch (const rulmo::FileError& error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.said))) << error.message().toStdString();
            EXPECT_TRUE(error.message().endsWith(u"База данных не изменена."_s)) << error.message().toStdString();
        }
        EXPECT_TRUE(programFiles() == before);
        // The constructor has thrown, so no destructor of the restore runs; whatever it had
        // unpacked must be gone all the same.
        EXPECT_EQ(namesIn(m_dir.path()), besideWithArchives);
        EXPECT_EQ(namesIn(programFolder()), (QStringList {u"base"_s, u"rulmo.ini"_s}));
    }
    EXPECT_FALSE(beside.isEmpty());
}

namespace {

// Writes four bytes in place, the lowest first, as zip headers store numbers. The position must
// have four bytes after it.
void putLe32(QByteArray& bytes, qsizetype at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Reads a number of up to four bytes stored lowest byte first, going from the highest down: the
// bytes 2C 01 with a width of 2 give 1 x 256 + 44 = 300. The cast to unsigned char keeps a byte of
// 80 or more from being extended as a negative number.
std::uint32_t le(const QByteArray& bytes, qsizetype at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// An archive whose entry `name` says it unpacks to `declared` bytes, in its local header and in
// the central directory alike (so that the archive stays consistent).
QByteArray withDeclaredSize(QByteArray zip, const QByteArray& name, std::uint32_t declared)
{
    int patched = 0;
    // In a local header the unpacked size is at 22, the length of the name at 26 and the name at
    // 30. Comparing the length as well keeps a longer name that merely begins the same from
    // matching, and the name check passes over signature bytes that turn up by chance in packed
    // data.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        if (zip.mid(at + 30, name.size()) == name && le(zip, at + 26, 2) == name.size()) {
            putLe32(zip, at + 22, declared);
            ++patched;
        }
    // The central directory's records hold the same values elsewhere: the size at 24, the length
    // of the name at 28, the name at 46.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        if (zip.mid(at + 46, name.size()) == name && le(zip, at + 28, 2) == name.size()) {
            putLe32(zip, at + 24, declared);
            ++patched;
        }
    // One local header and one directory record. Any other count means that the archive was not
    // altered as intended, and the case using it would test something else.
    EXPECT_EQ(patched, 2) << name.toStdString();
    return zip;
}

} // namespace

// An archive that would fill the disk: an entry larger than its table can be (made here: a real
// table with megabytes of zeros after it, which pack into a few kilobytes), an entry that unpacks
// to more than it declares, and a disk without room for the whole. Each is refused with the
// entry and the sizes, and nothing of the program folder, nor anything beside it, changes.
TEST_F(BackupTest, AnArchiveThatWouldFillTheDiskIsRefusedBeforeItDoes)
{
    transfer::writeBackup(files(), archive(u"good.zip"_s));
    const QByteArray good = readFile(archive(u"good.zip"_s));
    const QByteArray fuel = readFile(table(u"fuel"_s));
    const QByteArray work = readFile(baseFolder() + u"/work.dbt"_s);
    const QByteArray pay = readFile(table(u"pay"_s));
    ASSERT_FALSE(work.isEmpty());
    const QByteArray zeros(8 << 20, '\0');
    // The bytes that unpacking the good archive needs: every file of the base and the settings.
    // The messages about free space must name exactly this sum.
    qint64 total = 0;
    for (const QString& name : namesIn(baseFolder()))
        total += QFileInfo(baseFolder() + u"/"_s + name).size();
    total += QFileInfo(settingsFile()).size();
    QStringList wholeBase {u"rulmo.ini"_s};
    for (const QString& name : namesIn(baseFolder()))
        wholeBase.append(u"base/"_s + name);
    // Builds a complete archive in which one file has 8 MiB of zeros after its real content. The
    // file's own header is untouched and still speaks of a few records or blocks, and that
    // contradiction is what the restore has to notice.
    auto expanded = [&](const QString& name, const QByteArray& bytes) {
        return archiveOf(
            [&](const QString& folder) {
                for (const QString& entry : wholeBase)
                    ASSERT_TRUE(QFile::copy(programFolder() + u"/"_s + entry, folder + u"/"_s + entry));
                QFile::remove(folder + u"/"_s + name);
                writeFile(folder + u"/"_s + name, bytes + zeros);
            },
            std::vector<QString>(wholeBase.begin(), wholeBase.end()));
    };
    // A dbf header keeps the number of records at 4, the header's length at 8 and a record's
    // length at 10. The largest size allowed is header + records x length + 1 for the end mark: 3
    // records of 50 bytes after a header of 200 would make 351.
    const std::uint32_t fuelRecords = le(fuel, 4, 4);
    const std::uint32_t fuelHeader = le(fuel, 8, 2);
    const std::uint32_t fuelRecord = le(fuel, 10, 2);

    struct Case
    {
        const char* what;
        std::function<QString()> make;
        transfer::FreeSpaceProbe freeSpace;
        QString said;
    };
    // Reports 1 TiB free whatever the real disk has, so that these cases can fail only for the
    // size of an entry.
    const transfer::FreeSpaceProbe plenty = [](const QString&) { return qint64(1) << 40; };
    const Case cases[] = {
        {"a table of a few records declaring megabytes",
            [&] { return expanded(u"base/fuel.dbf"_s, fuel); }, plenty,
            u"запись base/fuel.dbf объявляет %1 байт, а таблица из %2 записей по %3 байт с заголовком %4 байт "
            u"занимает не больше %5 байт"_s.arg(fuel.size() + zeros.size())
                .arg(fuelRecords)
                .arg(fuelRecord)
                .arg(fuelHeader)
                .arg(fuelHeader + fuelRecords * fuelRecord + 1)},
        {"a memo file declaring more than its blocks", [&] { return expanded(u"base/work.dbt"_s, work); }, plenty,
            u"запись base/work.dbt объявляет %1 байт, а файл примечаний из"_s.arg(work.size() + zeros.size())},
        {"an entry that unpacks to more than it declares",
            [&] {
                // The declared size is one byte short of the real one, the smallest excess there
                // can be. The limit in the message is therefore pay.size() - 1.
                writeFile(archive(u"bad.zip"_s), withDeclaredSize(good, "base/pay.dbf", std::uint32_t(pay.size() - 1)));
                return archive(u"bad.zip"_s);
            },
            plenty, u"запись base/pay.dbf длиннее, чем в ней объявлено: больше %1 байт"_s.arg(pay.size() - 1)},
        {"a disk without room", [&] { return archive(u"good.zip"_s); }, [](const QString&) { return qint64(4096); },
            u"для распаковки нужно %1 байт и запас %2 байт, а на диске с папкой %3 свободно 4096 байт"_s.arg(total)
                .arg(transfer::unpackMargin(total))
                .arg(QDir::toNativeSeparators(programFolder()))},
        {"a disk with room for the files but not the margin", [&] { return archive(u"good.zip"_s); },
            [&](const QString&) { return qint64(total + 1000); }, u"свободно %1 байт"_s.arg(total + 1000)},
    };

    const std::map<QString, QByteArray> before = programFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.make();
        const QStringList besideWithArchives = namesIn(m_dir.path());
        try {
            transfer::PreparedRestore restore(path, files(), c.freeSpace);
            ADD_FAILURE() << "restored";
            continue;
        } catch (const rulmo::FileError& error) {
            EXPECT_TRUE(error.message().contains(c.said)) << error.message().toStdString();
            EXPECT_TRUE(error.message().endsWith(u"База данных не изменена."_s)) << error.message().toStdString();
        }
        EXPECT_TRUE(programFiles() == before);
        EXPECT_EQ(namesIn(m_dir.path()), besideWithArchives);
        EXPECT_EQ(namesIn(programFolder()), (QStringList {u"base"_s, u"rulmo.ini"_s}));
    }
    // The same archive restores where there is room.
    transfer::PreparedRestore restore(archive(u"good.zip"_s), files(), plenty);
}

TEST_F(BackupTest, ARestoreWhileAnotherProgramHoldsATableChangesNothing)
{
    transfer::writeBackup(files(), archive());
    // Added after the backup, so the base differs from the archive and even a partly finished swap
    // would show in the comparisons.
    testsupport::appendNamedRow(table(u"trans"_s), {{u"id"_s, 3}, {u"name"_s, u"Нива"_s}});
    const std::map<QString, QByteArray> before = programFiles();
    ASSERT_TRUE(copyFolder(baseFolder(), m_dir.filePath(u"copy"_s)));
    {
        // The archive is prepared while no one holds the tables; the other user appears only
        // before the swap. At the end of the block the table is closed first and the restore
        // destroyed after it, in reverse order of declaration.
        transfer::PreparedRestore restore(archive(), files());
        const auto held = dbase::Table::open(table(u"fuel"_s), dbase::OpenMode::Shared);
        EXPECT_THROW(restore.swapIn(), rulmo::FileError);
        // The base has to be whole again as soon as swapIn has thrown, before the restore object
        // is destroyed.
        EXPECT_TRUE(filesUnder(baseFolder()) == filesUnder(m_dir.filePath(u"copy"_s)));
    }
    EXPECT_TRUE(programFiles() == before);
    EXPECT_EQ(namesIn(m_dir.path()), (QStringList {u"copy"_s, u"copy.zip"_s, u"rulmo"_s}));
    EXPECT_EQ(namesIn(programFolder()), (QStringList {u"base"_s, u"rulmo.ini"_s}));
}

TEST_F(BackupTest, AnArchiveWithoutSettingsLeavesTheSettingsAlone)
{
    // With no settings file on disk the backup is still written, just without that entry. The file
    // made after it must then survive the restore unchanged.
    QFile::remove(settingsFile());
    transfer::writeBackup(files(), archive());
    writeFile(settingsFile(), "[Filter]\r\nTransID=7\r\n");
    transfer::PreparedRestore restore(archive(), files());
    EXPECT_FALSE(restore.hasSettings());
    restore.swapIn();
    EXPECT_EQ(readFile(settingsFile()), QByteArray("[Filter]\r\nTransID=7\r\n"));
}

TEST_F(BackupTest, AFailedWriteLeavesNoArchive)
{
    // A table missing: nothing is written, and an archive already under the name stays as it was.
    writeFile(archive(), "an older archive");
    // The helper adds the extension, so the table becomes ptype.old.dbf and ptype.dbf is missing.
    // It is renamed back below because the last part of the test needs no gap in the base.
    QFile::rename(table(u"ptype"_s), table(u"ptype.old"_s));
    try {
        transfer::writeBackup(files(), archive());
        ADD_FAILURE() << "written";
    } catch (const rulmo::FileError& error) {
        EXPECT_TRUE(error.message().contains(u"ptype.dbf"_s)) << error.message().toStdString();
    }
    EXPECT_EQ(readFile(archive()), QByteArray("an older archive"));
    QFile::rename(table(u"ptype.old"_s), table(u"ptype"_s));

    // A folder that is a file: nothing can be written there, not even a temporary archive.
    writeFile(m_dir.filePath(u"occupied"_s), "x");
    EXPECT_THROW(transfer::writeBackup(files(), m_dir.filePath(u"occupied/copy.zip"_s)), rulmo::FileError);

    // A file that fails while the archive is being written (it cannot be read as a file): the
    // archive is not left under its name, nor under a temporary one.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(u"unreadable"_s)));
    // Taken after the folder is made, so that only traces of the archive can make a difference.
    const QStringList before = namesIn(m_dir.path());
    transfer::ZipWriter writer(m_dir.filePath(u"partial.zip"_s));
    writer.addFile(u"base/pay.dbf"_s, table(u"pay"_s));
    // A folder is given where a file is expected. The call itself is not expected to throw; the
    // failure comes from finish(), after a good entry has gone before it.
    writer.addFile(u"base/fuel.dbf"_s, m_dir.filePath(u"unreadable"_s));
    EXPECT_THROW(writer.finish(), rulmo::FileError);
    EXPECT_EQ(namesIn(m_dir.path()), before);
}

TEST_F(BackupTest, AutomaticBackupsKeepTheLatestTen)
{
    const QString folder = transfer::automaticBackupFolder(baseFolder());
    ASSERT_TRUE(QDir().mkpath(folder));
    // Neither name has the date and time of a backup. Such files must not be deleted and must not
    // count towards the ten.
    writeFile(folder + u"/notes.zip"_s, "not a backup of ours");
    writeFile(folder + u"/rulmo-latest.zip"_s, "not one either");
    const QDateTime start(QDate(2026, 12, 16), QTime(9, 5));
    QStringList written;
    // The first two rounds are both at 09:05, the third at 09:07, as i is then 2, and the last at
    // 09:16.
    for (int i = 0; i < 12; ++i) {
        // Two of them in the same minute: the second gets "-2", and is the newer.
        const QDateTime when = start.addSecs(60 * (i < 2 ? 0 : i));
        written.append(QFileInfo(transfer::writeAutomaticBackup(files(), folder, when)).fileName());
    }
    EXPECT_EQ(written.mid(0, 3),
        (QStringList {u"rulmo-2026-12-16-0905.zip"_s, u"rulmo-2026-12-16-0905-2.zip"_s, u"rulmo-2026-12-16-0907.zip"_s}));
    // Of the twelve written the two of 09:05 are the oldest and go; ten remain, 09:07 to 09:16.
    // With the two other files the folder holds twelve names.
    QStringList kept = written.mid(2);
    kept << u"notes.zip"_s << u"rulmo-latest.zip"_s;
    kept.sort();
    EXPECT_EQ(namesIn(folder), kept);
}

TEST_F(BackupTest, AnAutomaticBackupThatCannotBeWrittenSaysWhy)
{
    // A file where the folder should be stops it, for any user (root too).
    const QString folder = transfer::automaticBackupFolder(baseFolder());
    writeFile(folder, "x");
    try {
        transfer::writeAutomaticBackup(files(), folder);
        ADD_FAILURE() << "written";
    } catch (const rulmo::FileError& error) {
        // The message has to show the folder with the platform's own separators, as the user knows
        // the path.
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(folder))) << error.message().toStdString();
    }
}

} // namespace
