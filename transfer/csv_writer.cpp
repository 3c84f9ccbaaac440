/*
 * Turns rows of cells into semicolon-separated text and puts it on disk. CsvField quotes a cell,
 * CsvBytes joins and encodes the quoted cells, and WriteCsvFile hands the bytes to a QSaveFile, so
 * a file already at the path stays as it was until the commit.
 */
#include "transfer/csv_writer.h"

#include "system/durable_files.h"
#include "system/error.h"

#include <QDir>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace store {

QString CsvField(const QString& text)
{
    const bool quoted = text.contains(u';') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!quoted)
        return text;
    QString field = text;
    field.replace(u"\""_s, u"\"\""_s);
    return u'"' + field + u'"';
}

QByteArray CsvBytes(const std::vector<QStringList>& rows)
{
    QString text;
    for (const QStringList& row : rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString& cell : row)
            fields.append(CsvField(cell));
        text += fields.join(u';');
        text += u"\r\n"_s;
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

void WriteCsvFile(const QString& path, const std::vector<QStringList>& rows)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw rulmo::FileError(
            QStringLiteral("Не удалось записать файл \"%1\": %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = CsvBytes(rows);
    QString reason;
    // A short write skips the commit, which leaves `reason` empty; the message then takes the text
    // from the file object's own error.
    if (file.write(bytes) != bytes.size() || !rulmo::sys::commitDurably(file, &reason))
        throw rulmo::FileError(
            QStringLiteral("Не удалось записать файл \"%1\": %2")
                .arg(QDir::toNativeSeparators(path), reason.isEmpty() ? file.errorString() : reason));
}

} // namespace store
