// aCar's CSV export: titled sections ("Metadata" with the date format, "Vehicles", "Fill-Up
// Records", "Event Records", "Trip Records"), every field quoted; units written on every record;
// amounts like "$79.78" and readings like "106,421"; Yes/No.

#include "transfer/app_formats.h"
#include "transfer/app_values.h"

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

// read() picks sections by index into this list, and the row test there accepts these strings as
// titles, so the order and the exact spelling both matter.
const QStringList kTitles {u"Metadata"_s, u"Vehicles"_s, u"Fill-Up Records"_s, u"Event Records"_s, u"Trip Records"_s};

// Returns a pointer into the caller's vector, valid while that vector lives unchanged. The
// comparison is exact, the first of two equal titles wins, and null means the export has no such
// section.
const AppSection* sectionOf(const std::vector<AppSection>& sections, const QString& title)
{
    for (const AppSection& section : sections)
        if (section.title == title)
            return &section;
    return nullptr;
}

// Text without "mile" in it, an empty field included, counts as kilometres.
DistanceUnit distanceOf(const QString& text)
{
    return text.contains(u"MILE"_s, Qt::CaseInsensitive) ? DistanceUnit::Mile : DistanceUnit::Km;
}

// The gallon test comes first, so "US" matters only for gallons. "Gallon (US)" gives UsGallon, a
// gallon without "US" gives UkGallon, and everything else gives Litre.
VolumeUnit volumeOf(const QString& text)
{
    if (!text.contains(u"GAL"_s, Qt::CaseInsensitive))
        return VolumeUnit::Litre;
    return text.contains(u"US"_s, Qt::CaseInsensitive) ? VolumeUnit::UsGallon : VolumeUnit::UkGallon;
}

// With one part empty, plain concatenation returns the other part alone, so no stray ", " is left
// at either end.
QString joined(const QString& first, const QString& second)
{
    return first.isEmpty() || second.isEmpty() ? first + second : first + u", "_s + second;
}

// Holds no state of its own: read() splits the text into sections, takes the date format from the
// metadata and hands each known section to a static method that appends to the shared AppExport.
class ACarReader final : public AppReader
{
public:
    AppFormat format() const override { return AppFormat::ACar; }

    bool recognises(const AppFile& file) const override
    {
        QString first = file.firstLines.value(0);
        // The first line alone could open some other program's export, so the second must also
        // mention aCar, in exactly that case.
        return first.remove(u'"').trimmed() == u"Metadata"_s && file.firstLines.value(1).contains(u"aCar"_s);
    }

    void read(const AppFile& file, AppExport& out) const override
    {
        // A row starts a section only if it has a single filled field and that field is a known
        // title. The empty string marks an ordinary row, so a sparse record with one filled field
        // that is no title stays data.
        const std::vector<AppSection> sections = splitSections(splitAppRows(file.text, u','), [](const AppRow& row) {
            return row.filled() == 1 && kTitles.contains(row.value(0)) ? row.value(0) : QString();
        });
        // This default holds when the metadata section, its first row or its "Date Format" value
        // is absent. It has to be settled before the fill-ups and events are read, because both
        // parse their dates with it.
        QString dateFormat = u"M/d/yyyy"_s;
        if (const AppSection* meta = sectionOf(sections, kTitles[0]); meta && !meta->rows.empty())
            if (const QString format = meta->rows.front().value(meta->column({"Date Format"})); !format.isEmpty())
                dateFormat = format;
        if (const AppSection* vehicles = sectionOf(sections, kTitles[1]))
            readVehicles(*vehicles, out);
        if (const AppSection* fills = sectionOf(sections, kTitles[2]))
            readFillUps(*fills, dateFormat, out);
        if (const AppSection* events = sectionOf(sections, kTitles[3]))
            readEvents(*events, dateFormat, out);
        // Trips are not imported. Only their number goes to notCarried, and an empty section adds
        // no entry.
        if (const AppSection* trips = sectionOf(sections, kTitles[4]); trips && !trips->rows.empty())
            out.notCarried << u"поездки: %1"_s.arg(trips->rows.size());
    }

private:
    static void readVehicles(const AppSection& section, AppExport& out)
    {
        for (const AppRow& row : section.rows) {
            // Only filled fields are collected, so a vehicle without a make gives "2012, model,
            // plate" with no doubled comma.
            QStringList details;
            for (const char* field : {"Year", "Make", "Model", "License Plate"})
                if (const QString value = row.value(section.column({field})); !value.isEmpty())
                    details << value;
            out.vehicles.push_back(AppVehicle {row.value(section.column({"Name"})), details.join(u", "_s)});
        }
        // The export-wide units come from the first vehicle. Fill-ups and events do not use them
        // for conversion, since each record names its own units.
        if (!section.rows.empty()) {
            out.distance = distanceOf(section.rows.front().value(section.column({"Distance Unit"})));
            out.volume = volumeOf(section.rows.front().value(section.column({"Volume Unit"})));
        }
    }

    static void readFillUps(const AppSection& section, const QString& dateFormat, AppExport& out)
    {
        const int vehicle = section.column({"Vehicle"});
        const int date = section.column({"Date"});
        const int odometer = section.column({"Odometer Reading"});
        const int volume = section.column({"Volume"});
        const int perUnit = section.column({"Price per Unit"});
        const int total = section.column({"Total Cost"});
        // Price and total are not in the list: a fill-up can be imported without a cost, but not
        // without these four columns.
        requireColumns(out, section, {vehicle, date, odometer, volume});
        // The decimal mark is guessed from three whole columns, because one value such as "1,234"
        // can be read two ways. The odometer is then read with the same mark: once that is a
        // point, the comma in "106,421" can only be grouping.
        const QChar decimal = guessDecimal(columnValues(section.rows, {volume, perUnit, total}));
        for (const AppRow& row : section.rows) {
            FieldReader fields(row, section.header, out);
            AppFillUp fill;
            fill.line = row.line;
            fill.vehicle = row.value(vehicle);
            fill.date = fields.date(date, dateFormat);
            // The last argument marks the volume as required. The dereference of amount further
            // down relies on done() having turned away a row without it.
            const std::optional<double> amount = fields.number(volume, decimal, true);
            const std::optional<double> price = fields.number(perUnit, decimal);
            fill.total = fields.number(total, decimal);
            const std::optional<double> odo = fields.number(odometer, decimal);
            // A row that fails is left out whole, and reading goes on with the next one.
            if (!fields.done())
                continue;
            fill.litres = toLitres(*amount, volumeOf(row.value(section.column({"Volume Unit"}))));
            // The price is per unit of the file, so it multiplies the volume as written and not
            // the litres: 10 US gallons at 3.50 cost 35.00, while 37.85 litres would give about
            // 132.5. A total of zero counts as present and is kept.
            if (!fill.total && price)
                fill.total = *amount * *price;
            // The first accepted row that yields a currency sets it for the whole export; later
            // rows no longer look.
            if (out.currency.isEmpty())
                out.currency = currencyOf(row.value(total));
            fill.odometerKm = odometerInKm(odo, distanceOf(row.value(section.column({"Distance Unit"}))));
            // An answer that is neither yes nor no counts as "no" here and below, which makes the
            // fill-up a full one with none missed before it.
            fill.partial = parseAppYesNo(row.value(section.column({"Partial Fill-Up?"}))).value_or(false);
            fill.missed = parseAppYesNo(row.value(section.column({"Previously Missed Fill-Ups?"}))).value_or(false);
            fill.station = joined(
                row.value(section.column({"Fuel Brand"})), row.value(section.column({"Fueling Station Address"})));
            fill.notes = joinComment(row.value(section.column({"Notes"})), row.value(section.column({"Tags"})));
            out.fillUps.push_back(std::move(fill));
        }
        // One fill-up can hold both the place's and the device's coordinates, so the larger count
        // is taken and not the sum: 10 rows with a place and 8 of them with a device position give
        // 10.
        const int gps = std::max(countFilled(section.rows, section.column({"Place Latitude"})),
            countFilled(section.rows, section.column({"Device Latitude"})));
        if (gps > 0)
            out.notCarried << u"координаты GPS заправок: %1"_s.arg(gps);
    }

    static void readEvents(const AppSection& section, const QString& dateFormat, AppExport& out)
    {
        const int vehicle = section.column({"Vehicle"});
        const int date = section.column({"Date"});
        const int odometer = section.column({"Odometer Reading"});
        const int type = section.column({"Type"});
        const int subTypes = section.column({"Sub Types"});
        const int total = section.column({"Total Cost"});
        const int place = section.column({"Place Name"});
        // The odometer column is not required, so costs can be imported from a section without it.
        requireColumns(out, section, {vehicle, date, total});
        // Only the cost column serves for the guess here, and the odometer is again read with the
        // mark found in it.
        const QChar decimal = guessDecimal(columnValues(section.rows, {total}));
        for (const AppRow& row : section.rows) {
            FieldReader fields(row, section.header, out);
            AppCost item;
            item.line = row.line;
            item.vehicle = row.value(vehicle);
            item.date = fields.date(date, dateFormat);
            item.amount = fields.number(total, decimal);
            const std::optional<double> odo = fields.number(odometer, decimal);
            if (!fields.done())
                continue;
            item.category = row.value(type);
            // An event without sub types is titled by its type, so title and category are then the
            // same text.
            item.title = row.value(subTypes).isEmpty() ? item.category : row.value(subTypes);
            item.place = row.value(place);
            if (out.currency.isEmpty())
                out.currency = currencyOf(row.value(total));
            // The unit is taken from this row, so records kept in miles and in kilometres can
            // stand in one section.
            item.odometerKm = odometerInKm(odo, distanceOf(row.value(section.column({"Distance Unit"}))));
            item.comment = joinComment(row.value(section.column({"Notes"})), row.value(section.column({"Tags"})));
            out.costs.push_back(std::move(item));
        }
    }
};

} // namespace

// ACarReader is local to this source, so other code obtains it here and sees only the AppReader
// interface. The caller owns the result.
std::unique_ptr<AppReader> makeACarReader()
{
    return std::make_unique<ACarReader>();
}

} // namespace transfer
