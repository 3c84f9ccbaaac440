#pragma once
// What the tests of the command-line programs share: a program folder laid out as the tools find
// one, and a run of a command (in the test's process, or as a process of its own) with its exit
// code and what it wrote.

#include <QString>
#include <QStringList>

#include <functional>

class QTextStream;

namespace testsupport {

struct CommandRun
{
    int exitCode = -1; // -1 also when a process did not finish or crashed
    QString out;
    QString err;
};

// Makes the folder (and its parents) and copies the program's data-source file "rulmo.dsn" into
// it; false (the failure added to the test) when either fails. The base is the test's to make.
bool makeProgramFolder(const QString& folder);

// Runs a command of the test's own process on text streams for standard output and error.
CommandRun runCommand(const std::function<int(QTextStream& out, QTextStream& err)>& command);

// Runs a program as a process of its own, waiting up to a minute.
CommandRun runProcess(const QString& program, const QStringList& arguments);

} // namespace testsupport
