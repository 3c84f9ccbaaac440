#pragma once
// A small database of the program's ten tables in a temporary base folder, made with the dBase
// library; messages recorded instead of shown; readers of the files that bypass the data source.

#include "dbase/dbf_table.h"
#include "store/user_messages.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <ostream>
#include <vector>

// Readable Qt values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QVariant& value, std::ostream* out)
{
    if (value.isNull())
        *out << "null";
    else
        *out << value.metaType().name() << '(' << value.toString().toStdString() << ')';
}

namespace storetest {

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
        {QStringLiteral("wtype"), {{"id", 'N', 10, 0}, {"name", 'C', 60, 0}, {"comment", 'C', 254, 0}}},
        {QStringLiteral("trans"), {{"id", 'N', 10, 0}, {"name", 'C', 60, 0}}},
        {QStringLiteral("metric"), {{"id", 'N', 10, 0}, {"name", 'C', 20, 0}}},
        {QStringLiteral("keytable"), {{"table", 'C', 20, 0}, {"ID", 'N', 10, 0}}},
    };
    return fields;
}

inline const QStringList& keyTableNames()
{
    static const QStringList names {"fuel", "metric", "pay", "place", "ptype", "run", "trans", "work", "wtype"};
    return names;
}

// The ten tables of an empty database: reserved rows, two units, nine counters at 1.
class BaseFolder
{
public:
    BaseFolder()
    {
        EXPECT_TRUE(m_dir.isValid());
        for (const auto& [table, fields] : tableFields())
            dbase::Table::create(path(table), fields);
        for (const char* table : {"trans", "place", "ptype", "work", "wtype"})
            append(QString::fromLatin1(table), {0, QStringLiteral("-")});
        append(QStringLiteral("metric"), {1, QStringLiteral("шт")});
        append(QStringLiteral("metric"), {2, QStringLiteral("л")});
        for (const QString& name : keyTableNames())
            append(QStringLiteral("keytable"), {name, 1});
    }

    QString folder() const { return m_dir.path(); }
    QString path(const QString& table) const { return m_dir.filePath(table + QStringLiteral(".dbf")); }

    // Appends a row giving the first fields in file order; the others stay empty.
    void append(const QString& table, const QVariantList& firstValues, bool deleted = false) const
    {
        auto file = dbase::Table::open(path(table), dbase::OpenMode::Shared);
        std::vector<QVariant> values(file->fields().size());
        for (int i = 0; i < firstValues.size(); ++i)
            values[static_cast<std::size_t>(i)] = firstValues[i];
        const std::uint32_t record = file->appendRecord(values);
        if (deleted)
            file->setDeleted(record, true);
    }

    // The live rows of a table as the file holds them, in record order.
    std::vector<std::vector<QVariant>> liveRows(const QString& table) const
    {
        auto file = dbase::Table::open(path(table), dbase::OpenMode::Shared);
        std::vector<std::vector<QVariant>> rows;
        for (std::uint32_t r = 0; r < file->recordCount(); ++r) {
            if (!file->isDeleted(r))
                rows.push_back(file->record(r));
        }
        return rows;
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

    qlonglong counter(const QString& table) const
    {
        auto file = dbase::Table::open(path(QStringLiteral("keytable")), dbase::OpenMode::Shared);
        for (std::uint32_t r = 0; r < file->recordCount(); ++r) {
            if (!file->isDeleted(r) && file->value(r, 0).toString() == table)
                return file->value(r, 1).toLongLong();
        }
        ADD_FAILURE() << "no counter for " << table.toStdString();
        return -1;
    }

    std::uint32_t recordCount(const QString& table) const
    {
        return dbase::Table::open(path(table), dbase::OpenMode::Shared)->recordCount();
    }

private:
    QTemporaryDir m_dir;
};

// Records what the rules would show; answers questions from a queue (Yes when it runs dry).
class RecordingMessages : public store::UserMessages
{
public:
    struct Shown
    {
        QString caption;
        QString text;
    };
    std::vector<Shown> shown;
    QStringList questions;
    QStringList logLines;
    std::deque<bool> answers;

    void showMessage(const QString& caption, const QString& text) override { shown.push_back({caption, text}); }
    bool askYesNo(const QString& question) override
    {
        questions << question;
        if (answers.empty())
            return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void log(const QString& line) override { logLines << line; }
};

// Runs python3-dbfread on a file: one line per record it reads (deleted records skipped), the
// values of the named fields joined by "|".
inline QStringList readWithDbfread(const QString& path, const QStringList& fields)
{
    const QString script = QStringLiteral("import sys\n"
                                          "from dbfread import DBF\n"
                                          "t = DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')\n"
                                          "for r in t:\n"
                                          "    print('|'.join(str(r[f]) for f in sys.argv[2:]))\n");
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    QProcess process;
    process.start(python, QStringList {QStringLiteral("-c"), script, path} + fields);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline void useRussianSettings()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

} // namespace storetest
