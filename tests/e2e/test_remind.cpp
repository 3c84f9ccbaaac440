// rulmo-report --remind as the autostart entry runs it at login: inside a session bus of its own
// (dbus-run-session) with the test's notification service, which writes down what it received
// and closes the notification or clicks it; on a bus without the service; and with no bus at all,
// where it only prints.

#include "tests/support/program_runs.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kToday = u"2026-06-30"_s;

QString python()
{
    // The system's interpreter carries the Debian packages; another python3 on the path may not.
    return QFileInfo::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
}

class Remind : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(u"rulmo folder \"x\""_s);
        ASSERT_TRUE(testsupport::makeProgramFolder(m_folder));
        const testsupport::CommandRun demo
            = testsupport::runProcess(QStringLiteral(MKDEMO_EXE), {m_folder + u"/base"_s, u"--end"_s, kToday});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
        // The program the notification opens: here one that only says it was started.
        QFile program(m_folder + u"/rulmo"_s);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\necho opened > \"$(dirname \"$0\")/opened\"\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList remindArguments() const
    {
        return {m_folder, u"--remind"_s, u"--today"_s, kToday, u"--days"_s, u"400"_s};
    }

    // The environment of the test without any session bus.
    static QProcessEnvironment withoutBus()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        environment.remove(u"DISPLAY"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        return environment;
    }

    // Runs rulmo-report --remind in a bus of its own beside the test's notification service.
    QJsonObject runWithService(bool click)
    {
        const QString result = m_dir.filePath(u"received.json"_s);
        QStringList arguments {u"--"_s, python(), QStringLiteral(NOTIFICATION_SERVICE), result};
        if (click)
            arguments << u"--click"_s;
        arguments << u"--"_s << QStringLiteral(RULMO_REPORT_EXE) << remindArguments();
        QProcess session;
        session.setProcessEnvironment(withoutBus());
        session.start(u"dbus-run-session"_s, arguments);
        EXPECT_TRUE(session.waitForFinished(90000));
        EXPECT_EQ(session.exitCode(), 0) << session.readAllStandardError().toStdString();
        QFile file(result);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the service wrote nothing";
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QTemporaryDir m_dir;
    QString m_folder;
};

TEST_F(Remind, ShowsOneNotificationNamingTheJobs)
{
    const QJsonObject run = runWithService(false);
    EXPECT_EQ(run[u"exit_code"].toInt(), 0) << run[u"stderr"].toString().toStdString();
    QStringList printed = run[u"stdout"].toString().split(u'\n');
    printed.removeAll(QString());
    ASSERT_FALSE(printed.isEmpty());
    for (const QString& line : printed)
        EXPECT_TRUE(line.contains(u" — "_s) && line.contains(u": "_s)) << line.toStdString();

    const QJsonArray notifications = run[u"notifications"].toArray();
    ASSERT_EQ(notifications.size(), 1);
    const QJsonObject notification = notifications[0].toObject();
    EXPECT_EQ(notification[u"app_name"].toString(), u"rulmo"_s);
    EXPECT_EQ(notification[u"replaces_id"].toInt(), 0);
    EXPECT_EQ(notification[u"app_icon"].toString(), u"org.rulmo.rulmo"_s);
    EXPECT_TRUE(notification[u"summary"].toString().startsWith(u"rulmo: "_s));
    EXPECT_TRUE(notification[u"summary"].toString().contains(QString::number(printed.size())));
    // The body names what was printed, one job a line.
    EXPECT_EQ(notification[u"body"].toString(), printed.join(u'\n'));
    const QJsonArray actions = notification[u"actions"].toArray();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0].toString(), u"default"_s);
    EXPECT_EQ(actions[1].toString(), u"Открыть rulmo"_s);
    EXPECT_EQ(notification[u"hints"].toObject()[u"desktop-entry"].toString(), u"org.rulmo.rulmo"_s);
    EXPECT_EQ(notification[u"timeout"].toInt(), -1);
    // Closed, not clicked: the program was not started.
    EXPECT_FALSE(QFileInfo::exists(m_folder + u"/opened"_s));
}

TEST_F(Remind, ClickingTheNotificationOpensTheProgram)
{
    const QJsonObject run = runWithService(true);
    EXPECT_EQ(run[u"exit_code"].toInt(), 0);
    EXPECT_EQ(run[u"notifications"].toArray().size(), 1);
    // Started detached: give it a moment to write.
    for (int i = 0; i < 100 && !QFileInfo::exists(m_folder + u"/opened"_s); ++i)
        QThread::msleep(50);
    EXPECT_TRUE(QFileInfo::exists(m_folder + u"/opened"_s));
}

TEST_F(Remind, WithoutABusOrAServiceItOnlyPrints)
{
    QProcess reference;
    reference.setProcessEnvironment(withoutBus());
    reference.start(QStringLiteral(RULMO_REPORT_EXE), remindArguments());
    ASSERT_TRUE(reference.waitForFinished(30000));
    const QByteArray printed = reference.readAllStandardOutput();
    EXPECT_EQ(reference.exitCode(), 0);
    EXPECT_FALSE(printed.isEmpty());

    struct Case
    {
        const char* what;
        QString program;
        QStringList arguments;
        QString address; // empty: the variable unset
    };
    const QString report = QStringLiteral(RULMO_REPORT_EXE);
    const Case cases[] = {
        {"no bus", report, remindArguments(), QString()},
        {"a bus address that leads nowhere", report, remindArguments(),
            u"unix:path="_s + m_dir.filePath(u"no-such-socket"_s)},
        {"a bus without a notification service", u"dbus-run-session"_s,
            QStringList {u"--"_s, report} + remindArguments(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment environment = withoutBus();
        if (!c.address.isEmpty())
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, c.address);
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        process.start(c.program, c.arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        // It never waits for a service that is not there (the call gives up within a second);
        // the bound is loose so that a busy machine does not fail it.
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_EQ(process.readAllStandardOutput(), printed);
        EXPECT_FALSE(QFileInfo::exists(m_folder + u"/opened"_s));
    }
}

TEST_F(Remind, UnreadableDataIsTheOnlyFailure)
{
    QProcess process;
    process.setProcessEnvironment(withoutBus());
    process.start(QStringLiteral(RULMO_REPORT_EXE), {m_dir.filePath(u"no such folder"_s), u"--remind"_s});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_FALSE(process.readAllStandardError().isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
