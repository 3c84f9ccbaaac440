/*
 * Turns the bytes of a delimited text file into a table of a header and data rows, all rows as
 * wide as the header. The bytes are first decoded to one string, and the separator is guessed from
 * that string's first line. A cursor-like parser then hands out one row at a time with the line it
 * began on, so that later errors can name a line. Blank rows are dropped, the first row left
 * becomes the header, and the others are cut or padded to its width. Malformed content throws
 * CsvError, while a file that cannot be read throws rulmo::FileError.
 */
#include "transfer/csv_reader.h"

#include "dbase/code_pages.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace transfer {

// The message goes in last, so a percent sign quoted from the file is not taken for a placeholder.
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

const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

// UTF-8 when the bytes are valid UTF-8 (plain ASCII included); Windows-1251, the other encoding
// Russian spreadsheets write, otherwise.
QString decodeText(const QByteArray& bytes, TextEncoding& encoding)
{
    if (bytes.startsWith(kBom)) {
        encoding = TextEncoding::Utf8WithBom;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        return decoder(bytes.sliced(kBom.size()));
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work only when the result becomes a QString, so the text must be built
    // before hasError() is asked.
    QString text = decoder(bytes);
    if (!decoder.hasError()) {
        encoding = TextEncoding::Utf8;
        return text;
    }
    encoding = TextEncoding::Windows1251;
    return dbase::detail::CodePage::get(1251).decode(bytes.constData(), bytes.size());
}

// The candidate that occurs most often outside quotes in the first line; on a tie the earlier
// candidate wins, and ";" when none occurs (a file of one column).
QChar detectSeparator(const QString& text)
{
    const std::array<QChar, 3> candidates {QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char(',')};
    std::array<int, 3> counts {};
    bool quoted = false;
    for (const QChar c : text) {
        // A doubled quote flips the flag twice and so changes nothing.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted)
            for (std::size_t i = 0; i < candidates.size(); ++i)
                counts[i] += c == candidates[i] ? 1 : 0;
    }
    // max_element returns the first of equal maxima, so the order of the candidates is the order
    // of preference.
    const auto best = std::max_element(counts.begin(), counts.end());
    return *best == 0 ? candidates[0] : candidates[std::size_t(best - counts.begin())];
}

class RowParser
{
public:
    RowParser(const QString& text, QChar separator)
        : m_text(text)
        , m_separator(separator)
    {
    }

    // The next row and the line it begins on; false at the end of the text.
    bool next(QStringList& fields, int& rowLine)
    {
        fields.clear();
        if (m_pos >= m_text.size())
            return false;
        rowLine = m_line;
        QString field;
        for (;;) {
            // A last line without a line break still gives a row, and "a;b;" ends in an empty
            // third field.
            if (m_pos >= m_text.size()) {
                fields << field;
                return true;
            }
            const QChar c = m_text[m_pos];
            // A quote opens a quoted field only at the field's start; in ab"c it is kept as plain
            // text.
            if (c == QLatin1Char('"') && field.isEmpty()) {
                readQuoted(field);
                continue;
            }
            if (c == m_separator) {
                fields << field;
                field.clear();
                ++m_pos;
            } else if (atLineEnd()) {
                skipLineEnd();
                fields << field;
                return true;
            } else {
                field.append(c);
                ++m_pos;
            }
        }
    }

private:
    bool atLineEnd() const
    {
        // Callers must first check that m_pos is inside the text. A carriage return without a line
        // feed is ordinary data.
        const QChar c = m_text[m_pos];
        return c == QLatin1Char('\n')
            || (c == QLatin1Char('\r') && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('\n'));
    }

    void skipLineEnd()
    {
        m_pos += m_text[m_pos] == QLatin1Char('\r') ? 2 : 1;
        ++m_line;
    }

    // A quoted field from its opening quote to the closing one, which must end the field.
    void readQuoted(QString& field)
    {
        // Kept apart because m_line moves on when the field spans several lines.
        const int openedOn = m_line;
        ++m_pos;
        for (;;) {
            if (m_pos >= m_text.size())
                throw CsvError(openedOn, u"кавычка, открытая в этой строке, не закрыта до конца файла"_s);
            const QChar c = m_text[m_pos];
            if (c == QLatin1Char('"')) {
                // Two quotes inside a quoted field stand for one: "a""b" is read as a"b.
                if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('"')) {
                    field.append(c);
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                break;
            }
            if (c == QLatin1Char('\n'))
                ++m_line;
            field.append(c);
            ++m_pos;
        }
        if (m_pos < m_text.size() && m_text[m_pos] != m_separator && !atLineEnd())
            throw CsvError(m_line, u"после закрывающей кавычки стоит «%1», а не разделитель"_s.arg(m_text[m_pos]));
    }

    // Held by reference, so the string must outlive the parser.
    const QString& m_text;
    QChar m_separator;
    qsizetype m_pos = 0;
    int m_line = 1;
};

bool allEmpty(const QStringList& fields)
{
    // Also true for an empty list; a field of spaces counts as filled.
    return std::all_of(fields.cbegin(), fields.cend(), [](const QString& f) { return f.isEmpty(); });
}

} // namespace

CsvTable parseCsv(const QByteArray& bytes)
{
    CsvTable table;
    const QString text = decodeText(bytes, table.encoding);
    table.separator = detectSeparator(text);
    RowParser parser(text, table.separator);
    QStringList fields;
    int line = 0;
    bool haveHeader = false;
    while (parser.next(fields, line)) {
        if (allEmpty(fields))
            continue;
        if (!haveHeader) {
            for (const QString& name : fields)
                table.header << name.trimmed();
            haveHeader = true;
            continue;
        }
        CsvRow row {line, fields, false};
        const qsizetype width = table.header.size();
        // Under three columns, "1;2;3;;" has five fields and loses the two empty ones, but
        // "1;2;3;;x" is refused.
        if (row.fields.size() > width) {
            const QStringList extra = row.fields.mid(width);
            if (!allEmpty(extra))
                throw CsvError(line, u"полей %1, а в заголовке %2"_s.arg(row.fields.size()).arg(width));
            row.fields = row.fields.mid(0, width); // separators a spreadsheet left after the last column
        }
        // Must be set before the loop below fills the row up, or the shortage would no longer
        // show.
        row.padded = row.fields.size() < width;
        while (row.fields.size() < width)
            row.fields << QString();
        table.rows.push_back(std::move(row));
    }
    if (!haveHeader)
        throw CsvError(1, u"в файле нет строки заголовка"_s);
    return table;
}

CsvTable readCsvFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw rulmo::FileError(u"Не удалось прочитать файл %1: %2"_s.arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got even when reading fails, so the error state has to be
    // checked separately.
    if (file.error() != QFileDevice::NoError)
        throw rulmo::FileError(u"Не удалось прочитать файл %1: %2"_s.arg(path, file.errorString()));
    return parseCsv(bytes);
}

} // namespace transfer
