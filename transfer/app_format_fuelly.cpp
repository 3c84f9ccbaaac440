// Fuelly's exports: fill-ups or services of every car, one header line (names separated by ", ")
// whose unit words ("miles" or "km", "gallons" or "litres") are the file's only mark of its
// units; the fill-up price is per unit; newest first.

#include "transfer/app_formats.h"
#include "transfer/app_values.h"

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

// The separators tell these apart: "3/4/2024" fits only the second and is 4 March, while
// "3.4.2024" fits only the third and is 3 April.
const QStringList kDateFormats {u"yyyy-MM-dd"_s, u"M/d/yyyy"_s, u"d.M.yyyy"_s};

// "oil_change" -> "Oil change"
QString humanized(const QString& key)
{
    QString text = key.trimmed();
    text.replace(u'_', u' ');
    // Indexing the first character needs a non-empty string, and a key of blanks is empty after
    // trimming.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// There is no vehicle section, so the list grows from the rows. The first row of a car decides its
// model, and later ones change nothing.
void addVehicle(AppExport& out, const QString& name, const QString& model)
{
    for (const AppVehicle& vehicle : out.vehicles)
        if (vehicle.name == name)
            return;
    out.vehicles.push_back(AppVehicle {name, model});
}

// One header serves both kinds of export. read() tells them apart by the date column and settles
// the units before any distance or volume is converted.
class FuellyReader final : public AppReader
{
public:
    AppFormat format() const override { return AppFormat::Fuelly; }

    bool recognises(const AppFile& file) const override
    {
        const QString header = file.firstLines.value(0);
        // The beginning of the header is compared without regard to case, the date column names
        // exactly. One of the two dates must be there, since "car_name" alone does not show which
        // export this is.
        return header.startsWith(u"car_name"_s, Qt::CaseInsensitive)
            && (header.contains(u"fuelup_date"_s) || header.contains(u"service_date"_s));
    }

    void read(const AppFile& file, AppExport& out) const override
    {
        const std::vector<AppRow> rows = splitAppRows(file.text, u',');
        // The whole file becomes one untitled section with the first row as header. Both front()
        // and begin() + 1 need at least that row to exist.
        AppSection section {QString(), rows.front().line, rows.front().fields, {rows.begin() + 1, rows.end()}};
        // A fill-up date marks the fill-ups export; everything else is read as services.
        if (section.column({"fuelup_date"}) >= 0) {
            readFillUps(section, out);
        } else {
            // The services file names no unit; Fuelly keeps distances in miles unless told otherwise.
            takeUnits(file, out, DistanceUnit::Mile, VolumeUnit::Litre);
            // The flag is set when no distance hint came with the file, so that whoever uses the
            // result can tell an assumed unit from a known one.
            out.unitsAssumed = !file.hints.distance;
            readServices(section, out);
        }
    }

private:
    static void readFillUps(const AppSection& section, AppExport& out)
    {
        const int car = section.column({"car_name"});
        const int model = section.column({"model"});
        const int odometer = section.column({"odometer"});
        const int volume = section.column({"gallons", "litres", "liters"});
        const int price = section.column({"price"});
        const int date = section.column({"fuelup_date"});
        const int notes = section.column({"notes"});
        const int missed = section.column({"missed_fuelup"});
        const int partial = section.column({"partial_fuelup"});
        const int brand = section.column({"brand"});
        // The price is optional for a fill-up, whose cost then stays unset, but readServices()
        // insists on it.
        requireColumns(out, section, {car, odometer, volume, date});
        // The unit is told by which header exists: a "miles" column means miles, its absence
        // kilometres.
        out.distance = section.column({"miles"}) >= 0 ? DistanceUnit::Mile : DistanceUnit::Km;
        // The header of the volume column that was found is looked at again for its unit word.
        // "gallons" is taken as US gallons, both spellings of litres as litres.
        out.volume = section.header.value(volume).compare(u"gallons"_s, Qt::CaseInsensitive) == 0 ? VolumeUnit::UsGallon
                                                                                                  : VolumeUnit::Litre;
        const QString dateFormat = guessDateFormat(columnValues(section.rows, {date}), kDateFormats);
        for (const AppRow& row : section.rows) {
            FieldReader fields(row, section.header, out);
            AppFillUp fill;
            fill.line = row.line;
            fill.vehicle = row.value(car);
            fill.date = fields.date(date, dateFormat);
            // Numbers always use the point here; only the date format is guessed, from the whole
            // column.
            const std::optional<double> amount = fields.number(volume, u'.', true);
            const std::optional<double> perUnit = fields.number(price, u'.');
            const std::optional<double> odo = fields.number(odometer, u'.');
            // A row without a car could not be assigned to any vehicle. The failure must be
            // recorded before done() is asked, or the row would pass.
            if (fill.vehicle.isEmpty())
                fields.fail(u"не заполнено поле «car_name»"_s);
            if (!fields.done())
                continue;
            // Called only after the checks, so a car whose rows all fail does not appear in the
            // vehicle list.
            addVehicle(out, fill.vehicle, row.value(model));
            fill.litres = toLitres(*amount, out.volume);
            // The price belongs to the unit of the file: 12 gallons at 4.00 cost 48.00, whereas
            // the 45.4 litres they convert to would give about 181.7.
            if (perUnit)
                fill.total = *amount * *perUnit;
            fill.odometerKm = odometerInKm(odo, out.distance);
            fill.partial = parseAppYesNo(row.value(partial)).value_or(false);
            fill.missed = parseAppYesNo(row.value(missed)).value_or(false);
            fill.station = row.value(brand);
            fill.notes = row.value(notes);
            out.fillUps.push_back(std::move(fill));
        }
        if (const int gps = countFilled(section.rows, section.column({"latitude"})); gps > 0)
            out.notCarried << u"координаты GPS заправок: %1"_s.arg(gps);
        // Tags of fill-ups are dropped and only counted, while readServices() keeps its tags in
        // the comment.
        if (const int tags = countFilled(section.rows, section.column({"tags"})); tags > 0)
            out.notCarried << u"метки заправок: %1"_s.arg(tags);
    }

    static void readServices(const AppSection& section, AppExport& out)
    {
        const int car = section.column({"car_name"});
        const int model = section.column({"model"});
        const int odometer = section.column({"odometer"});
        const int price = section.column({"price"});
        const int date = section.column({"service_date"});
        const int tags = section.column({"tags"});
        const int type = section.column({"service_type"});
        const int subTypes = section.column({"sub_service_types"});
        const int notes = section.column({"notes"});
        requireColumns(out, section, {car, odometer, price, date});
        const QString dateFormat = guessDateFormat(columnValues(section.rows, {date}), kDateFormats);
        for (const AppRow& row : section.rows) {
            FieldReader fields(row, section.header, out);
            AppCost item;
            item.line = row.line;
            item.vehicle = row.value(car);
            item.date = fields.date(date, dateFormat);
            item.amount = fields.number(price, u'.');
            const std::optional<double> odo = fields.number(odometer, u'.');
            if (item.vehicle.isEmpty())
                fields.fail(u"не заполнено поле «car_name»"_s);
            if (!fields.done())
                continue;
            addVehicle(out, item.vehicle, row.value(model));
            QStringList titles;
            // Each key is trimmed and made readable by humanized(), so "oil_change, air_filter"
            // becomes "Oil change, Air filter". With no sub types the list stays empty and the
            // service type becomes the title.
            for (const QString& key : row.value(subTypes).split(u',', Qt::SkipEmptyParts))
                titles << humanized(key);
            item.category = humanized(row.value(type));
            item.title = titles.isEmpty() ? item.category : titles.join(u", "_s);
            // Relies on the distance unit that read() has set before this call, since no column
            // here names one.
            item.odometerKm = odometerInKm(odo, out.distance);
            item.comment = joinComment(row.value(notes), row.value(tags));
            out.costs.push_back(std::move(item));
        }
        if (const int gps = countFilled(section.rows, section.column({"latitude"})); gps > 0)
            out.notCarried << u"координаты GPS расходов: %1"_s.arg(gps);
    }
};

} // namespace

// Gives the caller ownership of a new reader, whose class is hidden in this source.
std::unique_ptr<AppReader> makeFuellyReader()
{
    return std::make_unique<FuellyReader>();
}

} // namespace transfer
