// Fuelio's full backup (vehicle-N-sync.csv): sections of one vehicle, each a title line such as
// "## Log" and its own header; every field quoted, "." decimals, dates yyyy-MM-dd[ HH:mm].

#include "transfer/app_formats.h"
#include "transfer/app_values.h"

#include <map>

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

// Date format and decimal mark are fixed for this export, so nothing is guessed from the columns
// as it is for the other formats.
const QString kDate = u"yyyy-MM-dd"_s;
constexpr QChar kDecimal = u'.';

// Ignores case and returns the first match, or null. The pointer refers to an element of the
// caller's vector and must not outlive it.
const AppSection* sectionOf(const std::vector<AppSection>& sections, const char* title)
{
    for (const AppSection& section : sections)
        if (section.title.compare(QString::fromLatin1(title), Qt::CaseInsensitive) == 0)
            return &section;
    return nullptr;
}

// Text that is neither yes nor no, such as a blank, counts as false. Callers have to pick the
// question so that false is the right answer for a blank.
bool flag(const QString& text)
{
    return parseAppYesNo(text).value_or(false);
}

// The vehicle section drives the rest: it sets the units and the name that the log and the costs
// then read back from the shared AppExport.
class FuelioReader final : public AppReader
{
public:
    AppFormat format() const override { return AppFormat::Fuelio; }

    bool recognises(const AppFile& file) const override
    {
        QString first = file.firstLines.value(0);
        return first.remove(u'"').trimmed().compare(u"## Vehicle"_s, Qt::CaseInsensitive) == 0;
    }

    void read(const AppFile& file, AppExport& out) const override
    {
        // The two hashes are cut off and the rest trimmed, so "## Log" gives "Log". A row with
        // more than one filled field is data even if it begins with hashes.
        const std::vector<AppSection> sections = splitSections(splitAppRows(file.text, u','), [](const AppRow& row) {
            const QString first = row.value(0);
            return row.filled() == 1 && first.startsWith(u"##"_s) ? first.mid(2).trimmed() : QString();
        });
        const AppSection* vehicle = sectionOf(sections, "Vehicle");
        // Nothing can be read without a vehicle row: readVehicle() takes the first row unchecked,
        // and the log and costs use the vehicle it adds.
        if (!vehicle || vehicle->rows.empty())
            throw AppFileError(u"Файл %1 (Fuelio): нет раздела «## Vehicle» с транспортом"_s.arg(out.file));
        // Must run before readLog() and readCosts(), which use out.vehicles.front(), out.distance
        // and out.volume.
        readVehicle(*vehicle, out);
        if (const AppSection* log = sectionOf(sections, "Log"))
            readLog(*log, out);
        if (const AppSection* stations = sectionOf(sections, "FavStations"))
            readStations(*stations, out);
        // Costs refer to their category by id, so the names are gathered first. If an id occurs
        // twice, the later name replaces the earlier one.
        std::map<QString, QString> categories;
        if (const AppSection* types = sectionOf(sections, "CostCategories"))
            for (const AppRow& row : types->rows)
                categories[row.value(types->column({"CostTypeID"}))] = row.value(types->column({"Name"}));
        if (const AppSection* costs = sectionOf(sections, "Costs"))
            readCosts(*costs, categories, out);
    }

private:
    static void readVehicle(const AppSection& section, AppExport& out)
    {
        // A backup covers one vehicle, so only the first row is used. The caller has made sure
        // that it exists.
        const AppRow& row = section.rows.front();
        QString name = row.value(section.column({"Name"}));
        QStringList details;
        for (const char* field : {"Make", "Model", "Plate"})
            if (const QString value = row.value(section.column({field})); !value.isEmpty())
                details << value;
        // A missing name is built from the first two filled details, usually make and model;
        // without a make it becomes model and plate. The fixed name below is the last resort, so
        // the vehicle never stays unnamed.
        if (name.isEmpty())
            name = details.mid(0, 2).join(u' ');
        out.vehicles.push_back(AppVehicle {name.isEmpty() ? u"Fuelio"_s : name, details.join(u", "_s)});
        // Only "1" means miles; any other value, or none, means kilometres. For fuel, "1" is the
        // US gallon, "2" the UK gallon and the rest litres.
        out.distance = row.value(section.column({"DistUnit"})) == u"1"_s ? DistanceUnit::Mile : DistanceUnit::Km;
        const QString fuel = row.value(section.column({"FuelUnit"}));
        out.volume = fuel == u"1"_s ? VolumeUnit::UsGallon : fuel == u"2"_s ? VolumeUnit::UkGallon : VolumeUnit::Litre;
    }

    static void readLog(const AppSection& section, AppExport& out)
    {
        const int date = section.column({"Data", "Date"});
        // These headers carry more text after the name, such as a unit, so they are matched by
        // their beginning. The bracket in "Fuel (" keeps the match away from other columns that
        // start with the same word.
        const int odo = section.columnStarting("Odo");
        const int fuel = section.columnStarting("Fuel (");
        const int full = section.column({"Full"});
        const int price = section.columnStarting("Price");
        const int unitPrice = section.column({"VolumePrice"});
        const int city = section.columnStarting("City");
        const int notes = section.columnStarting("Notes");
        const int missed = section.column({"Missed"});
        requireColumns(out, section, {date, odo, fuel});
        for (const AppRow& row : section.rows) {
            FieldReader fields(row, section.header, out);
            AppFillUp fill;
            fill.line = row.line;
            fill.vehicle = out.vehicles.front().name;
            fill.date = fields.date(date, kDate);
            // Required, so that the volume can be dereferenced once done() has passed. The other
            // numbers may be missing.
            const std::optional<double> volume = fields.number(fuel, kDecimal, true);
            const std::optional<double> odometer = fields.number(odo, kDecimal);
            const std::optional<double> paid = fields.number(price, kDecimal);
            const std::optional<double> perUnit = fields.number(unitPrice, kDecimal);
            if (!fields.done())
                continue;
            fill.litres = toLitres(*volume, out.volume);
            // Zero is treated as "not entered" and not as free. With a price of 0, a unit price of
            // 1.50 and 40 units the total is 60.00; if both are zero or missing, the total stays
            // unset.
            if (paid && *paid > 0)
                fill.total = paid;
            else if (perUnit && *perUnit > 0)
                fill.total = *volume * *perUnit;
            fill.odometerKm = odometerInKm(odometer, out.distance);
            // Without a "Full" column every fill-up counts as full. If the column exists, a blank
            // or unknown value makes the fill-up partial.
            fill.partial = full >= 0 && !flag(row.value(full));
            fill.missed = flag(row.value(missed));
            fill.station = row.value(city);
            fill.notes = row.value(notes);
            out.fillUps.push_back(std::move(fill));
        }
        if (const int gps = countFilled(section.rows, section.columnStarting("latitude")); gps > 0)
            out.notCarried << u"координаты GPS заправок: %1"_s.arg(gps);
    }

    static void readStations(const AppSection& section, AppExport& out)
    {
        // Either header name will do; rows without a station name are passed over.
        const int name = section.column({"NameBrand", "Name"});
        const int description = section.column({"Description"});
        for (const AppRow& row : section.rows)
            if (!row.value(name).isEmpty())
                out.stations.push_back(AppStation {row.value(name), row.value(description)});
    }

    static void readCosts(const AppSection& section, const std::map<QString, QString>& categories, AppExport& out)
    {
        const int title = section.column({"CostTitle"});
        const int date = section.column({"Date"});
        const int odo = section.column({"Odo"});
        const int type = section.column({"CostTypeID"});
        const int notes = section.column({"Notes"});
        const int cost = section.column({"Cost"});
        const int isTemplate = section.column({"isTemplate"});
        const int repeatOdo = section.column({"RepeatOdo"});
        const int repeatMonths = section.column({"RepeatMonths"});
        const int income = section.column({"isIncome"});
        requireColumns(out, section, {title, date, cost});
        // The values are positions in out.recurring. Unlike pointers, they stay valid as that
        // vector grows.
        std::map<QString, int> jobs; // by folded title
        int incomes = 0, templates = 0;
        for (const AppRow& row : section.rows) {
            // Income is counted and skipped before its fields are parsed, so a malformed income
            // row raises no complaint.
            if (flag(row.value(income))) {
                ++incomes;
                continue;
            }
            FieldReader fields(row, section.header, out);
            AppCost item;
            item.line = row.line;
            item.vehicle = out.vehicles.front().name;
            item.date = fields.date(date, kDate);
            item.amount = fields.number(cost, kDecimal);
            const std::optional<double> odometer = fields.number(odo, kDecimal);
            // A missing interval becomes 0, which means "does not repeat". One positive interval,
            // by distance or by months, is enough to make the cost recurring.
            const double everyOdo = fields.number(repeatOdo, kDecimal).value_or(0);
            const double everyMonths = fields.number(repeatMonths, kDecimal).value_or(0);
            if (!fields.done())
                continue;
            item.title = row.value(title);
            const auto category = categories.find(row.value(type));
            item.category = category == categories.end() ? QString() : category->second;
            item.odometerKm = odometerInKm(odometer, out.distance);
            item.comment = row.value(notes);
            if (everyOdo > 0 || everyMonths > 0) {
                const QString key = item.title.trimmed().toCaseFolded();
                // The first row with a given title creates the job and fixes its intervals; later
                // ones only link to it. "Insurance " and "insurance" share one key. The size taken
                // before the push is the new job's index.
                if (!jobs.count(key)) {
                    jobs[key] = int(out.recurring.size());
                    out.recurring.push_back(AppRecurring {
                        item.vehicle, item.title, item.category, toKm(everyOdo, out.distance), int(everyMonths)});
                }
                item.recurring = jobs[key];
            }
            // A template only repeats the cost ahead of time: it was never paid.
            if (flag(row.value(isTemplate))) {
                ++templates;
                continue;
            }
            out.costs.push_back(std::move(item));
        }
        // Payments of a job made before it was marked recurring belong to it too.
        for (AppCost& item : out.costs)
            if (const auto job = jobs.find(item.title.trimmed().toCaseFolded()); job != jobs.end())
                item.recurring = job->second;
        if (incomes > 0)
            out.notCarried << u"доходы: %1"_s.arg(incomes);
        // Counts template rows and not jobs: two templates with the same title add 2 here but only
        // one job.
        if (templates > 0)
            out.notCarried << u"шаблоны повторяющихся расходов (стали работами): %1"_s.arg(templates);
    }
};

} // namespace

// Hands the caller an owned reader behind the AppReader interface, as the class itself is not
// visible outside.
std::unique_ptr<AppReader> makeFuelioReader()
{
    return std::make_unique<FuelioReader>();
}

} // namespace transfer
