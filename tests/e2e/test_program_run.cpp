// The built programs run one after the other as a user installs and starts them: dsnsetup "/q"
// registers the file data source folder, mkbase makes the base of a fresh program folder, and
// rulmo, started from that folder, rewrites its "rulmo.dsn", copies it into the registered folder
// and reaches its tables through the copy. Each test has its own configuration and data folders,
// so the registry's stand-in file and the data source folder are the test's alone.
//
// rulmo runs as built, from its own main(); the window driver preloaded into it answers the
// message boxes, notes what the window shows and closes it with the close button.

#include "dbase/dbf_table.h"
#include "system/registry.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using rulmo::sys::RootKey;

const QString kExitQuestion = QStringLiteral("Вы точно хотите выйти?");
constexpr uid_t kNobody = 65534;

struct Outcome
{
    bool started = false;
    bool finished = false; // false: killed after the time allowed
    bool crashed = false;
    int exitCode = -1;
    QByteArray output; // standard output and error together
    QList<QJsonObject> journal; // what the window driver saw, in order (rulmo only)

    QList<QJsonObject> events(const QString& kind) const
    {
        QList<QJsonObject> result;
        for (const QJsonObject& entry : journal) {
            if (entry.value(u"event"_s).toString() == kind)
                result << entry;
        }
        return result;
    }
    // The one main window noted; an empty object when there was none.
    QJsonObject mainWindow() const
    {
        const QList<QJsonObject> shown = events(u"main"_s);
        return shown.size() == 1 ? shown.front() : QJsonObject();
    }
    QStringList messages() const
    {
        QStringList result;
        for (const QJsonObject& entry : events(u"message"_s))
            result << entry.value(u"text"_s).toString();
        return result;
    }
    // What to print when an expectation about the run fails.
    std::string story() const
    {
        QByteArray text = "exit " + QByteArray::number(exitCode) + (crashed ? " (crashed)" : "")
            + (finished ? "" : " (killed)") + "\n";
        for (const QJsonObject& entry : journal)
            text += QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
        return (text + output).toStdString();
    }
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The "DefaultDir" line of a data source file, as written.
QString defaultDirOf(const QString& dsnPath)
{
    for (const QByteArray& line : readFile(dsnPath).split('\n')) {
        if (line.trimmed().startsWith("DefaultDir="))
            return QString::fromUtf8(line.trimmed().mid(int(sizeof("DefaultDir=")) - 1));
    }
    return {};
}

bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString target = to + QLatin1Char('/') + it.fileName();
        if (it.fileInfo().isDir() ? !copyFolder(it.filePath(), target) : !QFile::copy(it.filePath(), target))
            return false;
    }
    return true;
}

class ProgramRun : public ::testing::Test
{
public:
    QString configFolder() const { return m_home.filePath(u"config"_s); }
    QString dataFolder() const { return m_home.filePath(u"data"_s); }
    // Where dsnsetup puts the file data sources on this system.
    QString dsnFolder() const { return dataFolder() + u"/ODBC/Data Sources"_s; }
    QString dsnCopy() const { return dsnFolder() + u"/rulmo.dsn"_s; }
    QString hivePath() const { return configFolder() + u"/rulmo/HKEY_LOCAL_MACHINE.ini"_s; }
    QString homeFolder() const { return m_home.filePath(u"home"_s); }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QDir().mkpath(homeFolder()));
        // The same folders for what this process reads of the registry's stand-in file.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataFolder()));
    }

    // A program folder laid out as the build stages it (the programs, pictures, help pages,
    // report template and data source file as shipped) with an empty base made by mkbase.
    QString makeProgramFolder(const QString& name)
    {
        const QString folder = m_home.filePath(name);
        const QString stage = QStringLiteral(RULMO_STAGE_DIR);
        for (const char* item : {"images", "help", "reports"}) {
            if (!copyFolder(stage + u'/' + QString::fromUtf8(item), folder + u'/' + QString::fromUtf8(item))) {
                ADD_FAILURE() << "cannot copy " << item << " of the staged folder";
                return {};
            }
        }
        for (const char* item : {"rulmo", "dsnsetup", "rulmo.dsn"}) {
            if (!QFile::copy(stage + u'/' + QString::fromUtf8(item), folder + u'/' + QString::fromUtf8(item))) {
                ADD_FAILURE() << "cannot copy " << item << " of the staged folder";
                return {};
            }
        }
        const Outcome made = runTool(QStringLiteral(MKBASE_EXE), {folder + u"/base"_s});
        if (made.exitCode != 0) {
            ADD_FAILURE() << "mkbase: " << made.story();
            return {};
        }
        return folder;
    }

    // Fill-ups dated today (so that the period of a first start holds them), for every vehicle,
    // with the key table's counter following them as the program's own inserts leave it.
    static void addFillUps(const QString& programFolder, int count)
    {
        const QString base = programFolder + u"/base"_s;
        const QDate today = QDate::currentDate();
        {
            auto fuel = dbase::Table::open(base + u"/fuel.dbf"_s, dbase::OpenMode::Exclusive);
            for (int id = 1; id <= count; ++id) {
                fuel->appendRecord({id, 0, 0, today, today.year() * 10000 + today.month() * 100 + today.day(),
                    30.0 + id, 1500.0 + id, 4});
            }
        }
        auto keys = dbase::Table::open(base + u"/keytable.dbf"_s, dbase::OpenMode::Exclusive);
        const int table = keys->fieldIndex(u"table");
        for (std::uint32_t record = 0; record < keys->recordCount(); ++record) {
            if (keys->value(record, table).toString().trimmed() == QLatin1String("fuel"))
                keys->writeRecord(record, {QStringLiteral("fuel"), count});
        }
    }

    Outcome runTool(const QString& program, const QStringList& arguments) const
    {
        QProcessEnvironment environment = privateEnvironment();
        // Installers run the set-up where no display exists: any window would end it abnormally.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        return run(program, arguments, environment, QString());
    }

    Outcome runSetUp(const QString& programFolder) const { return runTool(programFolder + u"/dsnsetup"_s, {u"/q"_s}); }

    // rulmo started from its program folder, with nothing on its command line.
    Outcome runRulmo(const QString& programFolder)
    {
        QProcessEnvironment environment = privateEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"LD_PRELOAD"_s, QStringLiteral(WINDOW_DRIVER));
        // In a sanitizer build the preloaded driver stands before the sanitizer's runtime.
        environment.insert(u"ASAN_OPTIONS"_s, u"verify_asan_link_order=0"_s);
        const QString journal = m_home.filePath(QStringLiteral("journal-%1.jsonl").arg(++m_runs));
        environment.insert(u"RULMO_E2E_JOURNAL"_s, journal);
        // The program follows the regional settings of its environment; a user's are Russian.
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANGUAGE"})
            environment.remove(QString::fromUtf8(name));
        environment.insert(u"LANG"_s, u"ru_RU.UTF-8"_s);
        return run(programFolder + u"/rulmo"_s, {}, environment, journal);
    }

    // rulmo installed under `prefix` (bin/rulmo), started by a user whose home is `home` and whose
    // data and configuration folders are the usual ones under it. When the tests run as root, the
    // run is the unprivileged user "nobody"'s, to whom `home` is given.
    Outcome runInstalledRulmo(const QString& prefix, const QString& home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "LD_PRELOAD", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                 "LC_ALL", "LC_NUMERIC", "LC_TIME", "LANGUAGE"})
            environment.remove(QString::fromUtf8(name));
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_RUNTIME_DIR"_s, home + u"/run"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"LD_PRELOAD"_s, QStringLiteral(WINDOW_DRIVER));
        // In a sanitizer build the preloaded driver stands before the sanitizer's runtime.
        environment.insert(u"ASAN_OPTIONS"_s, u"verify_asan_link_order=0"_s);
        environment.insert(u"LANG"_s, u"ru_RU.UTF-8"_s);
        const QString journal = home + QStringLiteral("/journal-%1.jsonl").arg(++m_runs);
        environment.insert(u"RULMO_E2E_JOURNAL"_s, journal);
        QDir().mkpath(home + u"/run"_s);
        QFile::setPermissions(home + u"/run"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (::geteuid() == 0)
            giveToNobody(home);
        return run(prefix + u"/bin/rulmo"_s, {}, environment, journal, ::geteuid() == 0);
    }

    static void giveToNobody(const QString& folder)
    {
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QStringList paths {folder};
        while (it.hasNext())
            paths << it.next();
        for (const QString& path : paths)
            EXPECT_EQ(::lchown(QFile::encodeName(path).constData(), kNobody, kNobody), 0) << path.toStdString();
    }

    QProcessEnvironment privateEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DISPLAY"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        environment.remove(u"LD_PRELOAD"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, configFolder());
        environment.insert(u"XDG_DATA_HOME"_s, dataFolder());
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_home.path());
        environment.insert(u"HOME"_s, homeFolder());
        return environment;
    }

    static Outcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
        const QString& journal, bool asNobody = false)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        if (asNobody) {
            process.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                    ::_exit(126);
            });
        }
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(QDir::rootPath());
        process.start(program, arguments);
        Outcome result;
        result.started = process.waitForStarted(10000);
        if (result.started) {
            result.finished = process.waitForFinished(60000);
            if (!result.finished) {
                process.kill();
                process.waitForFinished();
            } else {
                result.crashed = process.exitStatus() == QProcess::CrashExit;
                result.exitCode = process.exitCode();
            }
            result.output = process.readAll();
        }
        if (!journal.isEmpty()) {
            for (const QByteArray& line : readFile(journal).split('\n')) {
                if (!line.isEmpty())
                    result.journal << QJsonDocument::fromJson(line).object();
            }
        }
        return result;
    }

    // A run that showed the main window after its whole start-up and ended through the close
    // button, the exit question answered Yes.
    static void expectNormalRun(const Outcome& run)
    {
        EXPECT_TRUE(run.finished && !run.crashed) << run.story();
        EXPECT_EQ(run.exitCode, 0) << run.story();
        const QJsonObject window = run.mainWindow();
        EXPECT_EQ(window.value(u"title"_s).toString(), QStringLiteral("rulmo v0.0.3.1")) << run.story();
        EXPECT_EQ(window.value(u"header"_s).toString(), QStringLiteral("Отчеты - Основной")) << run.story();
        EXPECT_EQ(run.messages(), QStringList {kExitQuestion}) << run.story();
        EXPECT_FALSE(run.events(u"closed"_s).value(0).value(u"visible"_s).toBool(true)) << run.story();
    }

    QString registeredFolder() const
    {
        return rulmo::sys::ReadRegString(RootKey::LocalMachine,
            QStringLiteral("Software\\ODBC\\ODBC.INI\\ODBC File DSN"), QStringLiteral("DefaultDSNDir"));
    }

    QTemporaryDir m_home;
    int m_runs = 0;
};

TEST_F(ProgramRun, AfterTheSetUpAFreshProgramFolderCopiesItsDataSourceAndOpensItsTables)
{
    const QString folder = makeProgramFolder(u"rulmo"_s);
    ASSERT_FALSE(folder.isEmpty());
    addFillUps(folder, 2);
    const QByteArray shipped = readFile(folder + u"/rulmo.dsn"_s);

    const Outcome setUp = runSetUp(folder);
    ASSERT_EQ(setUp.exitCode, 0) << setUp.story();
    EXPECT_EQ(setUp.output, QByteArray());
    ASSERT_EQ(registeredFolder(), dsnFolder() + u'/');
    ASSERT_TRUE(QFileInfo(dsnFolder()).isDir());
    ASSERT_FALSE(QFileInfo::exists(dsnCopy()));
    const QByteArray hive = readFile(hivePath());

    const Outcome run = runRulmo(folder);
    expectNormalRun(run);
    // The splash comes first, the main window after it.
    ASSERT_FALSE(run.journal.isEmpty());
    EXPECT_EQ(run.journal.front().value(u"name"_s).toString(), QStringLiteral("SplashForm")) << run.story();

    // The file beside the program names its base; every other line of the shipped file stays;
    // the copy in the registered folder is that file.
    const QString base = folder + u"/base"_s;
    EXPECT_EQ(defaultDirOf(folder + u"/rulmo.dsn"_s), base);
    QByteArray expected;
    for (const QByteArray& line : shipped.split('\n')) {
        if (!expected.isEmpty())
            expected += '\n';
        if (line.startsWith("DefaultDir="))
            expected += "DefaultDir=" + QFile::encodeName(base) + (line.endsWith('\r') ? "\r" : "");
        else
            expected += line;
    }
    ASSERT_TRUE(shipped.contains("\nDRIVER=")) << "the shipped file names its driver";
    EXPECT_EQ(readFile(folder + u"/rulmo.dsn"_s), expected);
    EXPECT_EQ(readFile(dsnCopy()), expected);
    EXPECT_EQ(QDir(dsnFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList {u"rulmo.dsn"_s});
    EXPECT_EQ(readFile(hivePath()), hive) << "the program only reads the registry";

    // The tables were reached: the reserved rows name the vehicle and job, the fuel screen holds
    // the two fill-ups, and the report counts them.
    const QJsonObject window = run.mainWindow();
    EXPECT_EQ(window.value(u"vehicle"_s).toString(), QStringLiteral("<Все>"));
    EXPECT_EQ(window.value(u"job"_s).toString(), QStringLiteral("<Не указана>"));
    EXPECT_EQ(window.value(u"fuelHeader"_s).toString(), QStringLiteral("Данные - Топливо"));
    EXPECT_EQ(window.value(u"fuelRows"_s).toInt(), 2);
    const QString report = window.value(u"report"_s).toString();
    EXPECT_TRUE(report.contains(QStringLiteral("Итого заправок: 2,"))) << run.story();
    EXPECT_TRUE(report.contains(QStringLiteral("3 003,00"))) << run.story();

    // The close wrote the settings of a first run.
    EXPECT_TRUE(readFile(folder + u"/rulmo.ini"_s).contains("CopyDSNFroStart=1"))
        << readFile(folder + u"/rulmo.ini"_s).toStdString();
}

TEST_F(ProgramRun, SettingUpAgainChangesNothingAndTheProgramStillStarts)
{
    const QString folder = makeProgramFolder(u"rulmo"_s);
    ASSERT_FALSE(folder.isEmpty());
    addFillUps(folder, 1);
    ASSERT_EQ(runSetUp(folder).exitCode, 0);
    const Outcome first = runRulmo(folder);
    expectNormalRun(first);
    const QByteArray hive = readFile(hivePath());
    const QByteArray copy = readFile(dsnCopy());
    ASSERT_FALSE(copy.isEmpty());

    const Outcome setUp = runSetUp(folder);
    EXPECT_TRUE(setUp.finished && !setUp.crashed);
    EXPECT_EQ(setUp.exitCode, 0);
    EXPECT_EQ(setUp.output, QByteArray()) << "the set-up reports nothing";
    EXPECT_EQ(readFile(hivePath()), hive);
    EXPECT_EQ(readFile(dsnCopy()), copy) << "the set-up leaves the data source files alone";

    const Outcome second = runRulmo(folder);
    expectNormalRun(second);
    EXPECT_EQ(second.mainWindow().value(u"fuelRows"_s).toInt(), 1) << second.story();
    EXPECT_EQ(readFile(dsnCopy()), copy);
    EXPECT_EQ(readFile(hivePath()), hive);
}

// Two program folders share the machine's one data source folder: whichever starts with the copy
// option on puts its own base into the copy; one with the option off makes the copy only when
// there is none, and otherwise reaches the tables that the copy names, even when they are the
// other folder's.
TEST_F(ProgramRun, WithTheCopyOptionOffAnExistingCopyIsLeftAsItIs)
{
    const QString first = makeProgramFolder(u"first"_s);
    const QString second = makeProgramFolder(u"second"_s);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    addFillUps(first, 1);
    addFillUps(second, 3);
    ASSERT_EQ(runSetUp(first).exitCode, 0);
    ASSERT_TRUE(writeFile(second + u"/rulmo.ini"_s, "[Options]\r\nCopyDSNFroStart=0\r\n"));

    struct Step
    {
        const char* what;
        QString folder;
        QByteArray copyOption; // written into rulmo.ini before the run; empty: left as it is
        QString baseInCopy;
        int fuelRows;
        const char* optionAfter; // as rulmo.ini holds it after the run
    };
    const Step steps[] = {
        {"option off, no copy yet: the copy is made", second, {}, second + u"/base"_s, 3, "0"},
        {"option on by default: the copy is refreshed", first, {}, first + u"/base"_s, 1, "1"},
        {"option off, a copy there: it stays", second, {}, first + u"/base"_s, 1, "0"},
        {"option on again: the copy is refreshed", second, "1", second + u"/base"_s, 3, "1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.copyOption.isEmpty()) {
            ASSERT_TRUE(
                writeFile(step.folder + u"/rulmo.ini"_s, "[Options]\r\nCopyDSNFroStart=" + step.copyOption + "\r\n"));
        }
        const QByteArray copyBefore = readFile(dsnCopy());
        const QDateTime changedBefore = QFileInfo(dsnCopy()).lastModified();

        const Outcome run = runRulmo(step.folder);
        expectNormalRun(run);
        EXPECT_EQ(defaultDirOf(step.folder + u"/rulmo.dsn"_s), step.folder + u"/base"_s);
        EXPECT_EQ(defaultDirOf(dsnCopy()), step.baseInCopy);
        EXPECT_EQ(run.mainWindow().value(u"fuelRows"_s).toInt(), step.fuelRows) << run.story();
        // The option is written back as it was read.
        EXPECT_TRUE(
            readFile(step.folder + u"/rulmo.ini"_s).contains(QByteArray("CopyDSNFroStart=") + step.optionAfter));
        if (step.baseInCopy != step.folder + u"/base"_s) {
            EXPECT_EQ(readFile(dsnCopy()), copyBefore);
            EXPECT_EQ(QFileInfo(dsnCopy()).lastModified(), changedBefore);
        }
    }
}

// Without the set-up the registry names no folder; the program then uses the folder the set-up
// would make, so a later set-up registers the folder that already holds the copy.
TEST_F(ProgramRun, WithoutTheSetUpTheProgramUsesTheFolderTheSetUpWouldRegister)
{
    const QString folder = makeProgramFolder(u"rulmo"_s);
    ASSERT_FALSE(folder.isEmpty());
    addFillUps(folder, 2);

    const Outcome before = runRulmo(folder);
    expectNormalRun(before);
    EXPECT_EQ(before.mainWindow().value(u"fuelRows"_s).toInt(), 2) << before.story();
    EXPECT_EQ(defaultDirOf(dsnCopy()), folder + u"/base"_s);
    EXPECT_FALSE(QFileInfo::exists(hivePath())) << "the program writes nothing into the registry";

    ASSERT_EQ(runSetUp(folder).exitCode, 0);
    EXPECT_EQ(registeredFolder(), dsnFolder() + u'/');
    const Outcome after = runRulmo(folder);
    expectNormalRun(after);
    EXPECT_EQ(after.mainWindow().value(u"fuelRows"_s).toInt(), 2) << after.story();
}

// A start-up that cannot reach its tables shows the reason, ends with a failure exit code and
// never shows the main window or writes the settings.
TEST_F(ProgramRun, AStartUpThatCannotReachItsTablesEndsWithItsMessage)
{
    struct Case
    {
        const char* what;
        std::function<void(ProgramRun&, const QString& folder)> spoil;
        std::function<QString(const ProgramRun&, const QString& folder)> named; // in the message
    };
    const Case cases[] = {
        {"the base folder is missing",
            [](ProgramRun&, const QString& folder) { ASSERT_TRUE(QDir(folder + u"/base"_s).removeRecursively()); },
            [](const ProgramRun&, const QString& folder) { return folder + u"/base"_s; }},
        {"the registered folder is gone, so the copy cannot be made",
            [](ProgramRun& test, const QString&) { ASSERT_TRUE(QDir(test.dsnFolder()).removeRecursively()); },
            [](const ProgramRun& test, const QString&) { return test.dsnCopy(); }},
        {"the base lacks a table the start-up reads",
            [](ProgramRun&, const QString& folder) { ASSERT_TRUE(QFile::remove(folder + u"/base/trans.dbf"_s)); },
            [](const ProgramRun&, const QString&) { return QStringLiteral("trans"); }},
    };
    int number = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case on a machine of its own.
        QDir(configFolder()).removeRecursively();
        QDir(dataFolder()).removeRecursively();
        const QString folder = makeProgramFolder(QStringLiteral("rulmo%1").arg(++number));
        ASSERT_FALSE(folder.isEmpty());
        ASSERT_EQ(runSetUp(folder).exitCode, 0);
        test.spoil(*this, folder);
        if (HasFatalFailure())
            return;

        const Outcome run = runRulmo(folder);
        EXPECT_TRUE(run.finished && !run.crashed) << run.story();
        EXPECT_NE(run.exitCode, 0) << run.story();
        EXPECT_TRUE(run.events(u"main"_s).isEmpty()) << run.story();
        const QList<QJsonObject> messages = run.events(u"message"_s);
        ASSERT_EQ(messages.size(), 1) << run.story();
        EXPECT_EQ(messages.front().value(u"title"_s).toString(), QStringLiteral("rulmo v0.0.3.1"));
        EXPECT_TRUE(messages.front().value(u"text"_s).toString().contains(test.named(*this, folder))) << run.story();
        EXPECT_FALSE(QFileInfo::exists(folder + u"/rulmo.ini"_s));
    }
}

// Every file under a folder, as paths relative to it, sorted.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Beside the program, the program writes nothing anywhere else but the copy of its data source
// file into the machine's data source folder, where the connection looks for it.
TEST_F(ProgramRun, AProgramFolderWithItsBaseKeepsEverythingBesideTheProgram)
{
    const QString folder = makeProgramFolder(u"rulmo"_s);
    ASSERT_FALSE(folder.isEmpty());
    const Outcome run = runRulmo(folder);
    expectNormalRun(run);
    EXPECT_FALSE(run.mainWindow().value(u"log"_s).toString().contains(QStringLiteral("Создана"))) << run.story();
    EXPECT_TRUE(QFileInfo::exists(folder + u"/rulmo.ini"_s));
    EXPECT_EQ(filesUnder(configFolder()), QStringList());
    EXPECT_EQ(filesUnder(dataFolder()), QStringList {u"ODBC/Data Sources/rulmo.dsn"_s});
    QStringList home = filesUnder(homeFolder());
    home.removeIf([](const QString& path) { return path.startsWith(u".cache/"_s); }); // the font cache
    EXPECT_EQ(home, QStringList());
}

// Installed with "cmake --install" under /usr into a staging root made read-only afterwards, the
// program runs for an ordinary user: the first start makes the user's database and settings in
// the user's own folders and says so once; the next start finds them and keeps them.
TEST_F(ProgramRun, AnInstalledProgramKeepsEachUsersDataInTheUsersOwnFolders)
{
    const QString root = m_home.filePath(u"root"_s);
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DESTDIR"_s, root);
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(
        QStringLiteral(CMAKE_EXE), {u"--install"_s, QStringLiteral(RULMO_BINARY_DIR), u"--prefix"_s, u"/usr"_s});
    ASSERT_TRUE(install.waitForFinished(300000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const QString prefix = root + u"/usr"_s;
    const QStringList installed = filesUnder(root);
    EXPECT_TRUE(installed.contains(u"usr/bin/rulmo"_s) && installed.contains(u"usr/share/rulmo/rulmo.dsn"_s)
        && installed.contains(u"usr/share/rulmo/images/splash.png"_s))
        << installed.join(u'\n').toStdString();
    for (const QString& path : installed) {
        EXPECT_FALSE(path.contains(u"/base/"_s) || path.endsWith(u"rulmo.ini"_s))
            << "user data installed: " << path.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(root + u'/' + path).constData(), 0555), 0);
    }
    QDirIterator folders(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (folders.hasNext())
        ASSERT_EQ(::chmod(QFile::encodeName(folders.next()).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_home.path()).constData(), 0755), 0); // "nobody" must reach its home
    const QString home = m_home.filePath(u"user"_s);
    ASSERT_TRUE(QDir().mkpath(home));

    const Outcome first = runInstalledRulmo(prefix, home);
    expectNormalRun(first);
    const QString base = home + u"/.local/share/rulmo/base"_s;
    const QStringList firstLog = first.mainWindow().value(u"log"_s).toString().split(u'\n');
    EXPECT_EQ(firstLog.filter(QStringLiteral("Создана")), QStringList {QStringLiteral("Создана новая пустая база данных: ") + base})
        << first.story();
    EXPECT_TRUE(first.mainWindow().value(u"icon"_s).toBool()) << "the window shows the program's icon";
    const QStringList made = filesUnder(home);
    for (const char* table : {"pay", "fuel", "run", "place", "ptype", "work", "wtype", "trans", "metric", "keytable"})
        EXPECT_TRUE(made.contains(QStringLiteral(".local/share/rulmo/base/%1.dbf").arg(QString::fromUtf8(table))))
            << table;
    EXPECT_TRUE(made.contains(u".config/rulmo/rulmo.ini"_s)) << made.join(u'\n').toStdString();
    // The window's place, beside the settings in the user's configuration folder.
    EXPECT_TRUE(made.contains(u".config/rulmo/window.state"_s)) << made.join(u'\n').toStdString();
    EXPECT_EQ(defaultDirOf(home + u"/.config/rulmo/rulmo.dsn"_s), base);
    EXPECT_EQ(defaultDirOf(home + u"/.local/share/ODBC/Data Sources/rulmo.dsn"_s), base);
    EXPECT_FALSE(QFileInfo::exists(base + u".new"_s));
    if (::geteuid() == 0) {
        EXPECT_EQ(QFileInfo(base + u"/fuel.dbf"_s).ownerId(), kNobody);
    }
    EXPECT_EQ(filesUnder(root), installed) << "nothing is written into the installation";

    QHash<QString, QByteArray> tables;
    for (const QString& file : QDir(base).entryList(QDir::Files))
        tables.insert(file, readFile(base + u'/' + file));
    const Outcome second = runInstalledRulmo(prefix, home);
    expectNormalRun(second);
    EXPECT_FALSE(second.mainWindow().value(u"log"_s).toString().contains(QStringLiteral("Создана"))) << second.story();
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        EXPECT_EQ(readFile(base + u'/' + it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(filesUnder(root), installed);

    // A restore that a crash stopped with the user's base set aside and the new one half unpacked:
    // the next start puts the base back before it looks for one, and makes no empty base.
    ASSERT_TRUE(QDir().rename(base, base + u".restore-Ab12Cd.old"_s));
    const QString unpacked = base + u".restore-Ab12Cd"_s;
    ASSERT_TRUE(QDir().mkpath(unpacked));
    writeFile(unpacked + u"/fuel.dbf"_s, "half");
    if (::geteuid() == 0) {
        for (const QString& path : {unpacked, unpacked + u"/fuel.dbf"_s})
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kNobody, kNobody), 0) << path.toStdString();
    }
    const Outcome third = runInstalledRulmo(prefix, home);
    expectNormalRun(third);
    EXPECT_FALSE(third.mainWindow().value(u"log"_s).toString().contains(QStringLiteral("Создана"))) << third.story();
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        EXPECT_EQ(readFile(base + u'/' + it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(
        QDir(home + u"/.local/share/rulmo"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList {u"base"_s});

    // Let the temporary folder go again.
    QDirIterator writable(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (writable.hasNext())
        ::chmod(QFile::encodeName(writable.next()).constData(), 0755);
    ::chmod(QFile::encodeName(root).constData(), 0755);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
