// The program folder with and without an application object, and the folders of the set-up tool.

#include "system/program_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/print_qt.h"

#include <memory>

using namespace rulmo::sys;

namespace {

QString g_executable;

QString expectedFolder()
{
    return QDir::toNativeSeparators(QFileInfo(g_executable).canonicalPath());
}

TEST(ProgramPaths, FolderOfTheProgramFile)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(programFolder(), expectedFolder()) << "without an application object";
    EXPECT_EQ(baseFolder(), expectedFolder() + "/base");

    int argc = 1;
    QByteArray name = QFile::encodeName(g_executable);
    char* argv[] = {name.data(), nullptr};
    {
        QCoreApplication app(argc, argv);
        EXPECT_EQ(programFolder(), expectedFolder()) << "with an application object";
    }
    EXPECT_FALSE(programFolder().endsWith('/'));
}

TEST(ProgramPaths, JoinPuttingOneSeparatorBetween)
{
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
        EXPECT_EQ(joinPath(c.folder, c.name), QDir::toNativeSeparators(c.expected)) << c.folder << " + " << c.name;
}

TEST(ProgramPaths, SetupFoldersUnderTheDataFolder)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    EXPECT_EQ(defaultOdbcFolder(), data.path() + "/ODBC");
    EXPECT_EQ(defaultDsnFolder(), data.path() + "/ODBC/Data Sources");
    EXPECT_EQ(windowsFolder(), "");
}

} // namespace

int main(int argc, char** argv)
{
    g_executable = QString::fromLocal8Bit(argv[0]);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
