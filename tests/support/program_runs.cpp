/*
 * Prepares a program folder and runs commands for the tests, either inside the test's process or
 * as a separate one. Both ways of running end in the same CommandRun, so a test can check them
 * alike.
 */
#include "tests/support/program_runs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

namespace testsupport {

bool makeProgramFolder(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        ADD_FAILURE() << "cannot make " << folder.toStdString();
        return false;
    }
    // QFile::copy does not overwrite, so a folder that already holds rulmo.dsn fails here.
    if (!QFile::copy(QStringLiteral(RULMO_SOURCE_DIR "/assets/rulmo.dsn"), folder + QStringLiteral("/rulmo.dsn"))) {
        ADD_FAILURE() << "cannot copy rulmo.dsn into " << folder.toStdString();
        return false;
    }
    return true;
}

CommandRun runCommand(const std::function<int(QTextStream& out, QTextStream& err)>& command)
{
    CommandRun run;
    QTextStream outStream(&run.out);
    QTextStream errStream(&run.err);
    run.exitCode = command(outStream, errStream);
    outStream.flush();
    errStream.flush();
    return run;
}

CommandRun runProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    CommandRun run;
    // Also false when the program could not start; the run then keeps exit code -1 and empty
    // texts.
    if (!process.waitForFinished(60000))
        return run;
    // exitCode() means nothing after a crash, hence -1; the output written before it is still
    // collected.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace testsupport
