// The demonstration database of mkdemo: the same rows for the same end date, consistent
// identifiers and odometer readings, and a window that starts on it.

#include "window_fixture.h"

#include "dbase/dbf_table.h"
#include "tools/mkdemo/demo_base.h"

#include <QLineEdit>
#include <QMap>

namespace apptest {
namespace {

// Reads the records not marked as deleted, in file order. The order matters: the comparison of two
// bases and the odometer check both depend on it. recordCount() includes deleted records, hence
// the test inside the loop.
QList<std::vector<QVariant>> rows(const QString& folder, const QString& table)
{
    auto file = dbase::Table::open(folder + QLatin1Char('/') + table + QStringLiteral(".dbf"), dbase::OpenMode::Shared);
    QList<std::vector<QVariant>> result;
    for (std::uint32_t record = 0; record < file->recordCount(); ++record) {
        if (!file->isDeleted(record)) {
            result.append(file->record(record));
        }
    }
    return result;
}

// Records come as plain vectors of values, so a test looks up a field's position by name once and
// then indexes each row with it.
int column(const QString& folder, const QString& table, const char* field)
{
    auto file = dbase::Table::open(folder + QLatin1Char('/') + table + QStringLiteral(".dbf"), dbase::OpenMode::Shared);
    return file->fieldIndex(QString::fromLatin1(field));
}

const QStringList kTables {QStringLiteral("pay"), QStringLiteral("fuel"), QStringLiteral("run"),
    QStringLiteral("place"), QStringLiteral("ptype"), QStringLiteral("work"), QStringLiteral("wtype"),
    QStringLiteral("trans"), QStringLiteral("metric"), QStringLiteral("keytable")};

// Builds two bases for one end date and compares them table by table through their rows, not their
// file bytes. The summary is checked against the rows actually stored.
TEST_F(WindowTest, TheDemoBaseIsTheSameForTheSameEndDate)
{
    const QDate end(2024, 6, 30);
    const QString first = dir.filePath(QStringLiteral("demo1"));
    const QString second = dir.filePath(QStringLiteral("demo2"));
    const rulmo::demo::DemoSummary summary = rulmo::demo::makeDemoBase(first, end);
    rulmo::demo::makeDemoBase(second, end);
    for (const QString& table : kTables) {
        EXPECT_EQ(rows(first, table), rows(second, table)) << table.toStdString();
    }
    // Three full years with both ends included: three years back from 30 June 2024 is 30 June
    // 2021, and the period starts on the day after.
    EXPECT_EQ(summary.firstDay, QDate(2021, 7, 1));
    EXPECT_EQ(summary.lastDay, end);
    EXPECT_EQ(rows(first, QStringLiteral("fuel")).size(), summary.fillUps);
    EXPECT_EQ(rows(first, QStringLiteral("run")).size(), summary.readings);
    EXPECT_EQ(rows(first, QStringLiteral("pay")).size(), summary.purchases);
    EXPECT_THROW(rulmo::demo::makeDemoBase(first, end), rulmo::FileError) << "never written over a base";
}

// Checks the links between the tables that the program relies on: day keys matching dates,
// readings that do not fall, payments for both jobs and a key table in step with the identifiers.
TEST_F(WindowTest, TheDemoBaseHoldsTwoCarsTwoJobsAndThreeYearsOfConsistentRecords)
{
    const QDate end(2025, 3, 15);
    const QString base = dir.filePath(QStringLiteral("demo"));
    const rulmo::demo::DemoSummary summary = rulmo::demo::makeDemoBase(base, end);

    EXPECT_EQ(rows(base, QStringLiteral("trans")).size(), 3); // the reserved row and two cars
    EXPECT_EQ(rows(base, QStringLiteral("work")).size(), 3); // the reserved row and two jobs
    EXPECT_GE(summary.fillUps, 100);
    EXPECT_GE(summary.purchases, 30);

    // Fill-ups over the whole three years, for both cars, each within its day range.
    const int fuelDate = column(base, QStringLiteral("fuel"), "date2");
    const int fuelCar = column(base, QStringLiteral("fuel"), "trid");
    const int fuelKey = column(base, QStringLiteral("fuel"), "date1");
    // Each bound starts at the opposite end of the period, so any row inside it can move them.
    // Were there no fill-ups, earliest would stay at the end date and the 31-day check below would
    // fail.
    QDate earliest = end;
    QDate latest = summary.firstDay;
    QMap<int, int> perCar;
    for (const auto& row : rows(base, QStringLiteral("fuel"))) {
        const QDate day = row[std::size_t(fuelDate)].toDate();
        earliest = qMin(earliest, day);
        latest = qMax(latest, day);
        ++perCar[row[std::size_t(fuelCar)].toInt()];
        // The number must be the date written as digits: 15 March 2025 gives 20250000 + 300 + 15 =
        // 20250315.
        EXPECT_EQ(row[std::size_t(fuelKey)].toInt(), day.year() * 10000 + day.month() * 100 + day.day());
    }
    EXPECT_LE(summary.firstDay.daysTo(earliest), 31);
    EXPECT_LE(latest.daysTo(end), 31);
    // keys() is in ascending order, so this equality means that both cars have fill-ups and that
    // no row belongs to another identifier.
    EXPECT_EQ(perCar.keys(), (QList<int> {1, 2}));

    // A car's odometer never goes back.
    const int runCar = column(base, QStringLiteral("run"), "trid");
    const int runValue = column(base, QStringLiteral("run"), "value");
    QMap<int, double> lastReading;
    for (const auto& row : rows(base, QStringLiteral("run"))) {
        const int car = row[std::size_t(runCar)].toInt();
        const double value = row[std::size_t(runValue)].toDouble();
        // Compared per car in file order, with 0 before a car's first reading. Equal readings
        // pass; 90 after 100 for the same car fails, whatever the other car's rows between them
        // say.
        EXPECT_GE(value, lastReading.value(car, 0));
        lastReading[car] = value;
    }

    // Both jobs were paid for, and the key table stands on the highest identifier of each table.
    const int payJob = column(base, QStringLiteral("pay"), "wid");
    QMap<int, int> paymentsPerJob;
    for (const auto& row : rows(base, QStringLiteral("pay"))) {
        ++paymentsPerJob[row[std::size_t(payJob)].toInt()];
    }
    EXPECT_GT(paymentsPerJob.value(1), 0);
    EXPECT_GT(paymentsPerJob.value(2), 0);
    const int keyName = column(base, QStringLiteral("keytable"), "table");
    const int keyId = column(base, QStringLiteral("keytable"), "id");
    for (const auto& key : rows(base, QStringLiteral("keytable"))) {
        // DBF character fields have a fixed width and are padded with spaces, which must not get
        // into the file name built from this value.
        const QString table = key[std::size_t(keyName)].toString().trimmed();
        const int idColumn = column(base, table, "id");
        // Only records not marked as deleted count towards the maximum; a table without any is
        // expected to have 0 in the key table.
        int highest = 0;
        for (const auto& row : rows(base, table)) {
            highest = qMax(highest, row[std::size_t(idColumn)].toInt());
        }
        EXPECT_EQ(key[std::size_t(keyId)].toInt(), highest) << table.toStdString();
    }
}

TEST_F(WindowTest, TheWindowStartsOnTheDemoBase)
{
    // The fixture's own base has to go first, because makeDemoBase throws when a base is already
    // there.
    ASSERT_TRUE(QDir(baseFolder()).removeRecursively());
    rulmo::demo::makeDemoBase(baseFolder(), QDate::currentDate());
    // Selects the first job and the second car. Their names in the two edit fields below show that
    // the settings were matched with rows of the demo tables.
    writeIni("[Filter]\nWorkID=1\nTransID=2\n");
    ASSERT_TRUE(start())
        << recorded.texts(app::MessageRequest::Kind::StartUpError).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(named<QLineEdit>(u"edtWork"_s)->text(), QStringLiteral("Замена масла"));
    EXPECT_EQ(named<QLineEdit>(u"edtTrans"_s)->text(), QStringLiteral("Шкода Октавия"));
}

} // namespace
} // namespace apptest
