// The readers of other trackers' exports: each fixture's figures worked out by hand (units
// converted, totals from unit prices), the format found from the content alone, a zip archive,
// the values as the apps write them, and the files no reader takes.

#include "app_fixtures.h"

#include "tests/support/test_files.h"
#include "transfer/app_reader.h"
#include "transfer/app_values.h"
#include "transfer/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace Qt::StringLiterals;
using apptest::fixture;
using transfer::AppExport;
using transfer::AppFormat;

// The totals one export boils down to, so that files of different apps can be checked by the same
// table. The cases below fill it by position: {3, 105.5, 5737.0, 15500, 2, 3650.5, 1, 1} is 3
// fill-ups of 105.5 l for 5737.0, a highest reading of 15500 km, 2 costs of 3650.5, 1 partial and
// 1 missed fill-up. A field added in the middle shifts every row.
struct Figures
{
    int fillUps = 0;
    double litres = 0;
    double money = 0;
    double highestKm = 0;
    int costs = 0;
    double costMoney = 0;
    int partial = 0;
    int missed = 0;
};

// Adds up the reader's values as they are, without rounding, and takes the highest odometer over
// fill-ups, costs and readings together. An export with no odometer at all gives 0.
Figures figuresOf(const AppExport& out)
{
    Figures f;
    for (const transfer::AppFillUp& fill : out.fillUps) {
        ++f.fillUps;
        f.litres += fill.litres;
        // A fill-up without a total adds nothing, so a reader that fails to work one out from the
        // unit price shows as missing money: in fuelio_backup.csv the sum would be 4630 instead of
        // 5737, short by 20.5 x 54.00 = 1107.
        f.money += fill.total.value_or(0);
        f.highestKm = std::max(f.highestKm, fill.odometerKm.value_or(0));
        f.partial += fill.partial ? 1 : 0;
        f.missed += fill.missed ? 1 : 0;
    }
    for (const transfer::AppCost& cost : out.costs) {
        ++f.costs;
        f.costMoney += cost.amount.value_or(0);
        // Costs carry odometers too: fuelly_services.csv is expected to give no fill-ups and still
        // reach 20116.8 km, which is 12500 mi.
        f.highestKm = std::max(f.highestKm, cost.odometerKm.value_or(0));
    }
    // The highest reading of lubelogger_odometer.csv, 13250 km, can come only from here, since
    // that file is expected to give neither fill-ups nor costs. The odometer of an AppReading is a
    // plain number, not an optional one.
    for (const transfer::AppReading& reading : out.readings)
        f.highestKm = std::max(f.highestKm, reading.odometerKm);
    return f;
}

TEST(AppReaders, EachFixtureGivesTheFiguresWorkedOutByHand)
{
    // One row per fixture. The vehicle count is that of the export's own list, which has an entry
    // even when the file gives the vehicle no name, as with drivvo.csv.
    const struct
    {
        const char* file;
        AppFormat format;
        const char* encoding;
        std::size_t vehicles;
        Figures expected;
        const char* currency;
    } cases[] = {
        // 40 + 20.5 + 45 l; 2200 + 20.5 x 54.00 (no total written) + 2430; the costs without the
        // income and the template.
        {"fuelio_backup.csv", AppFormat::Fuelio, "UTF-8", 1, {3, 105.5, 5737.0, 15500, 2, 3650.5, 1, 1}, ""},
        // UK gallons and miles: (8 + 7.5) x 4.54609 l; 52.00 + 7.5 x 6.40; 10100 x 1.609344 km.
        {"fuelio_uk_miles.csv", AppFormat::Fuelio, "UTF-8", 1, {2, 70.464395, 100.0, 16254.3744, 0, 0, 0, 0}, ""},
        // US gallons: 20.5 x 3.785411784 l; 10 x 3.499 + 10.5 x 3.299; 12650 mi.
        {"fuelly_fuelups.csv", AppFormat::Fuelly, "UTF-8", 1, {2, 77.600941572, 69.6295, 20358.2016, 0, 0, 1, 0}, ""},
        {"fuelly_services.csv", AppFormat::Fuelly, "UTF-8", 1, {0, 0, 0, 20116.8, 2, 104.95, 0, 0}, ""},
        // A second fuel in the same fill-up counts in its volume and money: 40 + 20 + 10 l.
        {"drivvo.csv", AppFormat::Drivvo, "UTF-8", 1, {2, 70.0, 391.3, 45210, 4, 315.0, 1, 0}, ""},
        {"spritmonitor_de.csv", AppFormat::Spritmonitor, "Windows-1252", 1, {3, 116.7, 206.0, 52300, 0, 0, 1, 0},
            "EUR"},
        // The English export with decimal points.
        {"spritmonitor_en.csv", AppFormat::Spritmonitor, "UTF-8", 1, {2, 71.7, 126.35, 52300, 0, 0, 1, 0}, "GBP"},
        // "$1,061.50": a currency sign and a digit group; "12,345" a reading with a digit group.
        {"lubelogger_fuel.csv", AppFormat::LubeLogger, "UTF-8", 1, {2, 78.75, 1126.7, 12800, 0, 0, 1, 1}, "$"},
        {"lubelogger_service.csv", AppFormat::LubeLogger, "UTF-8", 1, {0, 0, 0, 13000, 1, 240.0, 0, 0}, "$"},
        {"lubelogger_odometer.csv", AppFormat::LubeLogger, "UTF-8", 1, {0, 0, 0, 13250, 0, 0, 0, 0}, ""},
        // 12.5 and 11.2 US gallons and 6.5 l; 49.88 + 11.2 x 3.89 + 9.75; 106,421 mi.
        {"acar_export.csv", AppFormat::ACar, "UTF-8", 2, {3, 96.2142592808, 103.198, 171267.997824, 2, 91.78, 1, 1},
            "$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<AppExport> exports = transfer::readAppFile(fixture(c.file));
        // A plain CSV file gives exactly one export. The check has to stop the test, because
        // front() on an empty vector is undefined.
        ASSERT_EQ(exports.size(), 1U);
        const AppExport& out = exports.front();
        EXPECT_EQ(out.format, c.format);
        EXPECT_EQ(out.encoding, QString::fromLatin1(c.encoding));
        EXPECT_EQ(out.vehicles.size(), c.vehicles);
        // The text after << is evaluated only when the expectation fails, that is when there is an
        // error to show, so front() is not called on an empty list.
        EXPECT_TRUE(out.errors.empty()) << out.errors.front().reason.toStdString();
        EXPECT_EQ(out.currency, QString::fromUtf8(c.currency));
        const Figures f = figuresOf(out);
        EXPECT_EQ(f.fillUps, c.expected.fillUps);
        // The reader's values are compared before any rounding to the tables' columns: 15.5 UK
        // gallons are 70.464395 l here, while the import test expects 70.47 from the base. The
        // tolerance covers only the error of floating-point sums.
        EXPECT_NEAR(f.litres, c.expected.litres, 1e-6);
        EXPECT_NEAR(f.money, c.expected.money, 1e-6);
        EXPECT_NEAR(f.highestKm, c.expected.highestKm, 1e-6);
        EXPECT_EQ(f.costs, c.expected.costs);
        EXPECT_NEAR(f.costMoney, c.expected.costMoney, 1e-6);
        EXPECT_EQ(f.partial, c.expected.partial);
        EXPECT_EQ(f.missed, c.expected.missed);
    }
}

TEST(AppReaders, FuelioRecurringCostsStationsAndWhatIsNotCarried)
{
    // The export is copied out of the vector, which is a temporary and is gone at the end of this
    // statement. A reference taken from front() would dangle.
    const AppExport out = transfer::readAppFile(fixture("fuelio_backup.csv")).front();
    ASSERT_EQ(out.vehicles.size(), 1U);
    EXPECT_EQ(out.vehicles[0].name, u"Octavia"_s);
    ASSERT_EQ(out.recurring.size(), 1U);
    EXPECT_EQ(out.recurring[0].title, u"Oil change"_s);
    EXPECT_EQ(out.recurring[0].category, u"Service"_s);
    EXPECT_DOUBLE_EQ(out.recurring[0].everyKm, 10000);
    EXPECT_EQ(out.recurring[0].everyMonths, 12);
    ASSERT_EQ(out.costs.size(), 2U);
    // The link from a cost to its recurring job is a position in out.recurring: 0 is the oil
    // change checked above, and -1 marks a cost that belongs to none.
    EXPECT_EQ(out.costs[0].recurring, 0);
    EXPECT_EQ(out.costs[0].comment, u"Castrol 5W30\nи фильтр"_s); // a quoted line break
    EXPECT_EQ(out.costs[1].recurring, -1);
    EXPECT_EQ(out.costs[1].category, u"Parking"_s);
    // A cost without an odometer stays empty instead of becoming 0, so it cannot be taken for a
    // reading of 0 km.
    EXPECT_FALSE(out.costs[1].odometerKm);
    ASSERT_EQ(out.stations.size(), 2U);
    EXPECT_EQ(out.stations[1].name, u"Газпромнефть"_s);
    EXPECT_EQ(out.fillUps[0].date, QDate(2024, 3, 10));
    EXPECT_EQ(out.fillUps[1].station, u"Роснефть"_s);
    EXPECT_EQ(out.notCarried.size(), 3);
}

TEST(AppReaders, DrivvoRowsAreReadByPositionDespiteTheBrokenHeader)
{
    const AppExport out = transfer::readAppFile(fixture("drivvo.csv")).front();
    ASSERT_EQ(out.fillUps.size(), 2U);
    EXPECT_EQ(out.fillUps[0].station, u"Posto Shell Centro"_s);
    EXPECT_EQ(out.fillUps[0].date, QDate(2024, 5, 3));
    EXPECT_TRUE(out.fillUps[1].partial);
    // One visit of three items stays three purchases of that day.
    int visit = 0;
    // The conditional binds more weakly than == and &&, so both comparisons together decide
    // between 1 and 0. Of the four costs expected from this file, three match the day and the
    // place.
    for (const transfer::AppCost& cost : out.costs)
        visit += cost.date == QDate(2024, 5, 1) && cost.place == u"Oficina do João"_s ? 1 : 0;
    EXPECT_EQ(visit, 3);
    // The reader leaves the name empty instead of inventing one. The import plan then needs a name
    // from the user, and refuses the file without it.
    EXPECT_TRUE(out.vehicles[0].name.isEmpty());
    ASSERT_EQ(out.notCarried.size(), 1);
    EXPECT_TRUE(out.notCarried[0].contains(u"Income"_s));
}

TEST(AppReaders, NamesAndTextsAsTheAppsWriteThem)
{
    const AppExport sprit = transfer::readAppFile(fixture("spritmonitor_de.csv")).front();
    // The umlaut proves the decoding: this file is expected to be recognised as Windows-1252, and
    // read as UTF-8 the name would not come out right. The comma belongs to the name and does not
    // split it.
    EXPECT_EQ(sprit.fillUps[0].station, u"Aral, München"_s);
    EXPECT_EQ(sprit.fillUps[0].notes, u"Ölwechsel fällig"_s);
    EXPECT_EQ(sprit.fillUps[2].date, QDate(2024, 2, 10));

    const AppExport services = transfer::readAppFile(fixture("fuelly_services.csv")).front();
    EXPECT_EQ(services.costs[0].title, u"Oil change, Tire rotation"_s);
    EXPECT_EQ(services.costs[0].category, u"Service"_s);
    // Tags have no field of their own in a cost, so they end up in the comment behind a Russian
    // label.
    EXPECT_EQ(services.costs[1].comment, u"Метки: downtown"_s);
    // Nobody gave units here and the file names none, so the reader falls back on its own and has
    // to say so.
    EXPECT_TRUE(services.unitsAssumed);

    const AppExport fuelly = transfer::readAppFile(fixture("fuelly_fuelups.csv")).front();
    EXPECT_EQ(fuelly.fillUps[0].notes, u"Shell, I-80"_s);
    EXPECT_EQ(fuelly.fillUps[0].date, QDate(2024, 4, 12));
    EXPECT_EQ(fuelly.fillUps[1].station, u"Costco"_s);

    const AppExport acar = transfer::readAppFile(fixture("acar_export.csv")).front();
    EXPECT_EQ(acar.fillUps[0].station, u"Chevron, 100 Main St, Orem"_s);
    EXPECT_EQ(acar.fillUps[2].vehicle, u"Vespa"_s);
    // Units can differ inside one export: the figures above count two fill-ups of this file in US
    // gallons and one in litres, and its highest reading in miles, while this reading is 5210 km.
    EXPECT_DOUBLE_EQ(*acar.fillUps[2].odometerKm, 5210);
    EXPECT_EQ(acar.costs[0].title, u"Oil Change, Tire Rotation"_s);
    EXPECT_EQ(acar.costs[0].category, u"Service"_s);
}

// A file that names no units takes the user's, and says whether it did.
TEST(AppReaders, UnitsTheUserGivesForAFileThatNamesNone)
{
    // Each hint is optional by itself. With both set, the file's bare 78.75 is taken as gallons
    // and becomes about 298.10 l, and 12800 as miles becomes 20599.6032 km.
    transfer::AppUnitHints hints;
    hints.distance = transfer::DistanceUnit::Mile;
    hints.volume = transfer::VolumeUnit::UsGallon;
    const AppExport given = transfer::readAppFile(fixture("lubelogger_fuel.csv"), hints).front();
    const Figures f = figuresOf(given);
    EXPECT_NEAR(f.litres, 78.75 * 3.785411784, 1e-6);
    EXPECT_NEAR(f.highestKm, 12800 * 1.609344, 1e-6);
    EXPECT_TRUE(given.unitsGiven);
    EXPECT_FALSE(given.unitsAssumed);

    // Only the volume hint is left. The distance falls back to km, so 52300 stays as it is, and
    // one unit missing is enough for unitsAssumed to be set.
    hints.distance.reset();
    const AppExport half = transfer::readAppFile(fixture("spritmonitor_de.csv"), hints).front();
    EXPECT_NEAR(figuresOf(half).highestKm, 52300, 1e-6);
    EXPECT_TRUE(half.unitsAssumed);
    // A file that names its units keeps them.
    const AppExport named = transfer::readAppFile(fixture("fuelio_backup.csv"), hints).front();
    // The gallon hint is still set for this call. Had it been applied, the 105.5 l would have come
    // out as about 399.36.
    EXPECT_NEAR(figuresOf(named).litres, 105.5, 1e-6);
}

// The reader does not throw on a bad line: it keeps the good fill-up and notes the other with its
// line and the offending text. Refusing the whole import because of it is left to the plan and the
// writer.
TEST(AppReaders, ABadLineIsNotedWithItsLine)
{
    const AppExport out = transfer::readAppFile(fixture("lubelogger_bad_line.csv")).front();
    EXPECT_EQ(out.fillUps.size(), 1U);
    ASSERT_EQ(out.errors.size(), 1U);
    EXPECT_EQ(out.errors[0].line, 3);
    EXPECT_TRUE(out.errors[0].reason.contains(u"13/45/2024"_s)) << out.errors[0].reason.toStdString();
}

TEST(AppReaders, AFuelioBackupInsideAZip)
{
    QTemporaryDir folder;
    const QString archive = QDir(folder.path()).filePath(u"fuelio.zip"_s);
    // A file that no reader takes goes in beside the backup. On its own it is refused with
    // AppFileError, as a later test shows; inside an archive it is passed over and the backup is
    // still read.
    QFile::copy(fixture("unknown.csv"), QDir(folder.path()).filePath(u"settings.csv"_s));
    transfer::ZipWriter writer(archive);
    writer.addFile(u"vehicle-1-sync.csv"_s, fixture("fuelio_backup.csv"));
    writer.addFile(u"settings.csv"_s, QDir(folder.path()).filePath(u"settings.csv"_s));
    // The archive has to be finished before it is read.
    writer.finish();
    const std::vector<AppExport> exports = transfer::readAppFile(archive);
    ASSERT_EQ(exports.size(), 1U);
    EXPECT_EQ(exports[0].format, AppFormat::Fuelio);
    EXPECT_EQ(exports[0].fillUps.size(), 3U);
    // The export's file name is the archive's path followed by the entry's name, so that a message
    // can point at the entry inside the archive.
    EXPECT_TRUE(exports[0].file.endsWith(u"fuelio.zip/vehicle-1-sync.csv"_s));
}

TEST(AppReaders, TheFormatComesFromTheContentNotTheName)
{
    QTemporaryDir folder;
    const QString renamed = QDir(folder.path()).filePath(u"20240101_120000_DRIVVO.csv"_s);
    // The name suggests Drivvo while the content is Fuelio's, so a reader chosen by file name
    // would give the wrong format here.
    QFile::copy(fixture("fuelio_uk_miles.csv"), renamed);
    EXPECT_EQ(transfer::readAppFile(renamed).front().format, AppFormat::Fuelio);
}

TEST(AppReaders, AnUnknownFileIsRefusedNamingItAndTheKnownFormats)
{
    QTemporaryDir folder;
    const QString empty = QDir(folder.path()).filePath(u"empty.csv"_s);
    testsupport::writeFile(empty, QByteArray());
    for (const QString& path : {fixture("unknown.csv"), empty}) {
        try {
            transfer::readAppFile(path);
            ADD_FAILURE() << "read " << path.toStdString();
        } catch (const transfer::AppFileError& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
            // The refusal lists the formats that can be read, so a newly supported app belongs in
            // this list as well.
            for (const char* name : {"Fuelio", "Fuelly", "Drivvo", "Spritmonitor", "LubeLogger", "aCar"})
                EXPECT_TRUE(e.message().contains(QString::fromLatin1(name))) << e.message().toStdString();
        }
    }
    // A path that does not exist is another kind of failure from a file that no reader recognises,
    // and comes as rulmo::FileError.
    EXPECT_THROW(transfer::readAppFile(QDir(folder.path()).filePath(u"missing.csv"_s)), rulmo::FileError);
}

// A file far larger than any tracker writes is refused before it is read (a sparse file: no
// disk is used for its size).
TEST(AppReaders, AFileFarBeyondAnExportIsRefusedUnread)
{
    QTemporaryDir folder;
    const QString huge = QDir(folder.path()).filePath(u"vehicle-1-sync.csv"_s);
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArrayLiteral("\"## Vehicle\"\n"));
    // 256 x 1048576 + 1 = 268435457 bytes, one more than 256 MiB. The same number is looked for in
    // the message below, so the two must change together.
    ASSERT_TRUE(file.resize((qint64(256) << 20) + 1));
    // Closing writes out the buffered first line and lets the reader open a finished file of the
    // full size.
    file.close();
    try {
        transfer::readAppFile(huge);
        ADD_FAILURE() << "read a file of 256 MiB";
    } catch (const transfer::AppFileError& e) {
        EXPECT_TRUE(e.message().contains(huge)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"слишком велик"_s)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"268435457 байт"_s)) << e.message().toStdString();
    }
}

TEST(AppValues, NumbersAsTheAppsWriteThem)
{
    const struct
    {
        const char* text;
        QChar decimal;
        // An empty value means that the text must be refused. A group mark counts only in front of
        // exactly three digits, so with a decimal point "106,421" is 106421, while "40,5" and
        // "1,23,4" give nothing instead of a wrong number.
        std::optional<double> value;
    } cases[] = {
        {"$79.78", u'.', 79.78},
        {"106,421", u'.', 106421},
        {"$1,061.50", u'.', 1061.5},
        {"1.234,56 €", u',', 1234.56},
        {"EUR 12,50", u',', 12.5},
        {"40,5", u'.', std::nullopt}, // a decimal comma in a file of decimal points
        {"1,23,4", u'.', std::nullopt},
        {"-3.5", u'.', -3.5},
        {"12 345,6", u',', 12345.6},
        {"abc", u'.', std::nullopt},
        {"5 litres of fuel", u'.', std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(transfer::parseAppNumber(QString::fromUtf8(c.text), c.decimal), c.value);
    }
    // "1,234" could be read either way; "3,5" settles it, because a single digit after the comma
    // cannot be a group. The whole column then has a decimal comma.
    EXPECT_EQ(transfer::guessDecimal({u"12"_s, u"1,234"_s, u"3,5"_s}), u',');
    // Where both marks occur in one number the last one is the decimal, here the point and in the
    // next case the comma.
    EXPECT_EQ(transfer::guessDecimal({u"1,234"_s, u"$1,061.50"_s}), u'.');
    EXPECT_EQ(transfer::guessDecimal({u"1.234,5"_s}), u',');
    // With nothing to settle it the point is taken as the decimal, so "1,234" reads as 1234.
    EXPECT_EQ(transfer::guessDecimal({u"1,234"_s}), u'.');
    EXPECT_EQ(transfer::currencyOf(u"$79.78"_s), u"$"_s);
    EXPECT_EQ(transfer::currencyOf(u"12,50 EUR"_s), u"EUR"_s);
}

TEST(AppValues, DateFormatOfAColumn)
{
    // "2/2/2024" fits both of the first two formats, so the column decides as a whole: 1/15/2024
    // has no 15th month and leaves M/d, 25/12/2024 has no 25th month and leaves d/M.
    const QStringList formats {u"M/d/yyyy"_s, u"d/M/yyyy"_s, u"yyyy-MM-dd"_s};
    EXPECT_EQ(transfer::guessDateFormat({u"1/15/2024"_s, u"2/2/2024"_s}, formats), u"M/d/yyyy"_s);
    EXPECT_EQ(transfer::guessDateFormat({u"2/2/2024"_s, u"25/12/2024"_s}, formats), u"d/M/yyyy"_s);
    EXPECT_EQ(transfer::guessDateFormat({u"2024-12-25 10:00:00"_s}, formats), u"yyyy-MM-dd"_s);
    // The format covers the date alone; the time that follows it is dropped, in 12-hour form here
    // and in 24-hour form in the case above.
    EXPECT_EQ(transfer::parseAppDate(u"2024-04-12 5:30 PM"_s, u"yyyy-MM-dd"_s), QDate(2024, 4, 12));
}

} // namespace
