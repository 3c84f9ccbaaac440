// The reminder at login: "Напоминать при входе в систему" in the menu "Отчеты" writes and removes
// the user's autostart entry, its check mark follows the file, and the entry is valid
// (desktop-file-validate) and runs rulmo-report with the program folder whatever that is called
// (its Exec line read back as GLib reads it).

#include "window_fixture.h"

#include "app/remind_entry.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

struct Checked
{
    int exitCode = -1;
    QString output;
};

Checked validate(const QString& path)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(u"desktop-file-validate"_s, {path});
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// The arguments of the entry's Exec line as the desktop's launcher takes them apart.
QStringList execArguments(const QString& path)
{
    const QString python = QFileInfo::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
    QProcess process;
    process.start(python, {QStringLiteral(READ_EXEC_SCRIPT), path});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QStringList arguments;
    for (const QJsonValue& value : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
        arguments << value.toString();
    return arguments;
}

TEST(RemindEntry, AnyFolderNameRunsTheSameCommand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString names[] = {
        u"rulmo"_s,
        u"мои машины"_s,
        u"a \"quoted\" 'name'"_s,
        u"back\\slash and $HOME and `date`"_s,
        u"100% sure; (x) & y | z > w < v ~ * ? #"_s,
        u"tab\there"_s,
        u"two\nlines"_s,
    };
    const QString path = dir.filePath(u"org.rulmo.remind.desktop"_s);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = dir.filePath(name);
        const QString report = dir.filePath(u"bin dir/rulmo-report"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(app::RemindEntryText(report, folder));
        file.close();
        const Checked checked = validate(path);
        EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();
        EXPECT_TRUE(checked.output.trimmed().isEmpty()) << checked.output.toStdString();
        EXPECT_EQ(execArguments(path), (QStringList {report, folder, u"--remind"_s}));
    }
}

class RemindAtLoginTest : public apptest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        QFile::remove(app::RemindEntryPath());
        // rulmo-report as if installed on the search path.
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(QFileInfo(QStringLiteral(RULMO_REPORT_EXE)).path()) + ':' + m_path);
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        QFile::remove(app::RemindEntryPath());
        WindowTest::TearDown();
    }
    QByteArray m_path;
};

TEST_F(RemindAtLoginTest, TheMenuItemMakesAndRemovesTheAutostartEntry)
{
    ASSERT_TRUE(start());
    const QString entry = app::RemindEntryPath();
    EXPECT_EQ(entry, qEnvironmentVariable("XDG_CONFIG_HOME") + u"/autostart/org.rulmo.remind.desktop"_s);
    QAction* remind = named<QAction>(u"actRemindAtLogin"_s);
    ASSERT_TRUE(remind->isCheckable());
    EXPECT_TRUE(remind->isEnabled());
    // Off by default.
    EXPECT_FALSE(remind->isChecked());
    EXPECT_FALSE(QFileInfo::exists(entry));

    remind->trigger();
    EXPECT_TRUE(remind->isChecked());
    ASSERT_TRUE(QFileInfo::exists(entry));
    const Checked checked = validate(entry);
    EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();
    EXPECT_EQ(execArguments(entry),
        (QStringList {QFileInfo(QStringLiteral(RULMO_REPORT_EXE)).absoluteFilePath(), programFolder, u"--remind"_s}));
    EXPECT_TRUE(recorded.messages.isEmpty());

    remind->trigger();
    EXPECT_FALSE(remind->isChecked());
    EXPECT_FALSE(QFileInfo::exists(entry));
}

TEST_F(RemindAtLoginTest, TheCheckMarkFollowsTheFile)
{
    ASSERT_TRUE(start());
    QAction* remind = named<QAction>(u"actRemindAtLogin"_s);
    QMenu* menu = named<QMenu>(u"mnuReports"_s);
    // Made outside the program: checked when the menu opens.
    app::WriteRemindEntry(u"/usr/bin/rulmo-report"_s, programFolder);
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(remind->isChecked());
    QFile::remove(app::RemindEntryPath());
    Q_EMIT menu->aboutToShow();
    EXPECT_FALSE(remind->isChecked());

    // When the entry cannot be written, the error is shown and the item stays unchecked.
    const QString autostart = QFileInfo(app::RemindEntryPath()).path();
    QDir(autostart).removeRecursively();
    QFile blocker(autostart);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    remind->trigger();
    EXPECT_FALSE(remind->isChecked());
    EXPECT_FALSE(recorded.messages.isEmpty());
    QFile::remove(autostart);
}

} // namespace
