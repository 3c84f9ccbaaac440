/*
 * Runs the data driver as a child process and reads base folders back for comparison. A test can
 * copy a prepared folder, let the driver change the copy, and then compare either the raw bytes of
 * the files or the records as the table library sees them.
 */
#include "tests/faults/fault_support.h"

#include "dbase/dbf_base.h"
#include "dbase/dbf_table.h"
#include "system/error.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace faulttest {

Run runDriver(const QStringList& arguments, const QProcessEnvironment& extra)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(DATA_DRIVER), arguments);
    Run run;
    // Also reached when the driver could not be started. The exit code then stays -1 and crashed
    // stays false, so only the error text tells.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("the driver did not finish");
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        testsupport::writeFile(to + QLatin1Char('/') + name, testsupport::readFile(from + QLatin1Char('/') + name));
}

Snapshot snapshot(const QString& folder)
{
    Snapshot files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name != QLatin1String(dbase::kLockFileName)) // the base's lock, no data of its own
            files[name] = testsupport::readFile(folder + QLatin1Char('/') + name);
    return files;
}

// Records read before a failure are still returned, and the error text is left untouched on
// success, so callers must clear it first.
TableRecords readTable(const QString& path, QString* error)
{
    TableRecords records;
    try {
        const auto table = dbase::Table::open(path, dbase::OpenMode::Shared);
        const int length = table->header().recordLength;
        QByteArray raw(length, '\0');
        for (std::uint32_t r = 0; r < table->recordCount(); ++r) {
            table->readRaw(r, 1, raw.data());
            Record record;
            record.deleted = raw[0] == '*';
            record.bytes = raw.mid(1);
            for (int f = 0; f < int(table->fields().size()); ++f) {
                const dbase::Field& field = table->fields()[std::size_t(f)];
                if (field.type != 'M')
                    continue;
                // Blanked because equal texts may lie at different places in the memo file. The
                // offset counts the deletion flag, which bytes lacks: offset 1 is index 0.
                record.bytes.replace(field.offset - 1, field.length, QByteArray(field.length, '#'));
                record.memos << table->value(r, f).toString();
            }
            records.push_back(std::move(record));
        }
    } catch (const rulmo::Error& e) {
        if (error)
            *error = e.message();
    }
    return records;
}

} // namespace faulttest
