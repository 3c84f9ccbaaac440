/*
 * Turns the bytes of a CSV file or array into a header and rows of text, one record at a time.
 * Both constructors end in start(), which settles encoding, separator and header in that order, as
 * each step needs the one before; next() then delivers the rows. Records are split as raw bytes
 * and decoded field by field afterwards, which works because quotes, separators and line ends are
 * ASCII and never part of a longer UTF-8 character. All reading goes through peekAt() and take()
 * over one buffer, and m_line follows the line ends taken.
 */
#include "transfer/csv_reader.h"

#include "dbase/code_pages.h"
#include "transfer/csv_encoding.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace transfer {

CsvError::CsvError(int line, const QString& message)
    : rulmo::Error(u"Строка %1: %2"_s.arg(line).arg(message))
    , m_line(line)
{
}

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return u"UTF-8"_s;
    case TextEncoding::Utf8WithBom:
        return u"UTF-8 (BOM)"_s;
    case TextEncoding::Windows1251:
        return u"Windows-1251"_s;
    }
    return {};
}

namespace {

constexpr qint64 kChunk = 1 << 16;

bool allEmpty(const std::vector<QByteArray>& fields)
{
    return std::all_of(fields.cbegin(), fields.cend(), [](const QByteArray& f) { return f.isEmpty(); });
}

QString megabytes(qsizetype bytes)
{
    return u"%1 МБ"_s.arg(bytes >> 20);
}

} // namespace

CsvReader::CsvReader(const QString& path)
    : m_source(path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw rulmo::FileError(
            u"Не удалось прочитать файл %1: %2"_s.arg(QDir::toNativeSeparators(path), file->errorString()));
    m_device = std::move(file);
    start();
}

CsvReader::CsvReader(const QByteArray& bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    m_device = std::move(buffer);
    start();
}

CsvReader::~CsvReader() = default;

// The encoding from every byte, the separator from the first line that is not empty, the header.
void CsvReader::start()
{
    m_size = m_device->size();
    // Must run before anything is buffered: it reads the device directly and leaves it at the
    // start.
    m_encoding = detectEncoding(*m_device, m_source);
    // The three bytes of the mark would otherwise become part of the first column's name.
    if (m_encoding == TextEncoding::Utf8WithBom) {
        take();
        take();
        take();
    }
    const std::array<char, 3> candidates {';', '\t', ','};
    std::array<int, 3> counts {};
    // The search for the separator only peeks, so nextRecord() later reads the same bytes again
    // and counts the blank lines.
    qsizetype at = 0;
    while (peekAt(at) == '\n' || (peekAt(at) == '\r' && peekAt(at + 1) == '\n'))
        ++at;
    bool quoted = false;
    // A doubled quote flips the state twice and changes nothing. In "a;b",c,d the semicolon is
    // inside quotes, so the comma wins by 2 to 0. The limit bounds how much is buffered when no
    // line ends.
    for (int c = peekAt(at); c >= 0 && at < kMaxRowBytes; c = peekAt(++at)) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted)
            for (std::size_t i = 0; i < candidates.size(); ++i)
                counts[i] += c == candidates[i] ? 1 : 0;
    }
    const auto best = std::max_element(counts.begin(), counts.end());
    // On a tie the earlier candidate wins, as max_element returns the first maximum; a
    // single-column file gets the semicolon.
    m_separatorByte = *best == 0 ? candidates[0] : candidates[std::size_t(best - counts.begin())];
    m_separator = QLatin1Char(m_separatorByte);

    std::vector<QByteArray> fields;
    int line = 0;
    while (nextRecord(fields, line)) {
        // A line of separators alone, such as ;; is passed over like a blank one, so the header is
        // the first record with any content.
        if (allEmpty(fields))
            continue;
        for (const QByteArray& name : fields)
            m_header << decode(name).trimmed();
        return;
    }
    throw CsvError(1, u"в файле нет строки заголовка"_s);
}

bool CsvReader::next(CsvRow& row)
{
    std::vector<QByteArray> fields;
    int line = 0;
    while (nextRecord(fields, line)) {
        if (allEmpty(fields))
            continue;
        const qsizetype width = m_header.size();
        // With three columns, a;b;c;; is cut to three fields, while a;b;c;;x is an error, since
        // its last value belongs to no column.
        if (qsizetype(fields.size()) > width) {
            const std::vector<QByteArray> extra(fields.begin() + width, fields.end());
            if (!allEmpty(extra))
                throw CsvError(line, u"полей %1, а в заголовке %2"_s.arg(fields.size()).arg(width));
            fields.resize(std::size_t(width)); // separators a spreadsheet left after the last column
        }
        row.line = line;
        // Set before the missing fields are added below, so the caller can tell a short row from
        // one whose last fields were empty.
        row.padded = qsizetype(fields.size()) < width;
        row.fields.clear();
        row.fields.reserve(width);
        for (const QByteArray& field : fields)
            row.fields << decode(field);
        while (row.fields.size() < width)
            row.fields << QString();
        return true;
    }
    return false;
}

QString CsvReader::decode(const QByteArray& bytes) const
{
    if (m_encoding == TextEncoding::Windows1251)
        return dbase::detail::CodePage::get(1251).decode(bytes.constData(), bytes.size());
    return QString::fromUtf8(bytes);
}

// Makes the buffer hold the byte `ahead` places past the next one if the text has it; false at
// the end. Bytes already taken are dropped from the buffer's front first.
bool CsvReader::fill(qsizetype ahead)
{
    // Dropping the taken bytes and zeroing m_bufferPos go together, so `ahead` still means the
    // same byte. With one byte left and `ahead` 1, that byte moves to the front and another chunk
    // is read behind it.
    while (m_bufferPos + ahead >= m_buffer.size()) {
        if (m_bufferPos > 0) {
            m_buffer.remove(0, m_bufferPos);
            m_bufferPos = 0;
        }
        const QByteArray more = m_device->read(kChunk);
        // An empty read means either the end or a failure; only atEnd() tells them apart.
        if (more.isEmpty()) {
            if (!m_device->atEnd())
                throw rulmo::FileError(u"Не удалось прочитать файл %1: %2"_s.arg(
                    QDir::toNativeSeparators(m_source), m_device->errorString()));
            return false;
        }
        m_buffer += more;
    }
    return true;
}

int CsvReader::peekAt(qsizetype ahead)
{
    if (m_bufferPos + ahead >= m_buffer.size() && !fill(ahead))
        return -1;
    // Read as unsigned, so that byte FF gives 255 and not the -1 that marks the end.
    return static_cast<unsigned char>(m_buffer[m_bufferPos + ahead]);
}

int CsvReader::take()
{
    const int c = peekAt(0);
    if (c >= 0) {
        ++m_bufferPos;
        ++m_consumed;
    }
    return c;
}

bool CsvReader::atLineEnd()
{
    const int c = peekAt(0);
    // A carriage return alone does not end a line; it stays in the field as data.
    return c == '\n' || (c == '\r' && peekAt(1) == '\n');
}

void CsvReader::skipLineEnd()
{
    // Call only when atLineEnd() is true: the byte after a carriage return is taken unseen.
    if (take() == '\r')
        take();
    ++m_line;
}

void CsvReader::append(QByteArray& field, char c, Limits& limits)
{
    if (c == '\0')
        throw CsvError(m_line, u"в поле %1 стоит нулевой байт (NUL): это не текст"_s.arg(limits.fieldNumber));
    // Limits count bytes, not characters, and are tested before the byte is added, so a field of
    // exactly kMaxFieldBytes passes.
    if (field.size() >= kMaxFieldBytes)
        throw CsvError(limits.rowLine, u"поле %1 длиннее %2"_s.arg(limits.fieldNumber).arg(megabytes(kMaxFieldBytes)));
    if (++limits.rowBytes > kMaxRowBytes)
        throw CsvError(limits.rowLine, u"строка длиннее %1"_s.arg(megabytes(kMaxRowBytes)));
    field.append(c);
}

// The next record's fields as bytes and the line it begins on; false at the end of the text.
bool CsvReader::nextRecord(std::vector<QByteArray>& fields, int& rowLine)
{
    fields.clear();
    // A line feed at the very end of the text therefore starts no extra record, while a blank line
    // in between gives one empty field.
    if (peekAt(0) < 0)
        return false;
    rowLine = m_line;
    Limits limits {rowLine, 1, 0};
    QByteArray field;
    for (;;) {
        const int c = peekAt(0);
        if (c < 0) {
            fields.push_back(field);
            return true;
        }
        // A quote opens a quoted field only at its start; in ab"c it is an ordinary character.
        // After readQuoted() the next byte is known to be a separator, a line end or the end, so
        // even an empty "" is not opened twice.
        if (c == '"' && field.isEmpty()) {
            readQuoted(field, limits);
            continue;
        }
        if (c == m_separatorByte) {
            take();
            fields.push_back(field);
            field.clear();
            ++limits.fieldNumber;
            ++limits.rowBytes;
        } else if (atLineEnd()) {
            skipLineEnd();
            fields.push_back(field);
            return true;
        } else {
            append(field, char(take()), limits);
        }
    }
}

// A quoted field from its opening quote to the closing one, which must end the field.
void CsvReader::readQuoted(QByteArray& field, Limits& limits)
{
    const int openedOn = m_line;
    take();
    for (;;) {
        const int c = take();
        if (c < 0)
            throw CsvError(openedOn, u"кавычка, открытая в этой строке, не закрыта до конца файла"_s);
        if (c == '"') {
            // Two quotes in a row stand for one: the second is taken here and a single one
            // appended.
            if (peekAt(0) != '"')
                break;
            take();
        } else if (c == '\n') {
            ++m_line;
        }
        append(field, char(c), limits);
    }
    if (peekAt(0) >= 0 && peekAt(0) != static_cast<unsigned char>(m_separatorByte) && !atLineEnd()) {
        QByteArray after;
        // Four bytes, as a UTF-8 character can be that long; one cut off behind the first does no
        // harm, since only the start is shown.
        for (qsizetype i = 0; i < 4 && peekAt(i) >= 0; ++i)
            after.append(char(peekAt(i)));
        throw CsvError(m_line, u"после закрывающей кавычки стоит «%1», а не разделитель"_s.arg(decode(after).left(1)));
    }
}

CsvTable parseCsv(const QByteArray& bytes)
{
    CsvReader reader(bytes);
    CsvTable table {reader.encoding(), reader.separator(), reader.header(), {}};
    CsvRow row;
    while (reader.next(row))
        table.rows.push_back(row);
    return table;
}

CsvTable readCsvFile(const QString& path)
{
    CsvReader reader(path);
    CsvTable table {reader.encoding(), reader.separator(), reader.header(), {}};
    CsvRow row;
    while (reader.next(row))
        table.rows.push_back(row);
    return table;
}

} // namespace transfer
