#pragma once
// Table files of a test's own, written and read with the dBase library so that nothing passes
// through the data source: rows appended by position or by field name, the live rows and a column
// read back, python3-dbfread as a second reader, and a temporary folder that holds the tables.

#include "dbase/dbf_table.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdint>
#include <map>
#include <vector>

namespace testsupport {

// The key the tables keep beside a date: yyyymmdd.
int dateKey(const QDate& date);

// Appends a record giving its first fields in file order (the others stay empty), marked deleted
// when asked; returns its number. More values than fields fail the test and append nothing.
std::uint32_t appendRow(const QString& path, const QVariantList& firstValues, bool deleted = false);
// Appends a record by field names; a name the table lacks fails the test and appends nothing.
void appendNamedRow(const QString& path, const std::map<QString, QVariant>& values);

// The live records of a table as the file holds them, in record order.
std::vector<std::vector<QVariant>> liveRows(const QString& path);
// One field of every live record, in record order.
QVariantList liveColumn(const QString& path, const QString& field);
// Every record of the file, deleted ones too.
std::uint32_t recordCount(const QString& path);

// python3-dbfread over a table file: one line per live record, the named fields (every field when
// none is named) joined by "|"; text read as code page 1251, strictly.
QStringList readWithDbfread(const QString& path, const QStringList& fields = {});

// A temporary folder of table files named after their tables ("fuel" is fuel.dbf).
class TableFolder
{
public:
    TableFolder();

    bool isValid() const { return m_dir.isValid(); }
    QString folder() const { return m_dir.path(); }
    QString path(const QString& table) const { return m_dir.filePath(table + QStringLiteral(".dbf")); }

    void create(const QString& table, const std::vector<dbase::FieldDefinition>& fields) const;
    std::uint32_t append(const QString& table, const QVariantList& firstValues, bool deleted = false) const
    {
        return appendRow(path(table), firstValues, deleted);
    }
    void appendNamed(const QString& table, const std::map<QString, QVariant>& values) const
    {
        appendNamedRow(path(table), values);
    }
    std::vector<std::vector<QVariant>> liveRows(const QString& table) const
    {
        return testsupport::liveRows(path(table));
    }
    QVariantList column(const QString& table, const QString& field) const { return liveColumn(path(table), field); }
    std::uint32_t recordCount(const QString& table) const { return testsupport::recordCount(path(table)); }

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
