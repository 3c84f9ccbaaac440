#pragma once
// Reads a CSV file as a spreadsheet or another program wrote it, one row at a time, holding no
// more than a row of it: the text encoding (UTF-8 with or without a byte order mark, otherwise
// Windows-1251) is found by one pass over the bytes before the first row, the separator (";",
// "," or tab, the most frequent outside quotes in the header line) from the header line; quoting
// follows RFC 4180 (doubled quotes, separators and line breaks inside quotes); lines end in CR LF
// or LF.
//
// What is refused, each with the line where it is: invalid UTF-8 (with the byte), a UTF-8 byte
// order mark over bytes that are not UTF-8, a NUL byte, a field over kMaxFieldBytes or a row over
// kMaxRowBytes, a quote left open, text after a closing quote, more non-empty fields than the
// header has. Messages quote at most rulmo::kQuotedValueChars characters of the file's text.

#include "system/error.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace transfer {

enum class TextEncoding { Utf8, Utf8WithBom, Windows1251 };

constexpr qsizetype kMaxFieldBytes = qsizetype(1) << 20; // 1 MiB
constexpr qsizetype kMaxRowBytes = qsizetype(4) << 20; // 4 MiB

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

// Rows of a file of some format, one at a time, for the import's planner: a header of column
// names, then each row with exactly as many fields, and how far through its bytes the reader is.
// A reader holds no more than the row it is on; one that meets a fault throws rulmo::Error (a
// CsvError for a fault with a line).
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual const QStringList& header() const = 0;
    // The next row into `row`; false at the end.
    virtual bool next(CsvRow& row) = 0;
    // Bytes read so far and in all, for progress.
    virtual qint64 position() const = 0;
    virtual qint64 size() const = 0;
};

// The rows of one CSV text, in order. Construction reads the encoding and the header line (and
// throws CsvError or rulmo::FileError as next() does); next() gives the rows after it, empty lines
// and lines of empty fields left out.
class CsvReader : public RowSource
{
public:
    // The file at `path`; throws rulmo::FileError when it cannot be read.
    explicit CsvReader(const QString& path);
    // Bytes in memory (for texts that are already whole).
    explicit CsvReader(const QByteArray& bytes);
    ~CsvReader() override;
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    TextEncoding encoding() const { return m_encoding; }
    QChar separator() const { return m_separator; }
    const QStringList& header() const override { return m_header; } // names trimmed

    bool next(CsvRow& row) override;

    qint64 position() const override { return m_consumed; }
    qint64 size() const override { return m_size; }

private:
    // Where the record being read stands, for its limits and messages.
    struct Limits
    {
        int rowLine;
        int fieldNumber; // from 1
        qsizetype rowBytes;
    };

    void start();
    bool nextRecord(std::vector<QByteArray>& fields, int& rowLine);
    void readQuoted(QByteArray& field, Limits& limits);
    void append(QByteArray& field, char c, Limits& limits);
    bool atLineEnd();
    void skipLineEnd();
    int peekAt(qsizetype ahead);
    int take();
    bool fill(qsizetype ahead);
    QString decode(const QByteArray& bytes) const;

    QString m_source; // the file's path, for messages; empty for bytes in memory
    std::unique_ptr<QIODevice> m_device;
    QByteArray m_buffer;
    qsizetype m_bufferPos = 0;
    qint64 m_consumed = 0;
    qint64 m_size = 0;
    TextEncoding m_encoding = TextEncoding::Utf8;
    QChar m_separator = QLatin1Char(';');
    char m_separatorByte = ';';
    QStringList m_header;
    int m_line = 1;
};

struct CsvTable
{
    TextEncoding encoding = TextEncoding::Utf8;
    QChar separator = QLatin1Char(';');
    QStringList header; // names trimmed
    std::vector<CsvRow> rows; // empty lines (and lines of empty fields only) left out
};

// The whole table of a small text at once (every row held): CsvReader's rows gathered.
CsvTable parseCsv(const QByteArray& bytes);

// The table of a file; throws rulmo::FileError when it cannot be read, CsvError as above.
CsvTable readCsvFile(const QString& path);

QString encodingName(TextEncoding encoding); // "UTF-8", "UTF-8 (BOM)", "Windows-1251"

} // namespace transfer
