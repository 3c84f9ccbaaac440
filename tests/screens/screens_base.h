#pragma once
// A program's base of ten tables in a temporary folder, made with the dBase library, the data
// module connected to it with its record rules, and readers of the files that bypass the data
// source (the dBase library and python3-dbfread).

#include "dbase/dbf_table.h"
#include "store/data_module.h"
#include "store/user_messages.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace screenstest {

using dbase::FieldSpec;

inline const std::map<QString, std::vector<FieldSpec>>& tableFields()
{
    static const std::map<QString, std::vector<FieldSpec>> fields {
        {QStringLiteral("pay"),
            {{"id", 'N', 10, 0}, {"date2", 'D', 8, 0}, {"date1", 'N', 8, 0}, {"name", 'C', 100, 0},
                {"count1", 'N', 12, 3}, {"mid", 'N', 10, 0}, {"value1", 'N', 12, 2}, {"pid", 'N', 10, 0},
                {"wid", 'N', 10, 0}, {"trid", 'N', 10, 0}, {"isone", 'L', 1, 0}, {"comment", 'C', 254, 0}}},
        {QStringLiteral("fuel"),
            {{"id", 'N', 10, 0}, {"trid", 'N', 10, 0}, {"pid", 'N', 10, 0}, {"date2", 'D', 8, 0}, {"date1", 'N', 8, 0},
                {"volume", 'N', 10, 2}, {"sum1", 'N', 12, 2}, {"rate", 'N', 4, 0}}},
        {QStringLiteral("run"),
            {{"id", 'N', 10, 0}, {"trid", 'N', 10, 0}, {"date2", 'D', 8, 0}, {"date1", 'N', 8, 0},
                {"value", 'N', 12, 1}}},
        {QStringLiteral("place"),
            {{"id", 'N', 10, 0}, {"name", 'C', 60, 0}, {"comment", 'C', 254, 0}, {"ptid", 'N', 10, 0}}},
        {QStringLiteral("ptype"), {{"id", 'N', 10, 0}, {"name", 'C', 60, 0}}},
        {QStringLiteral("work"),
            {{"id", 'N', 10, 0}, {"name", 'C', 60, 0}, {"run", 'N', 10, 0}, {"period", 'N', 5, 1},
                {"comment", 'C', 254, 0}, {"wtid", 'N', 10, 0}, {"trid", 'N', 10, 0}}},
        {QStringLiteral("wtype"),
            {{"id", 'N', 10, 0}, {"name", 'C', 60, 0}, {"comment", 'C', 254, 0}, {"run", 'N', 10, 0}}},
        {QStringLiteral("trans"), {{"id", 'N', 10, 0}, {"name", 'C', 60, 0}}},
        {QStringLiteral("metric"), {{"id", 'N', 10, 0}, {"name", 'C', 20, 0}}},
        {QStringLiteral("keytable"), {{"table", 'C', 20, 0}, {"ID", 'N', 10, 0}}},
    };
    return fields;
}

// The ten tables: reserved rows named "-", two units, the nine counters at 100.
class BaseFolder
{
public:
    explicit BaseFolder(const std::map<QString, std::vector<FieldSpec>>& fields = tableFields())
    {
        EXPECT_TRUE(m_dir.isValid());
        for (const auto& [table, specs] : fields)
            dbase::Table::create(path(table), specs);
        for (const char* table : {"trans", "place", "ptype", "work", "wtype"})
            append(QString::fromLatin1(table), {0, QStringLiteral("-")});
        append(QStringLiteral("metric"), {1, QStringLiteral("шт")});
        append(QStringLiteral("metric"), {2, QStringLiteral("л")});
        for (const char* name : {"fuel", "metric", "pay", "place", "ptype", "run", "trans", "work", "wtype"})
            append(QStringLiteral("keytable"), {QString::fromLatin1(name), 100});
    }

    QString folder() const { return m_dir.path(); }
    QString path(const QString& table) const { return m_dir.filePath(table + QStringLiteral(".dbf")); }

    // Appends a row giving the first fields in file order; the others stay empty.
    void append(const QString& table, const QVariantList& firstValues) const
    {
        auto file = dbase::Table::open(path(table), dbase::OpenMode::Shared);
        std::vector<QVariant> values(file->fields().size());
        for (int i = 0; i < firstValues.size(); ++i)
            values[static_cast<std::size_t>(i)] = firstValues[i];
        file->appendRecord(values);
    }

    // Appends a row by field names.
    void appendNamed(const QString& table, const std::map<QString, QVariant>& named) const
    {
        auto file = dbase::Table::open(path(table), dbase::OpenMode::Shared);
        std::vector<QVariant> values(file->fields().size());
        for (const auto& [name, value] : named) {
            const int index = file->fieldIndex(name);
            EXPECT_GE(index, 0) << name.toStdString();
            values[static_cast<std::size_t>(index)] = value;
        }
        file->appendRecord(values);
    }

    // One field of every live row, in record order.
    QVariantList column(const QString& table, const QString& field) const
    {
        auto file = dbase::Table::open(path(table), dbase::OpenMode::Shared);
        const int index = file->fieldIndex(field);
        EXPECT_GE(index, 0) << field.toStdString();
        QVariantList values;
        for (std::uint32_t r = 0; r < file->recordCount(); ++r) {
            if (!file->isDeleted(r))
                values << file->value(r, index);
        }
        return values;
    }

private:
    QTemporaryDir m_dir;
};

// Records what the record rules would show; answers every question with Yes.
class RecordingMessages : public store::UserMessages
{
public:
    QStringList shown;
    void showMessage(const QString&, const QString& text) override { shown << text; }
    bool askYesNo(const QString&) override { return true; }
    void log(const QString&) override { }
};

// The data module on a base folder with the record rules attached.
struct Program
{
    explicit Program(const BaseFolder& base)
    {
        data.connectFolder(base.folder());
        data.dbfKeyTable.setFolder(base.folder());
        data.attachRecordRules(messages);
    }
    RecordingMessages messages;
    store::DataModule data;
};

// python3-dbfread over a file: one line per live record, the named fields (every field when none
// is named) joined by "|".
inline QStringList readWithDbfread(const QString& path, const QStringList& fields)
{
    const QString script = QStringLiteral("import sys\n"
                                          "from dbfread import DBF\n"
                                          "for r in DBF(sys.argv[1], encoding='cp1251'):\n"
                                          "    names = sys.argv[2:] or list(r.keys())\n"
                                          "    print('|'.join(str(r[f]) for f in names))\n");
    // Debian's interpreter, which has python3-dbfread, before any other on the path.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    QProcess process;
    process.start(python, QStringList {QStringLiteral("-c"), script, path} + fields);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace screenstest
