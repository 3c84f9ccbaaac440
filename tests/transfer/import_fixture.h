#pragma once
// A new base of the program's tables in a temporary folder, open through the data source, with
// the key table beside it; files of CSV text; every table file's bytes for comparisons.

#include "dbase/dbf_base.h"
#include "db/connection/connection.h"
#include "store/key_table.h"
#include "tests/store/store_base.h"
#include "tests/support/test_files.h"
#include "transfer/csv_reader.h"
#include "transfer/import_plan.h"
#include "transfer/import_writer.h"

#include <QDir>

#include <map>

namespace importtest {

using namespace Qt::StringLiterals;

class ImportBase : public ::testing::Test
{
protected:
    storetest::BaseFolder base;
    db::Connection connection;
    store::KeyTable keyTable;

    void SetUp() override
    {
        ASSERT_TRUE(base.isValid());
        connection.openFolder(base.folder());
        keyTable.setFolder(base.folder());
    }

    // Sets a table's counter in the key table, as the program would have left it.
    void setCounter(const QString& table, qlonglong value) const
    {
        auto file = dbase::Table::open(base.path(u"keytable"_s), dbase::OpenMode::Exclusive);
        for (std::uint32_t r = 0; r < file->recordCount(); ++r) {
            std::vector<QVariant> values = file->record(r);
            if (values[0].toString() == table) {
                values[1] = value;
                file->writeRecord(r, values);
                return;
            }
        }
        ADD_FAILURE() << "no counter for " << table.toStdString();
    }

    transfer::ImportPlan plan(transfer::ImportKind kind, const QString& csv, bool createMissing = false,
        const transfer::ColumnMapping& mapping = {})
    {
        const transfer::CsvTable table = transfer::parseCsv(csv.toUtf8());
        transfer::ImportSettings settings;
        settings.kind = kind;
        settings.mapping = mapping.isEmpty() ? transfer::defaultMapping(kind, table.header) : mapping;
        settings.createMissing = createMissing;
        settings.decimalSeparator = u',';
        return transfer::planImport(table, settings, transfer::readSnapshot(connection, kind));
    }

    transfer::ImportResult write(const transfer::ImportPlan& plan)
    {
        return transfer::writeImport(plan, connection, keyTable);
    }

    // Every file of the base folder but the key table and the base's lock file, by name.
    std::map<QString, QByteArray> tableFiles() const
    {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(base.folder()).entryList(QDir::Files))
            if (!name.startsWith(u"keytable"_s, Qt::CaseInsensitive) && name != QLatin1String(dbase::kLockFileName))
                files[name] = testsupport::readFile(QDir(base.folder()).filePath(name));
        return files;
    }
};

} // namespace importtest
