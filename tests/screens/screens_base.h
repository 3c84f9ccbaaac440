#pragma once
// A program's base of ten tables in a temporary folder, made with the dBase library, the data
// module connected to it with its record rules, and readers of the files that bypass the data
// source (the dBase library and python3-dbfread, from the test support).

#include "dbase/dbf_table.h"
#include "store/data_module.h"
#include "store/user_messages.h"
#include "tests/support/table_files.h"

#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace screenstest {

using dbase::FieldDefinition;

inline const std::map<QString, std::vector<FieldDefinition>>& tableFields()
{
    static const std::map<QString, std::vector<FieldDefinition>> fields {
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
class BaseFolder : public testsupport::TableFolder
{
public:
    explicit BaseFolder(const std::map<QString, std::vector<FieldDefinition>>& fields = tableFields())
    {
        for (const auto& [table, definitions] : fields)
            create(table, definitions);
        for (const char* table : {"trans", "place", "ptype", "work", "wtype"})
            append(QString::fromLatin1(table), {0, QStringLiteral("-")});
        append(QStringLiteral("metric"), {1, QStringLiteral("шт")});
        append(QStringLiteral("metric"), {2, QStringLiteral("л")});
        for (const char* name : {"fuel", "metric", "pay", "place", "ptype", "run", "trans", "work", "wtype"})
            append(QStringLiteral("keytable"), {QString::fromLatin1(name), 100});
    }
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

using testsupport::readWithDbfread;

} // namespace screenstest
