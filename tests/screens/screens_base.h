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

using namespace Qt::StringLiterals;

using dbase::FieldDefinition;

inline const std::map<QString, std::vector<FieldDefinition>>& tableFields()
{
    static const std::map<QString, std::vector<FieldDefinition>> fields {
        {QStringLiteral("pay"),
            {{u"id"_s, 'N', 10, 0}, {u"date2"_s, 'D', 8, 0}, {u"date1"_s, 'N', 8, 0}, {u"name"_s, 'C', 100, 0},
                {u"count1"_s, 'N', 12, 3}, {u"mid"_s, 'N', 10, 0}, {u"value1"_s, 'N', 12, 2}, {u"pid"_s, 'N', 10, 0},
                {u"wid"_s, 'N', 10, 0}, {u"trid"_s, 'N', 10, 0}, {u"isone"_s, 'L', 1, 0}, {u"comment"_s, 'C', 254, 0}}},
        {QStringLiteral("fuel"),
            {{u"id"_s, 'N', 10, 0}, {u"trid"_s, 'N', 10, 0}, {u"pid"_s, 'N', 10, 0}, {u"date2"_s, 'D', 8, 0},
                {u"date1"_s, 'N', 8, 0}, {u"volume"_s, 'N', 10, 2}, {u"sum1"_s, 'N', 12, 2}, {u"rate"_s, 'N', 4, 0}}},
        {QStringLiteral("run"),
            {{u"id"_s, 'N', 10, 0}, {u"trid"_s, 'N', 10, 0}, {u"date2"_s, 'D', 8, 0}, {u"date1"_s, 'N', 8, 0},
                {u"value"_s, 'N', 12, 1}}},
        {QStringLiteral("place"),
            {{u"id"_s, 'N', 10, 0}, {u"name"_s, 'C', 60, 0}, {u"comment"_s, 'C', 254, 0}, {u"ptid"_s, 'N', 10, 0}}},
        {QStringLiteral("ptype"), {{u"id"_s, 'N', 10, 0}, {u"name"_s, 'C', 60, 0}}},
        {QStringLiteral("work"),
            {{u"id"_s, 'N', 10, 0}, {u"name"_s, 'C', 60, 0}, {u"run"_s, 'N', 10, 0}, {u"period"_s, 'N', 5, 1},
                {u"comment"_s, 'C', 254, 0}, {u"wtid"_s, 'N', 10, 0}, {u"trid"_s, 'N', 10, 0}}},
        {QStringLiteral("wtype"),
            {{u"id"_s, 'N', 10, 0}, {u"name"_s, 'C', 60, 0}, {u"comment"_s, 'C', 254, 0}, {u"run"_s, 'N', 10, 0}}},
        {QStringLiteral("trans"), {{u"id"_s, 'N', 10, 0}, {u"name"_s, 'C', 60, 0}}},
        {QStringLiteral("metric"), {{u"id"_s, 'N', 10, 0}, {u"name"_s, 'C', 20, 0}}},
        {QStringLiteral("keytable"), {{u"table"_s, 'C', 20, 0}, {u"ID"_s, 'N', 10, 0}}},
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
