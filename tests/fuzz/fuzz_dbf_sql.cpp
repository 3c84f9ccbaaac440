// A folder holding one fuzzed table (and its memo file), read through the data source: counts
// and aggregates, ORDER BY, =, ranges and IN on its fields, every value of every row taken.
// A statement refused with the program's own error is fine; anything else is a finding.

#include "db/connection/connection.h"
#include "db/vtab/value_text.h"
#include "dbase/dbf_table.h"
#include "system/error.h"
#include "tests/fuzz/fuzz_support.h"

#include <QStringList>

namespace {

QString quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The statements over the table's fields as the file declares them: the first whole-number
// field is the key of the plans (= , ranges, IN, ORDER BY), the first field of all the other.
QStringList statements(const QString& folder)
{
    QStringList out {QStringLiteral("select count(*) from t"), QStringLiteral("select * from t")};
    QString key;
    QString other;
    QString keyValue = QStringLiteral("1");
    int keyField = -1;
    try {
        const auto table = dbase::Table::open(folder + QStringLiteral("/t.dbf"), dbase::OpenMode::Shared);
        const std::vector<dbase::Field>& fields = table->fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (key.isEmpty() && db::isIntegerField(fields[i])) {
                key = quoted(fields[i].name);
                keyField = int(i);
            } else if (other.isEmpty()) {
                other = quoted(fields[i].name);
            }
        }
        // A value the table holds, so that = and IN find rows.
        if (keyField >= 0 && table->recordCount() > 0) {
            const QVariant middle = table->value(table->recordCount() / 2, keyField);
            if (!middle.isNull())
                keyValue = QString::number(middle.toLongLong());
        }
    } catch (const rulmo::Error&) {
    }
    if (other.isEmpty())
        other = key;
    if (!key.isEmpty()) {
        out << QStringLiteral("select count(*), min(%1), max(%1), sum(%1), avg(%1) from t").arg(key)
            << QStringLiteral("select * from t order by %1").arg(key)
            << QStringLiteral("select * from t order by %1 desc, %2").arg(key, other)
            << QStringLiteral("select * from t where %1 = %2").arg(key, keyValue)
            << QStringLiteral("select * from t where %1 >= %2 - 3 and %1 < %2 + 1000 order by %1").arg(key, keyValue)
            << QStringLiteral("select * from t where %1 in (0, 1, 2, %2) order by %1 desc").arg(key, keyValue)
            << QStringLiteral("select top 3 * from t where %1 <= %2 order by %1 desc").arg(key, keyValue);
    }
    if (!other.isEmpty())
        out << QStringLiteral("select %1, count(*) from t group by %1 order by %1").arg(other)
            << QStringLiteral("select * from t where %1 is not null order by %1").arg(other);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::TableFiles files = fuzzing::splitTableFiles(data, size);
    const QString folder = fuzzing::freshFolder(QStringLiteral("source"));
    fuzzing::writeFile(folder + QStringLiteral("/t.dbf"), files.table);
    if (!files.memo.isEmpty())
        fuzzing::writeFile(folder + QStringLiteral("/t.dbt"), files.memo);
    const QStringList texts = statements(folder);
    db::Connection connection;
    try {
        connection.openFolder(folder);
    } catch (const rulmo::Error&) {
        return 0;
    }
    for (const QString& sql : texts) {
        try {
            db::ResultSet rows = connection.query(sql);
            while (rows.next()) {
                for (int column = 0; column < rows.columnCount(); ++column) {
                    (void)rows.value(column);
                    (void)rows.raw(column);
                }
            }
        } catch (const rulmo::Error&) {
        }
    }
    return 0;
}
