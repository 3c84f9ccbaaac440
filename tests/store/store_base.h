#pragma once
// A new database of the program's ten tables in a temporary base folder, made as the program is
// shipped with it; messages recorded instead of shown; readers of the files that bypass the data source.

#include "dbase/dbf_table.h"
#include "store/user_messages.h"
#include "tools/mkbase/empty_base.h"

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

inline const QStringList& keyTableNames()
{
    static const QStringList names {"fuel", "metric", "pay", "place", "ptype", "run", "trans", "work", "wtype"};
    return names;
}

// The ten tables of a new database as the program is shipped with it: reserved rows, five
// units, counters at 0 (metric at 5), comments in memo files.
class BaseFolder
{
public:
    BaseFolder()
    {
        EXPECT_TRUE(m_dir.isValid());
        rulmo::base::makeEmptyBase(m_dir.path());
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
