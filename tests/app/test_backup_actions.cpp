// The window's backup and restore ("Резервная копия…", "Восстановить из копии…") and the
// automatic backup before packing and clearing, driven offscreen with recorded file choosers and
// message boxes.

#include "window_fixture.h"

#include "dbase/dbf_table.h"
#include "store/data_module.h"
#include "tests/support/print_qt.h"
#include "tests/support/table_files.h"
#include "tests/support/test_files.h"
#include "transfer/backup_restore.h"

#include <QAction>
#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>

#include <map>

#include <unistd.h>

namespace apptest {
namespace {

using Kind = app::MessageRequest::Kind;

// Reads every file below the folder, hidden ones and subfolders included, into a map keyed by
// relative path. Comparing two such maps finds changed bytes as well as added or missing files.
std::map<QString, QByteArray> filesUnder(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = testsupport::readFile(path);
    }
    return files;
}

// Lists one level only, files and folders alike, sorted by name so that lists can be compared
// directly. Entries that count as hidden are left out.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// Prepares a base in which vehicle 2 has a payment and is the one selected in the settings, all
// before the window starts. Each test calls start() itself, so it can take a snapshot or damage
// the folders first.
class BackupActions : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The id 2 ties the data together: the payment below refers to it through trid, and the
        // settings select it through TransID.
        testsupport::appendNamedRow(baseFolder() + u"/trans.dbf"_s, {{u"id"_s, 2}, {u"name"_s, u"Лада"_s}});
        testsupport::appendNamedRow(baseFolder() + u"/pay.dbf"_s,
            {{u"id"_s, 2}, {u"trid"_s, 2}, {u"date2"_s, QDate(2026, 3, 1)}, {u"date1"_s, 20260301},
                {u"name"_s, u"Масло"_s}, {u"value1"_s, 900}});
        // A deleted row, so that packing would change the file.
        testsupport::appendRow(baseFolder() + u"/pay.dbf"_s, {3}, true);
        writeIni("[Filter]\r\nTransID=2\r\n");
    }

    QStringList logLines() const { return named<QPlainTextEdit>(u"memLog"_s)->toPlainText().split(u'\n'); }
    // The archive is not placed directly in the program folder, so it does not show up in the
    // folder listings the tests compare.
    QString archive() const { return dir.filePath(u"copy.zip"_s); }
    // The database as files: the base folder's and the settings file.
    std::map<QString, QByteArray> database() const
    {
        // The settings file is read separately and added under its own name, so one comparison
        // covers both tables and settings.
        std::map<QString, QByteArray> files = filesUnder(baseFolder());
        files[u"rulmo.ini"_s] = testsupport::readFile(iniPath());
        return files;
    }
    // The same path answers save and open requests alike, so a backup followed by a restore uses
    // one archive.
    void chooseArchive(const QString& path)
    {
        recorded.chooseFile = [path](const app::FileRequest&) { return path; };
    }
};

// Makes a backup, changes both the tables and the selected vehicle, then restores and checks the
// files on disk as well as what the window shows.
TEST_F(BackupActions, BackupThenRestoreBringsBackTheTablesAndTheSettings)
{
    ASSERT_TRUE(start());
    chooseArchive(archive());
    named<QAction>(u"actBackup"_s)->trigger();
    ASSERT_EQ(recorded.fileRequests.size(), 1);
    EXPECT_EQ(recorded.fileRequests[0].kind, app::FileRequest::Kind::SaveFile);
    const QFileInfo suggested(recorded.fileRequests[0].path);
    EXPECT_EQ(suggested.absolutePath(),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
    EXPECT_TRUE(suggested.fileName().startsWith(u"rulmo-"_s + QDate::currentDate().toString(u"yyyy-MM-dd"_s)));
    EXPECT_EQ(logLines().last(), u"Резервная копия: "_s + QDir::toNativeSeparators(archive()));
    ASSERT_TRUE(recorded.texts(Kind::Error).isEmpty()) << recorded.texts(Kind::Error).join(u'\n').toStdString();
    // Taken after the start and the backup, so the later comparison covers only the changes made
    // from here on.
    const auto backedUp = database();

    // The vehicle goes, another vehicle is chosen; the trans screen is open.
    named<QAction>(u"actTrans"_s)->trigger();
    // The row is deleted through the window's own query, so the connection is open and in use when
    // the restore begins. The query is closed and its old text cleared before the new statement
    // goes in.
    db::Query& qryTemp = window->data().qryTemp;
    qryTemp.close();
    qryTemp.sql().clear();
    qryTemp.sql() << u"delete from trans where id = 2"_s;
    qryTemp.execSql();
    // With 0 here, the 2 expected after the restore can only come from the settings being read
    // again.
    state.selectedVehicle = 0;
    window->data().qryTrans.close();
    window->data().qryTrans.open();
    // One vehicle is left of two; the restore must bring the count back to 2.
    ASSERT_EQ(window->data().qryTrans.recordCount(), 1);

    named<QAction>(u"actRestore"_s)->trigger();
    ASSERT_TRUE(recorded.texts(Kind::Error).isEmpty()) << recorded.texts(Kind::Error).join(u'\n').toStdString();
    EXPECT_EQ(recorded.fileRequests.last().kind, app::FileRequest::Kind::OpenFile);
    EXPECT_EQ(recorded.texts(Kind::Question).size(), 1);
    // Comparing inside EXPECT_TRUE keeps the contents of whole tables out of a failure message.
    EXPECT_TRUE(database() == backedUp);
    // The exact list also proves that the restore leaves no working folder or set-aside base next
    // to the real one.
    EXPECT_EQ(namesIn(programFolder), (QStringList {u"base"_s, u"help"_s, u"images"_s, u"rulmo.dsn"_s, u"rulmo.ini"_s}));
    // The window reads the restored database and settings.
    EXPECT_TRUE(window->data().connODBC.isOpen());
    EXPECT_EQ(state.selectedVehicle, 2);
    EXPECT_EQ(named<QLineEdit>(u"edtTrans"_s)->text(), u"Лада"_s);
    EXPECT_TRUE(window->data().qryTrans.isActive());
    EXPECT_EQ(window->data().qryTrans.recordCount(), 2);
    EXPECT_EQ(logLines().last(), u"Восстановлено из копии: "_s + QDir::toNativeSeparators(archive()));
}

// A restore that a crash stopped with the base set aside: the next start puts it back and tidies
// what the restore left.
TEST_F(BackupActions, AStartAfterARestoreStoppedHalfWayOpensTheOldBase)
{
    const auto before = database();
    // The set-aside base and the half-filled folder made next share the mark Ab12Cd, as two parts
    // of the same restore. After the rename there is no folder under the base's own name.
    ASSERT_TRUE(QDir().rename(baseFolder(), baseFolder() + u".restore-Ab12Cd.old"_s));
    ASSERT_TRUE(QDir().mkpath(baseFolder() + u".restore-Ab12Cd"_s));
    testsupport::writeFile(baseFolder() + u".restore-Ab12Cd/trans.dbf"_s, "half");
    // TransID=7 differs from the 2 in the real settings, so the comparison below fails if the
    // start takes over this unfinished file.
    testsupport::writeFile(baseFolder() + u".restore-Ab12Cd/rulmo.ini.restore"_s, "[Filter]\r\nTransID=7\r\n");
    ASSERT_TRUE(start()) << recorded.texts(Kind::StartUpError).join(u'\n').toStdString();
    EXPECT_TRUE(database() == before);
    EXPECT_EQ(
        namesIn(programFolder), (QStringList {u"base"_s, u"help"_s, u"images"_s, u"rulmo.dsn"_s, u"rulmo.ini"_s}));
    EXPECT_EQ(named<QLineEdit>(u"edtTrans"_s)->text(), u"Лада"_s);
}

// Runs the ways a restore can end without effect one after another in the same window. The
// recorded messages are not cleared between them, so the expected counts are running totals.
TEST_F(BackupActions, ARestoreThatIsRefusedOrDeclinedChangesNothing)
{
    ASSERT_TRUE(start());
    chooseArchive(archive());
    named<QAction>(u"actBackup"_s)->trigger();
    // Every later step is compared with this one snapshot, so a change made by any of them is
    // noticed.
    const auto before = database();
    const QStringList beside = namesIn(programFolder);

    // Answered No.
    recorded.answer = [](const app::MessageRequest& request) {
        // Only the question is declined; other messages get Ok.
        return request.kind == Kind::Question ? QMessageBox::No : QMessageBox::Ok;
    };
    named<QAction>(u"actRestore"_s)->trigger();
    EXPECT_EQ(recorded.texts(Kind::Question).size(), 1);
    EXPECT_TRUE(database() == before);
    EXPECT_EQ(namesIn(programFolder), beside);

    // Not a backup: the error display says so, and nothing is asked.
    testsupport::writeFile(dir.filePath(u"other.zip"_s), "[Filter]\nTransID=5\n");
    chooseArchive(dir.filePath(u"other.zip"_s));
    named<QAction>(u"actRestore"_s)->trigger();
    ASSERT_EQ(recorded.texts(Kind::Error).size(), 1);
    EXPECT_TRUE(recorded.texts(Kind::Error)[0].contains(u"База данных не изменена"_s))
        << recorded.texts(Kind::Error)[0].toStdString();
    // Still the one question from the declined restore: the file was refused before anything was
    // asked.
    EXPECT_EQ(recorded.texts(Kind::Question).size(), 1);
    EXPECT_TRUE(database() == before);
    EXPECT_EQ(namesIn(programFolder), beside);
    EXPECT_TRUE(window->data().connODBC.isOpen());

    // Another program holds a table: the swap stops, the window reads the old tables again.
    recorded.answer = [](const app::MessageRequest& request) {
        // The answer must now be Yes, or the restore would end at the question and never reach the
        // held table.
        return request.kind == Kind::Question ? QMessageBox::Yes : QMessageBox::Ok;
    };
    chooseArchive(archive());
    {
        // The table stays open exactly while the restore runs and is released at the end of the
        // block, before the files are read for comparison.
        const auto held = dbase::Table::open(baseFolder() + u"/fuel.dbf"_s, dbase::OpenMode::Shared);
        named<QAction>(u"actRestore"_s)->trigger();
    }
    // The second error in total; the first came from the file that was no backup.
    ASSERT_EQ(recorded.texts(Kind::Error).size(), 2);
    EXPECT_TRUE(recorded.texts(Kind::Error)[1].contains(u"занят"_s)) << recorded.texts(Kind::Error)[1].toStdString();
    EXPECT_TRUE(database() == before);
    EXPECT_EQ(namesIn(programFolder), beside);
    EXPECT_TRUE(window->data().connODBC.isOpen());
    EXPECT_EQ(named<QLineEdit>(u"edtTrans"_s)->text(), u"Лада"_s);

    // Cancelled in the file chooser.
    recorded.chooseFile = {};
    named<QAction>(u"actRestore"_s)->trigger();
    EXPECT_TRUE(database() == before);
}

// Clears the tables, restores the backup named in the log to prove it holds the earlier state,
// then starts again and packs.
TEST_F(BackupActions, PackingAndClearingFirstWriteABackupNamedInTheLog)
{
    const auto beforeClearing = filesUnder(baseFolder());
    ASSERT_TRUE(start());
    named<QAction>(u"actClearTables"_s)->trigger();
    ASSERT_FALSE(window->isVisible());
    const QStringList lines = logLines();
    const qsizetype clearing = lines.indexOf(u"Очистка таблиц..."_s);
    // A missing line gives -1 and a line at the top gives 0; both stop the test here, because the
    // line before it is read next.
    ASSERT_GE(clearing, 1);
    const QString prefix = u"Резервная копия: "_s;
    ASSERT_TRUE(lines[clearing - 1].startsWith(prefix)) << lines.join(u'\n').toStdString();
    const QString backup = lines[clearing - 1].mid(prefix.size());
    EXPECT_EQ(QFileInfo(backup).absolutePath(), programFolder + u"/backups"_s);

    // The backup holds the database as it was before the clearing, and the settings then.
    {
        // The restore is done directly, without the window's action, and the block ends it before
        // the files are compared.
        transfer::PreparedRestore restore(backup, {baseFolder(), iniPath()});
        restore.swapIn();
    }
    EXPECT_TRUE(filesUnder(baseFolder()) == beforeClearing);
    EXPECT_TRUE(readIni().contains(u"TransID=2"_s)) << readIni().toStdString();

    // The first window is destroyed before the second start. That run works on the restored
    // tables, which again hold the deleted row.
    window.reset();
    ASSERT_TRUE(start());
    named<QAction>(u"actPackTables"_s)->trigger();
    const QStringList packing = logLines();
    const qsizetype packed = packing.indexOf(u"Упаковка таблиц..."_s);
    ASSERT_GE(packed, 1);
    EXPECT_TRUE(packing[packed - 1].startsWith(prefix)) << packing.join(u'\n').toStdString();
    // One backup from the clearing and one from the packing: the second did not replace the first.
    EXPECT_EQ(namesIn(programFolder + u"/backups"_s).size(), 2);
}

// Blocks the backup folder in two ways and expects one error, unchanged tables and a window that
// stays open and connected.
TEST_F(BackupActions, PackingDoesNotRunWhenItsBackupCannotBeWritten)
{
    struct Case
    {
        const char* what;
        std::function<bool()> block; // false: the case cannot be made here
    };
    const QString backups = programFolder + u"/backups"_s;
    const Case cases[] = {
        // A file where the folder should be stops anyone, root too.
        {"a file in place of the folder", [&] { testsupport::writeFile(backups, "x"); return true; }},
        // A folder that cannot be written stops everyone but root.
        {"a folder without write permission",
            [&] {
                // Root is not held back by permission bits, so the case would prove nothing there
                // and is skipped.
                if (::geteuid() == 0)
                    return false;
                // Owner read and execute without write: the folder can be entered and listed, but
                // no file can be created in it.
                return QDir().mkpath(backups) && QFile::setPermissions(backups, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears away what the previous case left, and the order matters. A plain file is removed
        // first; a folder gets its write permission back before it is deleted with its contents.
        // On the first round nothing is there and the calls have no effect.
        QFile::remove(backups);
        QFile::setPermissions(backups, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(backups).removeRecursively();
        if (!c.block())
            continue;
        // Errors are counted per case, so those of the previous case must go first.
        recorded.messages.clear();
        const auto before = filesUnder(baseFolder());
        ASSERT_TRUE(start());
        named<QAction>(u"actPackTables"_s)->trigger();

        const QStringList errors = recorded.texts(Kind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(u"Резервная копия не записана"_s)) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QDir::toNativeSeparators(backups))) << errors[0].toStdString();
        EXPECT_FALSE(logLines().contains(u"Упаковка таблиц..."_s));
        // The deleted row in the payments would be gone after packing, so equal files prove that
        // packing did not run.
        EXPECT_TRUE(filesUnder(baseFolder()) == before);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->data().connODBC.isOpen());
        state.askBeforeExit = false;
        window.reset();
    }
    // The last case may leave the folder without write permission; giving it back lets later
    // clean-up treat it as an ordinary folder.
    QFile::setPermissions(backups, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
} // namespace apptest
