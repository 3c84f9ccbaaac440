// The built dsnsetup run as an installer runs it: "/q" with no display at all, where any attempt
// to open a window ends the program abnormally.

#include "system/program_paths.h"
#include "system/registry.h"
#include "tests/support/hive_home.h"
#include "tests/support/print_qt.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace rulmo::sys;

namespace {

// Each test starts the built program as a child process through run(), then judges it by what it
// leaves behind: exit status, output, folders on disk and the registry's hive file. The child gets
// the fixture's configuration and data folders through its environment, so the test process can
// look in the same places afterwards. Quiet runs must succeed without a word, even when repeated
// or when the hive cannot be written. Other command lines must fail and leave neither folder nor
// hive.
struct ProgramRun
{
    bool finished = false;
    bool crashed = false;
    // Stays -1 when the program never started or was killed, so a comparison with 0 fails in those
    // cases too.
    int exitCode = -1;
    QByteArray output; // standard output and error together
};

class DsnSetupProgram : public testsupport::HiveHomeTest
{
protected:
    ProgramRun run(const QStringList& arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DISPLAY"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        // Overrides an inherited platform such as "offscreen", under which a window could open
        // without a display and the quiet runs would prove nothing.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, configFolder());
        environment.insert(u"XDG_DATA_HOME"_s, dataFolder());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(DSNSETUP_EXE), arguments);
        ProgramRun result;
        if (!process.waitForStarted(10000))
            return result;
        result.finished = process.waitForFinished(30000);
        if (!result.finished) {
            // The second wait reaps the killed child before the QProcess object is destroyed.
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.crashed = process.exitStatus() == QProcess::CrashExit;
        result.exitCode = process.exitCode();
        result.output = process.readAll();
        return result;
    }

    // Gives an empty array for a missing file as well as for an empty one, so callers that compare
    // two readings first assert that there is text.
    QByteArray hiveText() const
    {
        QFile file(hivePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(DsnSetupProgram, QuietRunNeedsNoDisplay)
{
    const ProgramRun result = run({u"/q"_s});
    ASSERT_TRUE(result.finished);
    EXPECT_FALSE(result.crashed) << result.output.toStdString();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, QByteArray()) << "the tool reports nothing";

    EXPECT_TRUE(QFileInfo(dataFolder() + u"/ODBC"_s).isDir());
    EXPECT_TRUE(QFileInfo(dsnFolder()).isDir());
    // The value that rulmo reads, under the key as rulmo spells it, names the folder with its
    // trailing separator.
    EXPECT_EQ(ReadRegString(
                  RootKey::LocalMachine, QString::fromLatin1(kDsnRegistryKey), QString::fromLatin1(kDsnRegistryValue)),
        dsnFolder() + u"/"_s);
    EXPECT_EQ(defaultDsnFolder(), dsnFolder());
    // The whole file is compared, so an additional key or value fails as well as a wrong one.
    EXPECT_EQ(hiveText(),
        "[SOFTWARE\\ODBC]\n\n"
        "[SOFTWARE\\ODBC\\ODBC.INI]\n\n"
        "[SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN]\n"
        "DefaultDSNDir="
            + QFile::encodeName(dsnFolder()) + "/\n");
}

TEST_F(DsnSetupProgram, SecondRunChangesNothing)
{
    ASSERT_EQ(run({u"/q"_s}).exitCode, 0);
    const QByteArray first = hiveText();
    // The time is compared besides the text because rewriting the file with identical bytes would
    // leave the text equal.
    const QDateTime written = QFileInfo(registryHivePath(RootKey::LocalMachine)).lastModified();
    ASSERT_FALSE(first.isEmpty());

    const ProgramRun second = run({u"/q"_s});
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
        // The inner scope closes the file, which flushes the bytes before the permissions change
        // and the child reads them.
        QFile file(hive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    ASSERT_TRUE(QFile::setPermissions(hive, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    const ProgramRun result = run({u"/q"_s});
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
    // In turn: no argument, wrong case, "/q" in second place, a trailing space that must not be
    // trimmed, and a dash instead of the slash.
    const QStringList cases[] = {{}, {u"/Q"_s}, {u"x"_s, u"/q"_s}, {u"/q "_s}, {u"-q"_s}};
    for (const QStringList& arguments : cases) {
        const ProgramRun result = run(arguments);
        EXPECT_TRUE(!result.finished || result.crashed || result.exitCode != 0) << arguments.join(u' ').toStdString();
        // The cases share one data folder with no clean-up between them, so whatever one case
        // creates also fails those after it.
        EXPECT_FALSE(QFileInfo::exists(dataFolder() + u"/ODBC"_s)) << arguments.join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(registryHivePath(RootKey::LocalMachine)));
    }
}

// Compares two paths fixed at build time and starts nothing, hence no fixture.
TEST(DsnSetupStage, ProgramSitsInTheProgramFolder)
{
    EXPECT_EQ(QFileInfo(QStringLiteral(DSNSETUP_EXE)).absolutePath(), QStringLiteral(RULMO_BINARY_DIR "/rulmo"));
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
