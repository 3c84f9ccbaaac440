#pragma once
// What the fault and crash tests share: the driver program run over a folder, folders copied and
// read whole, and the tables of a folder read back record by record.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace faulttest {

struct Run
{
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// Runs the data driver with these arguments (and this environment added to the test's own).
Run runDriver(const QStringList& arguments, const QProcessEnvironment& extra = {});

void copyFolder(const QString& from, const QString& to);

// Every file of a folder (not its subfolders) by name, but the base's lock file.
using Snapshot = std::map<QString, QByteArray>;
Snapshot snapshot(const QString& folder);

// One record as a reader sees it: its deletion flag, its bytes without the memo references, and
// the memo texts it refers to (in field order).
struct Record
{
    bool deleted = false;
    QByteArray bytes;
    QStringList memos;
    bool operator==(const Record&) const = default;
};
using TableRecords = std::vector<Record>;

// Opens a table with the program's library (which finishes what a crash interrupted) and reads
// every record; a failure is returned as the message in `error`.
TableRecords readTable(const QString& path, QString* error);

} // namespace faulttest
