/*
 * Appends and reads rows of table files, opening the table by its path for each call, so that
 * calls share no state but the file. A new row starts as one null value per field, is filled by
 * position or by name, and is appended only once the input has been checked. The readers of live
 * rows walk record numbers from 0 and pass over those marked deleted. A Python process can read
 * the same file as a second opinion.
 */
#include "tests/support/table_files.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace testsupport {

int dateKey(const QDate& date)
{
    // 31 December 2024 gives 2024 * 10000 + 12 * 100 + 31 = 20241231; an invalid date gives 0,
    // since its parts are all 0.
    return date.year() * 10000 + date.month() * 100 + date.day();
}

std::uint32_t appendRow(const QString& path, const QVariantList& firstValues, bool deleted)
{
    auto file = dbase::Table::open(path, dbase::OpenMode::Shared);
    std::vector<QVariant> values(file->fields().size());
    // Checked before the copy below, which would otherwise write past the end of the vector.
    if (static_cast<std::size_t>(firstValues.size()) > values.size()) {
        ADD_FAILURE() << firstValues.size() << " values for " << values.size() << " fields of " << path.toStdString();
        return 0;
    }
    for (qsizetype i = 0; i < firstValues.size(); ++i)
        values[static_cast<std::size_t>(i)] = firstValues[i];
    const std::uint32_t record = file->appendRecord(values);
    if (deleted)
        file->setDeleted(record, true);
    return record;
}

void appendNamedRow(const QString& path, const std::map<QString, QVariant>& values)
{
    auto file = dbase::Table::open(path, dbase::OpenMode::Shared);
    std::vector<QVariant> record(file->fields().size());
    for (const auto& [name, value] : values) {
        const int index = file->fieldIndex(name);
        // The return comes before the append, so names already filled in leave nothing in the
        // file.
        if (index < 0) {
            ADD_FAILURE() << "no field " << name.toStdString() << " in " << path.toStdString();
            return;
        }
        record[static_cast<std::size_t>(index)] = value;
    }
    file->appendRecord(record);
}

std::vector<std::vector<QVariant>> liveRows(const QString& path)
{
    auto file = dbase::Table::open(path, dbase::OpenMode::Shared);
    std::vector<std::vector<QVariant>> rows;
    for (std::uint32_t r = 0; r < file->recordCount(); ++r) {
        if (!file->isDeleted(r))
            rows.push_back(file->record(r));
    }
    return rows;
}

QVariantList liveColumn(const QString& path, const QString& field)
{
    auto file = dbase::Table::open(path, dbase::OpenMode::Shared);
    const int index = file->fieldIndex(field);
    EXPECT_GE(index, 0) << field.toStdString();
    QVariantList values;
    // EXPECT_GE does not stop the function, so a missing field is turned away here, before its
    // index reaches value().
    if (index < 0)
        return values;
    for (std::uint32_t r = 0; r < file->recordCount(); ++r) {
        if (!file->isDeleted(r))
            values << file->value(r, index);
    }
    return values;
}

std::uint32_t recordCount(const QString& path)
{
    return dbase::Table::open(path, dbase::OpenMode::Shared)->recordCount();
}

QStringList readWithDbfread(const QString& path, const QStringList& fields)
{
    const QString script = QStringLiteral("import sys\n"
                                          "from dbfread import DBF\n"
                                          "for r in DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict'):\n"
                                          "    names = sys.argv[2:] or list(r.keys())\n"
                                          "    print('|'.join(str(r[f]) for f in names))\n");
    // Debian's interpreter, which has python3-dbfread, before any other on the path.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    QProcess process;
    // Under -c, sys.argv[0] is "-c" itself, so the table's path is sys.argv[1] and the field names
    // start at sys.argv[2].
    process.start(python, QStringList {QStringLiteral("-c"), script, path} + fields);
    // Waits thirty seconds at most; a program that could not be started gives false here too.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Output "a|b\n" splits into "a|b" and "", and no output at all into a single "": dropping the
    // last empty line leaves one row or none.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TableFolder::TableFolder()
{
    EXPECT_TRUE(m_dir.isValid());
}

void TableFolder::create(const QString& table, const std::vector<dbase::FieldDefinition>& fields) const
{
    dbase::Table::create(path(table), fields);
}

} // namespace testsupport
