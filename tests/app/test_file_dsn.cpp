// "rulmo.dsn": DefaultDir written beside the program, the copy into the file data source folder
// named by the registry (or the set-up tool's default folder when the registry names none).

#include "app/file_dsn.h"
#include "store/data_module.h"
#include "system/error.h"
#include "system/program_paths.h"
#include "system/registry.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using rulmo::sys::RootKey;

using testsupport::readFile;
using testsupport::writeFile;

// Each test names a DSN folder in the registry, or leaves it out, calls prepare() and compares the
// file beside the program with its copy. Program, base and DSN folders lie in a temporary folder,
// while the registry hive and the default DSN folder lie outside it and have to be cleared by
// hand.
class FileDsnTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString programFolder;
    QString baseFolder;
    QString dsnFolder;

    void SetUp() override
    {
        // A value left by an earlier test would hide the case in which the registry names no
        // folder.
        QFile::remove(rulmo::sys::registryHivePath(RootKey::LocalMachine));
        // Removed so that the test of the default folder can show that the folder is made anew.
        QDir(rulmo::sys::defaultDsnFolder()).removeRecursively();
        // The Cyrillic name ends up in DefaultDir, so the comparisons also check that the path is
        // written as UTF-8.
        programFolder = dir.filePath(QStringLiteral("программа"));
        baseFolder = programFolder + QStringLiteral("/base");
        dsnFolder = dir.filePath(QStringLiteral("dsn"));
        ASSERT_TRUE(QDir().mkpath(baseFolder));
        ASSERT_TRUE(QDir().mkpath(dsnFolder));
    }

    // Removes the value again, so that nothing run later finds a folder that went away with this
    // test.
    void TearDown() override { QFile::remove(rulmo::sys::registryHivePath(RootKey::LocalMachine)); }

    void setRegistryFolder(const QString& folder)
    {
        ASSERT_TRUE(rulmo::sys::WriteRegString(RootKey::LocalMachine, QString::fromLatin1(rulmo::sys::kDsnRegistryKey),
            QString::fromLatin1(rulmo::sys::kDsnRegistryValue), folder));
    }

    QString besideProgram() const { return programFolder + QStringLiteral("/rulmo.dsn"); }

    // With copyAlways an existing copy is refreshed; without it a copy is made only where none
    // exists.
    app::FileDsnOutcome prepare(bool copyAlways)
    {
        return app::PrepareFileDSN(programFolder, baseFolder, QStringLiteral("rulmo.dsn"), copyAlways);
    }
};

TEST_F(FileDsnTest, DefaultDirIsWrittenBesideTheProgramAndTheRestOfTheFileStays)
{
    // The old DefaultDir stands between other keys and the lines end in CRLF, so a rewrite that
    // moved a key or changed a line break would show.
    writeFile(besideProgram(), "[ODBC]\r\nDRIVER=dBase\r\nDefaultDir=C:\\old\\base\r\nFIL=dBase IV\r\n");
    setRegistryFolder(dsnFolder);
    const app::FileDsnOutcome outcome = prepare(true);

    const QByteArray expected = "[ODBC]\r\nDRIVER=dBase\r\nDefaultDir=" + QDir::toNativeSeparators(baseFolder).toUtf8()
        + "\r\nFIL=dBase IV\r\n";
    EXPECT_EQ(readFile(besideProgram()), expected);
    EXPECT_EQ(readFile(dsnFolder + QStringLiteral("/rulmo.dsn")), expected);
    EXPECT_FALSE(outcome.defaultFolder);
    EXPECT_TRUE(outcome.copied);
}

TEST_F(FileDsnTest, AMissingFileBesideTheProgramIsCreatedWithDefaultDirAlone)
{
    setRegistryFolder(dsnFolder);
    prepare(false);
    // With no earlier file to follow, the new one gets plain "\n" line breaks and the section
    // heading.
    EXPECT_EQ(readFile(besideProgram()), "[ODBC]\nDefaultDir=" + QDir::toNativeSeparators(baseFolder).toUtf8() + "\n");
}

TEST_F(FileDsnTest, WithTheOptionOffAnExistingCopyIsLeftAndAMissingOneIsMade)
{
    setRegistryFolder(dsnFolder);
    const QString target = dsnFolder + QStringLiteral("/rulmo.dsn");

    prepare(false);
    EXPECT_EQ(readFile(target), readFile(besideProgram())) << "no copy there yet: copied whatever the option";

    // The text differs from the file beside the program, so a copy made against the option would
    // be noticed.
    writeFile(target, "[ODBC]\nDefaultDir=/elsewhere\n");
    const app::FileDsnOutcome kept = prepare(false);
    EXPECT_FALSE(kept.copyAttempted);
    EXPECT_EQ(readFile(target), QByteArray("[ODBC]\nDefaultDir=/elsewhere\n"));

    const app::FileDsnOutcome refreshed = prepare(true);
    EXPECT_TRUE(refreshed.copied);
    EXPECT_EQ(readFile(target), readFile(besideProgram()));
}

TEST_F(FileDsnTest, AFolderNamedWithATrailingSeparatorStillReceivesTheCopy)
{
    setRegistryFolder(dsnFolder + QStringLiteral("/"));
    prepare(true);
    EXPECT_EQ(readFile(dsnFolder + QStringLiteral("/rulmo.dsn")), readFile(besideProgram()));
}

TEST_F(FileDsnTest, WithoutTheRegistryValueTheSetUpToolsFolderIsMadeAndUsed)
{
    // No setRegistryFolder() before this call: SetUp() removed the hive, so the registry names no
    // folder.
    const app::FileDsnOutcome outcome = prepare(false);
    EXPECT_TRUE(outcome.defaultFolder);
    EXPECT_EQ(outcome.dsnFolder, rulmo::sys::defaultDsnFolder());
    EXPECT_EQ(readFile(rulmo::sys::joinPath(rulmo::sys::defaultDsnFolder(), QStringLiteral("rulmo.dsn"))),
        readFile(besideProgram()));

    // The default folder and its copy exist by now, so only the reported choice of folder is
    // checked.
    setRegistryFolder(QString());
    EXPECT_TRUE(prepare(false).defaultFolder) << "an empty value counts as missing";
}

// A start that would write both files unchanged leaves them as they are (the same files, no wait
// for the disk); a copy another program changed is written again.
TEST_F(FileDsnTest, AStartThatChangesNothingWritesNothing)
{
    setRegistryFolder(dsnFolder);
    const QString target = dsnFolder + QStringLiteral("/rulmo.dsn");
    ASSERT_TRUE(prepare(true).copied);
    auto fileId = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_ino;
    };
    const auto beside = fileId(besideProgram());
    const auto copy = fileId(target);
    EXPECT_TRUE(prepare(true).copied);
    EXPECT_EQ(fileId(besideProgram()), beside);
    EXPECT_EQ(fileId(target), copy);

    writeFile(target, "[ODBC]\nDefaultDir=elsewhere\n");
    const app::FileDsnOutcome again = prepare(true);
    EXPECT_TRUE(again.copied);
    EXPECT_EQ(readFile(target), readFile(besideProgram()));
    EXPECT_EQ(again.copiedText, readFile(besideProgram()));
}

TEST_F(FileDsnTest, ARefusedCopyIsNotAnError)
{
    // A folder of the file's name stands where the copy should go: the copy fails quietly and
    // the folder stays; so does a DSN folder that does not exist.
    setRegistryFolder(dsnFolder);
    ASSERT_TRUE(QDir(dsnFolder).mkdir(QStringLiteral("rulmo.dsn")));
    const app::FileDsnOutcome outcome = prepare(true);
    // Two flags keep "tried and failed" apart from "not tried": here the copy is attempted but not
    // made.
    EXPECT_TRUE(outcome.copyAttempted);
    EXPECT_FALSE(outcome.copied);
    EXPECT_TRUE(QFileInfo(dsnFolder + QStringLiteral("/rulmo.dsn")).isDir());

    setRegistryFolder(dir.filePath(QStringLiteral("no such folder")));
    EXPECT_FALSE(prepare(true).copied);
    // A folder named by the registry is not created when missing, unlike the default folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no such folder"))));
}

TEST_F(FileDsnTest, AProgramFolderThatCannotTakeTheFileIsAFileError)
{
    setRegistryFolder(dsnFolder);
    // The file beside the program is the one that must be written, so failing there throws, while
    // a failed copy is only reported in the outcome.
    EXPECT_THROW(
        app::PrepareFileDSN(dir.filePath(QStringLiteral("missing")), baseFolder, QStringLiteral("rulmo.dsn"), true),
        rulmo::FileError);
}

// Another program folder's start copies its own file over the one this start has just copied,
// between the copy and the connection: the connection still opens this program's base, and so
// does a reconnect after the base was taken down.
TEST_F(FileDsnTest, TheConnectionOpensTheBaseOfItsOwnCopyWhenAnotherProgramCopiedOverIt)
{
    setRegistryFolder(dsnFolder);
    const app::FileDsnOutcome outcome = prepare(true);
    ASSERT_TRUE(outcome.copiedText.has_value());
    const QString otherBase = dir.filePath(QStringLiteral("другая/base"));
    ASSERT_TRUE(QDir().mkpath(otherBase));
    writeFile(dsnFolder + QStringLiteral("/rulmo.dsn"),
        "[ODBC]\nDefaultDir=" + QDir::toNativeSeparators(otherBase).toUtf8() + "\n");

    store::DataModule data;
    data.connect(QStringLiteral("rulmo.dsn"), outcome.copiedText);
    EXPECT_EQ(data.connODBC.tablesFolder(), QFileInfo(baseFolder).absoluteFilePath());
    data.disconnect();
    data.reconnect();
    EXPECT_EQ(data.connODBC.tablesFolder(), QFileInfo(baseFolder).absoluteFilePath());

    // Without a copy of its own the connection takes whatever file the folder holds.
    store::DataModule later;
    later.connect(QStringLiteral("rulmo.dsn"));
    EXPECT_EQ(later.connODBC.tablesFolder(), QFileInfo(otherBase).absoluteFilePath());
}

} // namespace
