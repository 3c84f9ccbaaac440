// The built dsnsetup run as an installer runs it: "/q" with no display at all, where any attempt
// to open a window ends the program abnormally.

#include "system/program_paths.h"
#include "system/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "print_qt.h"

using namespace rulmo::sys;

namespace {

struct ProgramRun
{
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray output; // standard output and error together
};

class DsnSetupProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "these tests work on the registry's stand-in file; Windows has the real registry";
#endif
        ASSERT_TRUE(m_home.isValid());
        m_config = m_home.filePath("config");
        m_data = m_home.filePath("data");
        // The same folders for the registry read in this process.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data));
    }

    void TearDown() override
    {
        QFile::setPermissions(registryHivePath(RootKey::LocalMachine), QFile::ReadOwner | QFile::WriteOwner);
    }

    ProgramRun run(const QStringList& arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_CONFIG_HOME", m_config);
        environment.insert("XDG_DATA_HOME", m_data);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(DSNSETUP_EXE), arguments);
        ProgramRun result;
        if (!process.waitForStarted(10000))
            return result;
        result.finished = process.waitForFinished(30000);
        if (!result.finished) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.crashed = process.exitStatus() == QProcess::CrashExit;
        result.exitCode = process.exitCode();
        result.output = process.readAll();
        return result;
    }

    QString dsnFolder() const
    {
        return m_data + "/ODBC/Data Sources";
    }

    QByteArray hiveText() const
    {
        QFile file(registryHivePath(RootKey::LocalMachine));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_home;
    QString m_config;
    QString m_data;
};

TEST_F(DsnSetupProgram, QuietRunNeedsNoDisplay)
{
    const ProgramRun result = run({"/q"});
    ASSERT_TRUE(result.finished);
    EXPECT_FALSE(result.crashed) << result.output.toStdString();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, QByteArray()) << "the tool reports nothing";

    EXPECT_TRUE(QFileInfo(m_data + "/ODBC").isDir());
    EXPECT_TRUE(QFileInfo(dsnFolder()).isDir());
    // The value that rulmo reads, under the key as rulmo spells it, names the folder with its
    // trailing separator.
    EXPECT_EQ(ReadRegString(
                  RootKey::LocalMachine, QString::fromLatin1(kDsnRegistryKey), QString::fromLatin1(kDsnRegistryValue)),
        dsnFolder() + "/");
    EXPECT_EQ(defaultDsnFolder(), dsnFolder());
    EXPECT_EQ(hiveText(),
        "[SOFTWARE\\ODBC]\n\n"
        "[SOFTWARE\\ODBC\\ODBC.INI]\n\n"
        "[SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN]\n"
        "DefaultDSNDir="
            + QFile::encodeName(dsnFolder()) + "/\n");
}

TEST_F(DsnSetupProgram, SecondRunChangesNothing)
{
    ASSERT_EQ(run({"/q"}).exitCode, 0);
    const QByteArray first = hiveText();
    const QDateTime written = QFileInfo(registryHivePath(RootKey::LocalMachine)).lastModified();
    ASSERT_FALSE(first.isEmpty());

    const ProgramRun second = run({"/q"});
    ASSERT_TRUE(second.finished);
    EXPECT_FALSE(second.crashed);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.output, QByteArray());
    EXPECT_EQ(hiveText(), first);
    EXPECT_EQ(QFileInfo(registryHivePath(RootKey::LocalMachine)).lastModified(), written);
    EXPECT_TRUE(QFileInfo(dsnFolder()).isDir());
}

TEST_F(DsnSetupProgram, ReadOnlyRegistryIsPassedOverSilently)
{
    const QString hive = registryHivePath(RootKey::LocalMachine);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(hive).absolutePath()));
    const QByteArray before = "[Software\\Other]\nName=value\n";
    {
        QFile file(hive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    ASSERT_TRUE(QFile::setPermissions(hive, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    const ProgramRun result = run({"/q"});
    ASSERT_TRUE(result.finished);
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, QByteArray());
    EXPECT_EQ(hiveText(), before);
    EXPECT_TRUE(QFileInfo(dsnFolder()).isDir()) << "the folders are made all the same";
}

// Anything but exactly "/q" as the first argument asks for the window, which cannot open here:
// the program does not end normally and has set nothing up.
TEST_F(DsnSetupProgram, OtherArgumentsTryToOpenTheWindow)
{
    const QStringList cases[] = {{}, {"/Q"}, {"x", "/q"}, {"/q "}, {"-q"}};
    for (const QStringList& arguments : cases) {
        const ProgramRun result = run(arguments);
        EXPECT_TRUE(!result.finished || result.crashed || result.exitCode != 0) << arguments.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(m_data + "/ODBC")) << arguments.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(registryHivePath(RootKey::LocalMachine)));
    }
}

TEST(DsnSetupStage, ProgramSitsInTheProgramFolder)
{
    EXPECT_EQ(QFileInfo(QStringLiteral(DSNSETUP_EXE)).absolutePath(), QStringLiteral(RULMO_BINARY_DIR "/rulmo"));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
