// The program folder with and without an application object, and the folders of the set-up tool.

#include "system/program_paths.h"

#include "system/command_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/print_qt.h"

#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace rulmo::sys;

namespace {

// The test program's own path, set in main before the tests run; the expected folder and the argv
// of the application object are both built from it.
QString g_executable;

// canonicalPath follows symbolic links and resolves a relative argv[0] against the current
// directory, so a test that changed directory before this call would get another folder.
QString expectedFolder()
{
    return QDir::toNativeSeparators(QFileInfo(g_executable).canonicalPath());
}

TEST(ProgramPaths, FolderOfTheProgramFile)
{
    // The first checks are about a process without an application object, so one left alive by
    // another test would make them prove nothing.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(programFolder(), expectedFolder()) << "without an application object";
    EXPECT_EQ(baseFolder(), expectedFolder() + u"/base"_s);

    int argc = 1;
    QByteArray name = QFile::encodeName(g_executable);
    // QCoreApplication keeps references to argc and argv, so these and the bytes in name are
    // declared outside its block and outlive it.
    char* argv[] = {name.data(), nullptr};
    {
        QCoreApplication app(argc, argv);
        EXPECT_EQ(programFolder(), expectedFolder()) << "with an application object";
    }
    // The application object is gone again by now. joinPath and the "/base" above rely on a folder
    // without a trailing separator.
    EXPECT_FALSE(programFolder().endsWith(u'/'));
}

TEST(ProgramPaths, JoinPuttingOneSeparatorBetween)
{
    // Slashes at the joint collapse to one: "Data Sources//" and "/rulmo.dsn" meet with a single
    // slash. The root keeps its own slash, and an empty folder adds none, since "/rulmo.dsn" would
    // turn a relative name into an absolute one.
    struct Case
    {
        const char* folder;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"/opt/rulmo", "base", "/opt/rulmo/base"},
        {"/opt/rulmo/", "rulmo.dsn", "/opt/rulmo/rulmo.dsn"},
        {"/data/ODBC/Data Sources//", "/rulmo.dsn", "/data/ODBC/Data Sources/rulmo.dsn"},
        {"/", "rulmo.dsn", "/rulmo.dsn"},
        {"", "rulmo.dsn", "rulmo.dsn"},
        {"/opt/rulmo", "images/splash.png", "/opt/rulmo/images/splash.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)),
            QDir::toNativeSeparators(QString::fromUtf8(c.expected)))
            << c.folder << " + " << c.name;
}

TEST(ProgramPaths, SetupFoldersUnderTheDataFolder)
{
    QTemporaryDir data;
    // The variable stays set for the rest of the process, after this folder is removed; a test
    // that depends on it sets its own value, as the next one does.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    EXPECT_EQ(defaultOdbcFolder(), data.path() + u"/ODBC"_s);
    EXPECT_EQ(defaultDsnFolder(), data.path() + u"/ODBC/Data Sources"_s);
    EXPECT_EQ(windowsFolder(), u""_s);
}

// Which folders a run uses, decided from the program's folder alone: an unpacked, writable
// folder keeps everything beside the program; a folder of an installation (bin/ beside
// share/rulmo/) or one the user cannot write sends the user's data to the user's own folders.
TEST(ProgramPaths, PortableOrInstalledFromTheProgramFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir dir(root.path());
    // Just a path: the folder is deliberately not made, so that the check after the loop can tell
    // whether programLayout created anything.
    const QString user = root.filePath(u"home"_s);
    qputenv("XDG_DATA_HOME", QFile::encodeName(user + u"/data"_s));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(user + u"/config"_s));
    ASSERT_TRUE(dir.mkpath(u"unpacked/base"_s) && dir.mkpath(u"unpacked/images"_s));
    ASSERT_TRUE(dir.mkpath(u"fresh"_s));
    ASSERT_TRUE(dir.mkpath(u"prefix/bin"_s) && dir.mkpath(u"prefix/share/rulmo/images"_s));
    // Has both signs at once, share/rulmo/ of an installation and a base beside the program; the
    // base decides, and the mode is Portable.
    ASSERT_TRUE(dir.mkpath(u"prefixWithBase/bin/base"_s) && dir.mkpath(u"prefixWithBase/share/rulmo"_s));
    // No folder named "base" here, just the name a stopped swap gives the old one. Taking this for
    // an installation would send the run to the user's base and leave the set-aside one
    // unrecovered.
    ASSERT_TRUE(dir.mkpath(u"prefixAside/bin/base.restore-Ab12Cd.old"_s) && dir.mkpath(u"prefixAside/share/rulmo"_s));
    const QString userBase = user + u"/data/rulmo/base"_s;
    const QString userSettings = user + u"/config/rulmo"_s;

    struct Case
    {
        const char* what;
        QString folder;
        ProgramMode mode;
        QString resources;
        QString settings;
        QString base;
    };
    const QString unpacked = root.filePath(u"unpacked"_s);
    const QString fresh = root.filePath(u"fresh"_s);
    const QString bin = root.filePath(u"prefix/bin"_s);
    const QString binWithBase = root.filePath(u"prefixWithBase/bin"_s);
    const QString binWithAside = root.filePath(u"prefixAside/bin"_s);
    const Case cases[] = {
        {"an unpacked folder with its base", unpacked, ProgramMode::Portable, unpacked, unpacked,
            unpacked + u"/base"_s},
        // The base is missing there, and the start-up says so: nothing is made on a guess.
        {"a writable folder without base", fresh, ProgramMode::Portable, fresh, fresh, fresh + u"/base"_s},
        {"bin/ of an installation", bin, ProgramMode::Installed, root.filePath(u"prefix/share/rulmo"_s), userSettings,
            userBase},
        {"an installation whose bin/ holds a base", binWithBase, ProgramMode::Portable, binWithBase, binWithBase,
            binWithBase + u"/base"_s},
        // A restore stopped while its base was set aside: the next open puts it back there.
        {"a bin/ whose base a restore set aside", binWithAside, ProgramMode::Portable, binWithAside, binWithAside,
            binWithAside + u"/base"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramLayout layout = programLayout(c.folder);
        EXPECT_EQ(layout.mode, c.mode);
        // The program folder is the one passed in for both modes, even where resources, settings
        // and base lie elsewhere.
        EXPECT_EQ(layout.programFolder, QDir::toNativeSeparators(c.folder));
        EXPECT_EQ(layout.resourceFolder, QDir::toNativeSeparators(c.resources));
        EXPECT_EQ(layout.settingsFolder, QDir::toNativeSeparators(c.settings));
        EXPECT_EQ(layout.baseFolder, QDir::toNativeSeparators(c.base));
    }
    EXPECT_FALSE(QFileInfo::exists(user)) << "deciding makes no folder";

    // A folder the user cannot write: its own pictures and help, the user's data elsewhere.
    // (Root writes everywhere, so this part only runs for an ordinary user.)
    if (::geteuid() != 0) {
        // Without the write permission the folder can still be read and entered, so its base/ is
        // visible and yet not chosen: being writable counts as well as holding a base.
        ASSERT_TRUE(QFile::setPermissions(unpacked, QFile::ReadOwner | QFile::ExeOwner));
        const ProgramLayout layout = programLayout(unpacked);
        // Restored before the checks, because the temporary folder cannot delete base/ and images/
        // from a folder without write permission.
        QFile::setPermissions(unpacked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(layout.mode, ProgramMode::Installed);
        EXPECT_EQ(layout.resourceFolder, QDir::toNativeSeparators(unpacked));
        EXPECT_EQ(layout.baseFolder, QDir::toNativeSeparators(userBase));
    }
}

// The last two digits decide first: 11 to 14 take the third form, so 111 gives "записей".
// Otherwise the last digit does: 1 takes the first form (21, 101, 1001), 2 to 4 the second (22),
// the rest the third (25). A negative count follows its absolute value, so -3 goes with "записи",
// and the number is written without grouping.
TEST(CommandLine, RussianPluralForms)
{
    struct Case
    {
        qint64 count;
        const char* expected;
    };
    const Case cases[] = {{0, "0 записей"}, {1, "1 запись"}, {2, "2 записи"}, {4, "4 записи"}, {5, "5 записей"},
        {11, "11 записей"}, {12, "12 записей"}, {14, "14 записей"}, {21, "21 запись"}, {22, "22 записи"},
        {25, "25 записей"}, {101, "101 запись"}, {111, "111 записей"}, {112, "112 записей"}, {1001, "1001 запись"},
        {1000000, "1000000 записей"}, {-1, "-1 запись"}, {-3, "-3 записи"}};
    for (const Case& c : cases) {
        EXPECT_EQ(russianCount(c.count, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей")),
            QString::fromUtf8(c.expected));
    }
}

} // namespace

// Makes no application object, unlike testsupport::runTests, because the program folder test needs
// to start without one.
int main(int argc, char** argv)
{
    g_executable = QString::fromLocal8Bit(argv[0]);
    // Lives until the tests have run, so that the configuration and data folders point away from
    // the user's own for tests that set none themselves.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
