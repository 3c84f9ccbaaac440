// Spritmonitor's fuelings export: ";" between fields, decimal comma, dates dd.MM.yyyy, German or
// English headers, UTF-8 or Windows-1252; "Tankart"/"Type" 1 full, 2 partial, 3 the first
// fill-up; newest first. The file names no vehicle and no unit: kilometres and litres.

#include "transfer/app_formats.h"
#include "transfer/app_values.h"

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

// The German export writes decimal commas; the English one may write points.
const QStringList kDateFormats {u"dd.MM.yyyy"_s, u"MM/dd/yyyy"_s, u"yyyy-MM-dd"_s};

class SpritmonitorReader final : public AppReader
{
public:
    AppFormat format() const override { return AppFormat::Spritmonitor; }

    bool recognises(const AppFile& file) const override
    {
        const QString header = file.firstLines.value(0);
        // The leading column names decide, together with their semicolons; a header that starts
        // with other columns is not taken, whatever follows.
        return header.startsWith(u"Datum;Km-Stand;"_s, Qt::CaseInsensitive)
            || header.startsWith(u"Date;Odometer;Trip;"_s, Qt::CaseInsensitive);
    }

    void read(const AppFile& file, AppExport& out) const override
    {
        const std::vector<AppRow> rows = splitAppRows(file.text, u';');
        const AppSection section {QString(), rows.front().line, rows.front().fields, {rows.begin() + 1, rows.end()}};
        // Columns are looked up by their German or English names, so one body reads both exports.
        // A name that is not found gives a negative index.
        const int date = section.column({"Datum", "Date"});
        const int odometer = section.column({"Km-Stand", "Odometer"});
        const int quantity = section.column({"Spritmenge", "Quantity"});
        const int cost = section.column({"Kosten", "Total price"});
        const int currency = section.column({"Währung", "Currency"});
        const int type = section.column({"Tankart", "Type"});
        const int notes = section.column({"Bemerkung", "Note", "Notes", "Comment"});
        const int station = section.column({"Tankstelle", "Company"});
        const int town = section.column({"Ort", "Location"});
        // Throws before this method has added anything to the export when one of these four is
        // absent. The remaining columns are optional.
        requireColumns(out, section, {date, odometer, quantity, cost});
        out.vehicles.push_back(AppVehicle {});
        takeUnits(file, out, DistanceUnit::Km, VolumeUnit::Litre);
        const QChar decimal = guessDecimal(columnValues(section.rows, {quantity, cost}), u',');
        // The three formats use different separators, so a date like 03.04.2024 fits just one of
        // them.
        const QString dateFormat = guessDateFormat(columnValues(section.rows, {date}), kDateFormats);
        for (const AppRow& row : section.rows) {
            FieldReader fields(row, section.header, out);
            AppFillUp fill;
            fill.line = row.line;
            fill.date = fields.date(date, dateFormat);
            // Required, which is what makes *litres valid once done() has returned true; cost and
            // odometer may be empty.
            const std::optional<double> litres = fields.number(quantity, decimal, true);
            fill.total = fields.number(cost, decimal);
            const std::optional<double> odo = fields.number(odometer, decimal);
            if (!fields.done())
                continue;
            fill.litres = toLitres(*litres, out.volume);
            fill.odometerKm = odometerInKm(odo, out.distance);
            // Just "2" marks a partial fill; the first fill-up ("3") and an empty value count as
            // full.
            fill.partial = row.value(type) == u"2"_s;
            // Empty parts are left out so that no stray comma remains: a station with a town gives
            // "Station, Town", a town by itself "Town".
            QStringList where;
            for (const int c : {station, town})
                if (!row.value(c).isEmpty())
                    where << row.value(c);
            fill.station = where.join(u", "_s);
            fill.notes = row.value(notes);
            // The first accepted row with a currency sets it for the file; rows dropped by done()
            // have no say.
            if (out.currency.isEmpty())
                out.currency = row.value(currency);
            out.fillUps.push_back(std::move(fill));
        }
    }
};

} // namespace

std::unique_ptr<AppReader> makeSpritmonitorReader()
{
    return std::make_unique<SpritmonitorReader>();
}

} // namespace transfer
