#pragma once
// The rows an import will write, kept in a temporary file instead of memory: appended one by one
// while the file is planned, read back one by one while they are written. The file is removed
// with the spool.

#include "transfer/import_plan.h"

#include <QDataStream>
#include <QStringList>
#include <QTemporaryFile>

namespace transfer {

class RowSpool
{
public:
    // Throws rulmo::FileError when no temporary file can be made.
    RowSpool();

    // Throws rulmo::FileError when the temporary folder is full.
    void append(const PlannedRow& row);
    qint64 count() const { return m_count; }

    // Back to the first row; then next() gives each row in the order they were appended.
    void rewind();
    bool next(PlannedRow& row);

private:
    [[noreturn]] void fail() const;

    QTemporaryFile m_file;
    QDataStream m_stream;
    QStringList m_fieldNames; // a row's values name their field by its place here
    qint64 m_count = 0;
    qint64 m_read = 0;
    bool m_writing = true;
};

} // namespace transfer
