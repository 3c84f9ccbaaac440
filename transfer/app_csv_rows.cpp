#include "transfer/app_csv_rows.h"

#include "dbase/code_pages.h"
#include "transfer/csv_reader.h"
#include "transfer/import_fields.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace transfer {

QString decodeAppText(const QByteArray& bytes, QString& encoding)
{
    static const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");
    const QByteArray body = bytes.startsWith(bom) ? bytes.sliced(bom.size()) : bytes;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    if (!decoder.hasError()) {
        encoding = u"UTF-8"_s;
        return text;
    }
    encoding = u"Windows-1252"_s;
    return dbase::detail::CodePage::get(1252).decode(body.constData(), body.size());
}

bool AppRow::isBlank() const
{
    return filled() == 0;
}

int AppRow::filled() const
{
    int count = 0;
    for (const QString& field : fields)
        count += field.isEmpty() ? 0 : 1;
    return count;
}

namespace {

// A record whose quotes the CSV reader refuses: split at every separator, quotes dropped.
QStringList looseFields(const QString& record, QChar separator)
{
    QStringList fields = record.split(separator);
    for (QString& field : fields) {
        field.remove(QLatin1Char('"'));
        field = field.trimmed();
    }
    return fields;
}

// Blanks after a separator (outside quotes) dropped: some trackers write ", " between fields, and
// a quoted field must begin right at its separator.
QString withoutLeadingBlanks(const QString& record, QChar separator)
{
    QString out;
    out.reserve(record.size());
    bool quoted = false;
    bool fieldStart = true;
    for (const QChar c : record) {
        if (fieldStart && !quoted && c == u' ')
            continue;
        fieldStart = false;
        if (c == u'"')
            quoted = !quoted;
        else if (c == separator && !quoted)
            fieldStart = true;
        out.append(c);
    }
    return out;
}

// The fields of one record through the CSV reader: a header of as many columns as the record
// can have makes every field its own column whatever the record holds.
AppRow rowOf(const QString& record, int line, QChar separator)
{
    AppRow row;
    row.line = line;
    const qsizetype columns = record.count(separator) + 2; // at least one separator in the header
    QString text
        = QStringList(columns, u"c"_s).join(separator) + u"\n"_s + withoutLeadingBlanks(record, separator) + u"\n"_s;
    try {
        const CsvTable table = parseCsv(text.toUtf8());
        if (!table.rows.empty())
            row.fields = table.rows.front().fields;
        for (QString& field : row.fields)
            field = field.trimmed();
        while (!row.fields.isEmpty() && row.fields.last().isEmpty())
            row.fields.removeLast();
    } catch (const CsvError&) {
        row.fields = looseFields(record, separator);
        row.brokenQuotes = true;
    }
    return row;
}

} // namespace

std::vector<AppRow> splitAppRows(const QString& text, QChar separator)
{
    std::vector<AppRow> rows;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString record;
    int first = 0;
    qsizetype quotes = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (record.isEmpty() && quotes == 0)
            first = int(i) + 1;
        else
            record += QLatin1Char('\n');
        record += line;
        quotes += line.count(QLatin1Char('"'));
        if (quotes % 2 != 0 && i + 1 < lines.size())
            continue; // a quoted field goes on over the line break
        AppRow row = rowOf(record, first, separator);
        if (!row.isBlank())
            rows.push_back(std::move(row));
        record.clear();
        quotes = 0;
    }
    return rows;
}

int AppSection::column(std::initializer_list<const char*> names) const
{
    for (const char* name : names) {
        const QString wanted = foldedName(QString::fromUtf8(name));
        for (qsizetype c = 0; c < header.size(); ++c)
            if (foldedName(header[c]) == wanted)
                return int(c);
    }
    return -1;
}

int AppSection::columnStarting(const char* prefix) const
{
    const QString wanted = QString::fromUtf8(prefix);
    for (qsizetype c = 0; c < header.size(); ++c)
        if (header[c].trimmed().startsWith(wanted, Qt::CaseInsensitive))
            return int(c);
    return -1;
}

} // namespace transfer
