#pragma once
// Reads a CSV file whole as a spreadsheet or another program wrote it: the text encoding (UTF-8
// with or without a byte order mark, otherwise Windows-1251) and the separator (";", "," or tab,
// the most frequent outside quotes in the header line) are found from the bytes; quoting follows
// RFC 4180 (doubled quotes, separators and line breaks inside quotes); lines end in CR LF or LF.

#include "system/error.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace transfer {

enum class TextEncoding { Utf8, Utf8WithBom, Windows1251 };

// A text that cannot be read as CSV; line() is the file's line (from 1) where the fault begins.
class CsvError : public rulmo::Error
{
public:
    CsvError(int line, const QString& message);
    int line() const { return m_line; }

private:
    int m_line;
};

struct CsvRow
{
    int line = 0; // the file's line (from 1) where the row begins
    QStringList fields; // exactly as many as the header has
    bool padded = false; // the row had fewer fields than the header: the missing ones are empty
};

struct CsvTable
{
    TextEncoding encoding = TextEncoding::Utf8;
    QChar separator = QLatin1Char(';');
    QStringList header; // names trimmed
    std::vector<CsvRow> rows; // empty lines (and lines of empty fields only) left out
};

// The table in these bytes. Throws CsvError for a file without a header line, a quote left open
// (naming the line where it opened), text after a closing quote, or a row with more non-empty
// fields than the header.
CsvTable parseCsv(const QByteArray& bytes);

// The table of a file; throws rulmo::FileError when it cannot be read, CsvError as above.
CsvTable readCsvFile(const QString& path);

QString encodingName(TextEncoding encoding); // "UTF-8", "UTF-8 (BOM)", "Windows-1251"

} // namespace transfer
