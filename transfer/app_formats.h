#pragma once
// The readers of the formats (one unit each) and what they share: reading a row's fields with
// each fault noted against its line.

#include "transfer/app_csv_rows.h"
#include "transfer/app_reader.h"

#include <QDate>

#include <memory>
#include <optional>

namespace transfer {

std::unique_ptr<AppReader> makeFuelioReader();
std::unique_ptr<AppReader> makeFuellyReader();
std::unique_ptr<AppReader> makeDrivvoReader();
std::unique_ptr<AppReader> makeSpritmonitorReader();
std::unique_ptr<AppReader> makeLubeLoggerReader();
std::unique_ptr<AppReader> makeACarReader();

// The fields of one row; the first fault is kept and goes into the export's errors on done().
class FieldReader
{
public:
    FieldReader(const AppRow& row, QStringList header, AppExport& out);
    QString text(int column) const { return m_row.value(column); }
    // A missing or empty value of a required field is a fault too.
    QDate date(int column, const QString& format, bool required = true);
    std::optional<double> number(int column, QChar decimal, bool required = false);
    void fail(const QString& reason);
    // True when the row is good; otherwise the fault is noted and false returned.
    bool done();

private:
    QString label(int column) const;

    const AppRow& m_row;
    QStringList m_header; // a copy (shared): callers pass a header made on the spot
    AppExport& m_out;
    QString m_fault;
};

// The header's columns as the file writes them, for a format that must have them.
void requireColumns(const AppExport& out, const AppSection& section, std::initializer_list<int> columns);

// Notes and tags of a record as one comment ("Метки: ..." on a line of their own).
QString joinComment(const QString& notes, const QString& tags);

// The values of the columns, row by row (for guessing a column's decimal mark or date format).
QStringList columnValues(const std::vector<AppRow>& rows, std::initializer_list<int> columns);

// The number of rows that have something in the column: what the tables cannot hold.
int countFilled(const std::vector<AppRow>& rows, int column);

} // namespace transfer
