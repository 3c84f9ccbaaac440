// The import of other trackers' exports into a base: each fixture into an empty base against
// figures worked out by hand (rows, litres, money, the highest reading in km, purchases, jobs,
// places), a second import that writes nothing, and refusals and failures that change no file.

#include "app_fixtures.h"
#include "import_fixture.h"

#include "transfer/app_import_plan.h"
#include "transfer/app_import_writer.h"
#include "transfer/app_reader.h"
#include "transfer/zip_archive.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

using namespace Qt::StringLiterals;
using apptest::fixture;

double sum(const QVariantList& values)
{
    double total = 0;
    for (const QVariant& value : values)
        total += value.toDouble();
    return std::round(total * 100) / 100;
}

double highest(const QVariantList& values)
{
    double top = 0;
    for (const QVariant& value : values)
        top = std::max(top, value.toDouble());
    return top;
}

// A fresh base of its own for each case.
struct Base
{
    storetest::BaseFolder folder;
    db::Connection connection;
    store::KeyTable keyTable;

    Base()
    {
        connection.openFolder(folder.folder());
        keyTable.setFolder(folder.folder());
    }

    transfer::AppImportPlan plan(const QStringList& files, const QString& vehicle = {})
    {
        std::vector<transfer::AppExport> exports;
        for (const QString& file : files)
            for (transfer::AppExport& out : transfer::readAppFile(file))
                exports.push_back(std::move(out));
        transfer::AppImportOptions options;
        options.vehicle = vehicle;
        return transfer::planAppImport(exports, options, transfer::readAppSnapshot(connection));
    }

    transfer::AppImportResult write(const transfer::AppImportPlan& plan)
    {
        return transfer::writeAppImport(plan, connection, keyTable);
    }

    // Rows beyond the reserved one (id 0) that a new base has.
    qsizetype added(const QString& table) const { return folder.column(table, u"ID"_s).size() - 1; }

    // Every file of the base, the key table too (its counters roll back with the import), but the
    // base's lock file, which holds no data.
    std::map<QString, QByteArray> tableFiles() const
    {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(folder.folder()).entryList(QDir::Files))
            if (name != QLatin1String(dbase::kLockFileName))
                files[name] = testsupport::readFile(QDir(folder.folder()).filePath(name));
        return files;
    }
};

QString fuelioZip(const QTemporaryDir& folder)
{
    const QString path = QDir(folder.path()).filePath(u"fuelio-backup.zip"_s);
    transfer::ZipWriter writer(path);
    writer.addFile(u"vehicle-1-sync.csv"_s, fixture("fuelio_backup.csv"));
    writer.finish();
    return path;
}

TEST(AppImport, EachFixtureIntoAnEmptyBaseThenAgain)
{
    QTemporaryDir scratch;
    const struct
    {
        QStringList files;
        const char* vehicle;
        int fuel;
        double litres;
        double money;
        int readings;
        double highestKm;
        int pay;
        double payMoney;
        int vehicles, places, jobs, jobKinds;
    } cases[] = {
        // Rows rounded as the columns hold them: litres and money to 0.01, km to 0.1.
        {{fixture("fuelio_backup.csv")}, "", 3, 105.5, 5737.0, 3, 15500, 2, 3650.5, 1, 3, 1, 2},
        {{fuelioZip(scratch)}, "", 3, 105.5, 5737.0, 3, 15500, 2, 3650.5, 1, 3, 1, 2},
        // 36.37 + 34.10 l; 16254.3744 km.
        {{fixture("fuelio_uk_miles.csv")}, "", 2, 70.47, 100.0, 2, 16254.4, 0, 0, 1, 1, 0, 0},
        // Two files of one car in one transaction: 37.85 + 39.75 l, 34.99 + 34.64.
        {{fixture("fuelly_fuelups.csv"), fixture("fuelly_services.csv")}, "", 2, 77.6, 69.63, 4, 20358.2, 2, 104.95, 1,
            2, 0, 2},
        {{fixture("drivvo.csv")}, "Gol", 2, 70.0, 391.3, 4, 45210, 4, 315.0, 1, 4, 0, 2},
        {{fixture("spritmonitor_de.csv")}, "Golf", 3, 116.7, 206.0, 3, 52300, 0, 0, 1, 2, 0, 0},
        {{fixture("lubelogger_fuel.csv"), fixture("lubelogger_service.csv"), fixture("lubelogger_odometer.csv")},
            "Tacoma", 2, 78.75, 1126.7, 4, 13250, 1, 240.0, 1, 0, 0, 0},
        // 47.32 + 42.40 + 6.50 l; 49.88 + 43.57 + 9.75; 106,421 mi = 171267.997824 km.
        {{fixture("acar_export.csv")}, "", 3, 96.22, 103.2, 4, 171268.0, 2, 91.78, 2, 4, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.join(u' ').toStdString());
        Base base;
        const transfer::AppImportPlan first = base.plan(c.files, QString::fromUtf8(c.vehicle));
        ASSERT_FALSE(first.hasErrors()) << first.firstError().toStdString();
        EXPECT_EQ(first.duplicates, 0);
        base.write(first);
        EXPECT_EQ(base.added(u"fuel"_s) + 1, c.fuel);
        EXPECT_DOUBLE_EQ(sum(base.folder.column(u"fuel"_s, u"VOLUME"_s)), c.litres);
        EXPECT_DOUBLE_EQ(sum(base.folder.column(u"fuel"_s, u"SUM1"_s)), c.money);
        EXPECT_EQ(base.folder.column(u"run"_s, u"VALUE"_s).size(), c.readings);
        EXPECT_DOUBLE_EQ(highest(base.folder.column(u"run"_s, u"VALUE"_s)), c.highestKm);
        EXPECT_EQ(base.folder.column(u"pay"_s, u"ID"_s).size(), c.pay);
        EXPECT_DOUBLE_EQ(sum(base.folder.column(u"pay"_s, u"VALUE1"_s)), c.payMoney);
        EXPECT_EQ(base.added(u"trans"_s), c.vehicles);
        EXPECT_EQ(base.added(u"place"_s), c.places);
        EXPECT_EQ(base.added(u"work"_s), c.jobs);
        EXPECT_EQ(base.added(u"wtype"_s), c.jobKinds);

        const auto written = base.tableFiles();
        const transfer::AppImportPlan again = base.plan(c.files, QString::fromUtf8(c.vehicle));
        EXPECT_EQ(again.toWrite, 0);
        EXPECT_EQ(again.duplicates, first.toWrite);
        EXPECT_TRUE(again.created.empty());
        const transfer::AppImportResult result = base.write(again);
        EXPECT_EQ(result.duplicates, first.toWrite);
        EXPECT_EQ(base.tableFiles(), written);
    }
}

// fuel has a field per row (rows appended in the file's order; every fill-up points at its vehicle).
TEST(AppImport, FuelioRowsPointAtTheirVehicleStationsJobAndKinds)
{
    Base base;
    base.write(base.plan({fixture("fuelio_backup.csv")}));
    const storetest::BaseFolder& f = base.folder;
    EXPECT_EQ(f.column(u"trans"_s, u"NAME"_s).last(), u"Octavia"_s);
    EXPECT_EQ(f.column(u"fuel"_s, u"TRID"_s), QVariantList({1, 1, 1}));
    EXPECT_EQ(f.column(u"fuel"_s, u"DATE1"_s), QVariantList({20240310, 20240220, 20240201}));
    EXPECT_EQ(f.column(u"fuel"_s, u"SUM1"_s), QVariantList({2200.0, 1107.0, 2430.0}));
    // The stations share the kind of place for filling stations, made once.
    EXPECT_EQ(f.column(u"ptype"_s, u"NAME"_s).last(), QString::fromUtf8(transfer::kStationKindName));
    EXPECT_EQ(f.column(u"place"_s, u"PTID"_s).mid(1), QVariantList({1, 1, 1}));
    EXPECT_EQ(f.column(u"place"_s, u"COMMENT"_s).value(1), u"Ленинский пр., 50"_s);
    // The recurring oil change: 10000 km, 12 months = 1 year, of the kind "Service"; its payment points at it.
    EXPECT_EQ(f.column(u"work"_s, u"NAME"_s).last(), u"Oil change"_s);
    EXPECT_EQ(f.column(u"work"_s, u"RUN"_s).last().toDouble(), 10000);
    EXPECT_EQ(f.column(u"work"_s, u"PERIOD"_s).last().toDouble(), 1.0);
    EXPECT_EQ(f.column(u"work"_s, u"TRID"_s).last(), 1);
    EXPECT_EQ(f.column(u"wtype"_s, u"NAME"_s).mid(1), QVariantList({u"Service"_s, u"Parking"_s}));
    EXPECT_EQ(f.column(u"work"_s, u"WTID"_s).last(), 1);
    EXPECT_EQ(f.column(u"pay"_s, u"WID"_s), QVariantList({1, QVariant()}));
    EXPECT_EQ(f.column(u"pay"_s, u"COMMENT"_s), QVariantList({u"Castrol 5W30\nи фильтр"_s, u"Категория: Parking"_s}));
    // Two readings of one day (the fill-up and the oil change at 14500) are one.
    EXPECT_EQ(f.column(u"run"_s, u"DATE1"_s).size(), 3);
}

TEST(AppImport, AVehicleOfTheBaseIsMatchedByNameOrNamedByTheUser)
{
    Base base;
    base.folder.appendNamed(u"trans"_s, {{u"ID"_s, 7}, {u"NAME"_s, u"civic"_s}});
    base.folder.appendNamed(u"trans"_s, {{u"ID"_s, 8}, {u"NAME"_s, u"Гольф"_s}});
    base.write(base.plan({fixture("fuelly_fuelups.csv")}));
    base.write(base.plan({fixture("spritmonitor_de.csv")}, u" гольф "_s));
    EXPECT_EQ(base.folder.column(u"fuel"_s, u"TRID"_s), QVariantList({7, 7, 8, 8, 8}));
    EXPECT_EQ(base.added(u"trans"_s), 2);
    // The user's name also puts a one-vehicle file that names its vehicle under another.
    const transfer::AppImportPlan plan = base.plan({fixture("fuelio_uk_miles.csv")}, u"Гольф"_s);
    ASSERT_FALSE(plan.files.empty());
    EXPECT_EQ(plan.files[0].vehicles, QStringList({u"Mini → Гольф (есть в базе)"_s}));
}

TEST(AppImport, RefusedFilesWriteNothing)
{
    const struct
    {
        QStringList files;
        const char* vehicle;
        const char* message;
    } cases[] = {
        {{fixture("lubelogger_fuel.csv"), fixture("lubelogger_bad_line.csv")}, "Tacoma",
            "lubelogger_bad_line.csv, строка 3"},
        {{fixture("drivvo.csv")}, "", "drivvo.csv: файл не называет транспорт"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Base base;
        const auto before = base.tableFiles();
        const transfer::AppImportPlan plan = base.plan(c.files, QString::fromUtf8(c.vehicle));
        EXPECT_TRUE(plan.hasErrors());
        try {
            base.write(plan);
            ADD_FAILURE() << "written";
        } catch (const transfer::ImportError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(u"Ничего не загружено"_s));
        }
        EXPECT_EQ(base.tableFiles(), before);
    }
}

// A memo cannot hold the character 0x1A: the last cost's comment fails when the tables are
// written, after the vehicle, places, fill-ups and readings went in; all of them go again.
TEST(AppImport, AFailureAtTheCommitPutsEveryFileBack)
{
    QTemporaryDir folder;
    QByteArray text = testsupport::readFile(fixture("fuelio_backup.csv"));
    text.replace("Castrol 5W30", "Castrol\x1A");
    const QString path = QDir(folder.path()).filePath(u"vehicle-1-sync.csv"_s);
    testsupport::writeFile(path, text);
    Base base;
    const auto before = base.tableFiles();
    const transfer::AppImportPlan plan = base.plan({path});
    ASSERT_FALSE(plan.hasErrors());
    EXPECT_THROW(base.write(plan), transfer::ImportError);
    EXPECT_EQ(base.tableFiles(), before);
}

TEST(AppImport, ThePlanSaysWhatTheTablesCannotHold)
{
    Base base;
    const QStringList lines = transfer::describeAppPlan(base.plan({fixture("acar_export.csv")}));
    const QString text = lines.join(u'\n');
    for (const char* part : {"Программа: aCar", "мили, галлоны США", "валюта файла: $",
             "Транспорт: Altima → Altima (новый)", "Заправок: 3, показаний пробега: 4, покупок: 2",
             "Даты: 02.07.2023 - 18.07.2023", "координаты GPS заправок: 1", "поездки: 1", "отметки «неполный бак»: 1",
             "отметки «пропущенная заправка»: 1", "заметки к заправкам: 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
}

// Windows-1251 tables lack "ü" and "ö": the names lose their accents, and the plan says so.
TEST(AppImport, LettersTheTablesCannotHoldLoseTheirAccents)
{
    Base base;
    const transfer::AppImportPlan plan = base.plan({fixture("spritmonitor_de.csv")}, u"Golf"_s);
    EXPECT_TRUE(plan.files[0].notCarried.join(u' ').contains(u"в 2 текстах"_s))
        << plan.files[0].notCarried.join(u' ').toStdString();
    base.write(plan);
    EXPECT_EQ(base.folder.column(u"place"_s, u"NAME"_s).mid(1), QVariantList({u"Aral, Munchen"_s, u"Shell, Koln"_s}));
}

} // namespace
