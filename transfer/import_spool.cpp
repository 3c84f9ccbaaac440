/*
 * Keeps planned rows in a temporary file, so that their number does not weigh on memory. Rows go
 * in through append() and come out through next(), with rewind() turning the spool from writing to
 * reading. Both directions share one file position and the m_writing flag. The field names stay in
 * memory, so only the spool that wrote the file can read it back.
 */
#include "transfer/import_spool.h"

#include "system/error.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace transfer {

RowSpool::RowSpool()
    : m_file(QDir(QDir::tempPath()).filePath(u"rulmo-import-XXXXXX"_s))
{
    if (!m_file.open())
        fail();
    m_stream.setDevice(&m_file);
    m_stream.setVersion(QDataStream::Qt_6_0);
}

void RowSpool::fail() const
{
    throw rulmo::FileError(u"Временный файл %1 не записывается или не читается: %2"_s.arg(
        QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
}

void RowSpool::append(const PlannedRow& row)
{
    if (!m_writing) {
        if (!m_file.seek(m_file.size()))
            fail();
        m_writing = true;
    }
    m_stream << qint32(row.line) << quint32(row.values.size());
    for (const auto& [field, value] : row.values) {
        qsizetype name = m_fieldNames.indexOf(field);
        if (name < 0) {
            name = m_fieldNames.size();
            m_fieldNames << field;
        }
        m_stream << quint16(name) << value;
    }
    m_stream << quint32(row.links.size());
    // A link with no id and created 2 is stored as table, false, 0, 2; the flag tells next() that
    // the 0 is not an id.
    for (const auto& [table, target] : row.links)
        m_stream << qint32(table) << bool(target.id) << qint64(target.id.value_or(0)) << qint32(target.created);
    if (m_stream.status() != QDataStream::Ok)
        fail();
    ++m_count;
}

void RowSpool::rewind()
{
    // Flushing forces out buffered bytes, so a write failure append() could not see yet is
    // reported here.
    if (!m_file.flush() || !m_file.seek(0))
        fail();
    m_stream.resetStatus();
    m_writing = false;
    m_read = 0;
}

bool RowSpool::next(PlannedRow& row)
{
    // Nothing is read until rewind() has ended the writing.
    if (m_writing || m_read >= m_count)
        return false;
    row = PlannedRow {};
    qint32 line = 0;
    quint32 values = 0;
    m_stream >> line >> values;
    row.line = line;
    for (quint32 i = 0; i < values; ++i) {
        quint16 name = 0;
        QVariant value;
        m_stream >> name >> value;
        if (name >= m_fieldNames.size())
            fail();
        row.values.emplace(m_fieldNames[name], std::move(value));
    }
    quint32 links = 0;
    m_stream >> links;
    for (quint32 i = 0; i < links; ++i) {
        qint32 table = 0;
        bool hasId = false;
        qint64 id = 0;
        qint32 created = -1;
        m_stream >> table >> hasId >> id >> created;
        row.links[LinkTable(table)] = LinkTarget {hasId ? std::optional<qlonglong>(id) : std::nullopt, created};
    }
    // A failed read leaves its mark in the stream's status, so one check covers the whole row.
    if (m_stream.status() != QDataStream::Ok)
        fail();
    ++m_read;
    return true;
}

} // namespace transfer
