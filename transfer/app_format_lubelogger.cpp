// LubeLogger's CSV exports, one file per kind of record: fuel, service/repair/upgrade (one
// header for the three), odometer. Dates in the server's short date format, costs possibly
// with a currency sign and digit groups, True/False. No unit and no vehicle in the file.

#include "transfer/app_formats.h"
#include "transfer/app_values.h"

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

enum class Kind { Fuel, Service, Odometer, None };

// A value such as 3/4/2024 fits both of the first two formats, so one date cannot settle the order
// of day and month; read() therefore guesses from the whole column.
const QStringList kDateFormats {u"M/d/yyyy"_s, u"d/M/yyyy"_s, u"yyyy-MM-dd"_s, u"d.M.yyyy"_s, u"d-M-yyyy"_s,
    u"yyyy/M/d"_s, u"M/d/yy"_s, u"d.M.yy"_s};

// Compares the start of the header with spaces dropped and case folded, so "Fuel Consumed" and
// "fuelconsumed" are equal and extra columns at the end do no harm. The matched prefix also fixes
// the positions that the readers below use by number; changing a prefix means checking those
// indexes.
Kind kindOf(const QStringList& header)
{
    const QString joined = header.join(u',').remove(u' ').toCaseFolded();
    if (joined.startsWith(u"date,odometer,fuelconsumed,cost"_s))
        return Kind::Fuel;
    if (joined.startsWith(u"date,description,cost,notes,odometer"_s))
        return Kind::Service;
    if (joined.startsWith(u"date,initialodometer,odometer"_s))
        return Kind::Odometer;
    return Kind::None;
}

class LubeLoggerReader final : public AppReader
{
public:
    AppFormat format() const override { return AppFormat::LubeLogger; }

    bool recognises(const AppFile& file) const override
    {
        QString header = file.firstLines.value(0);
        // Quotes are stripped from a copy, since remove() edits in place. A file without a first
        // line gives an empty header and so Kind::None.
        return kindOf(header.remove(u'"').split(u',')) != Kind::None;
    }

    void read(const AppFile& file, AppExport& out) const override
    {
        const std::vector<AppRow> rows = splitAppRows(file.text, u',');
        const AppSection section {QString(), rows.front().line, rows.front().fields, {rows.begin() + 1, rows.end()}};
        // The records below leave their vehicle name unset, and this unnamed vehicle is what they
        // resolve to when the import is planned.
        out.vehicles.push_back(AppVehicle {});
        // Has to run before the rows are read: their volumes and distances are converted by
        // out.volume and out.distance.
        takeUnits(file, out, DistanceUnit::Km, VolumeUnit::Litre);
        const QString dateFormat = guessDateFormat(columnValues(section.rows, {0}), kDateFormats);
        const int cost = section.column({"Cost"});
        // An odometer file has no Cost column, so column 2, its Odometer, shows the decimal mark
        // instead.
        const QChar decimal = guessDecimal(columnValues(section.rows, {cost >= 0 ? cost : 2}));
        // The first amount that yields a currency sets it for the whole file.
        for (const QString& amount : columnValues(section.rows, {cost}))
            if (out.currency.isEmpty())
                out.currency = currencyOf(amount);
        switch (kindOf(section.header)) {
        case Kind::Fuel:
            readFuel(section, dateFormat, decimal, out);
            break;
        case Kind::Service:
            readService(section, dateFormat, decimal, out);
            break;
        case Kind::Odometer:
            readOdometer(section, dateFormat, decimal, out);
            break;
        case Kind::None:
            break;
        }
    }

private:
    static void readFuel(const AppSection& section, const QString& dateFormat, QChar decimal, AppExport& out)
    {
        const int notes = section.column({"Notes"});
        const int tags = section.column({"Tags"});
        for (const AppRow& row : section.rows) {
            FieldReader fields(row, section.header, out);
            AppFillUp fill;
            fill.line = row.line;
            fill.date = fields.date(0, dateFormat);
            const std::optional<double> odometer = fields.number(1, decimal);
            // Litres are required, so once done() has returned true the optional holds a value and
            // *litres below is valid. An empty odometer or cost is no fault.
            const std::optional<double> litres = fields.number(2, decimal, true);
            fill.total = fields.number(3, decimal);
            if (!fields.done())
                continue;
            fill.litres = toLitres(*litres, out.volume);
            fill.odometerKm = odometerInKm(odometer, out.distance);
            // An optional without a value does not equal false, so a fill-up becomes partial just
            // when the mark is read as "no"; a mark that gives no value leaves it full.
            fill.partial = parseAppYesNo(row.value(section.column({"IsFillToFull"}))) == false;
            fill.missed = parseAppYesNo(row.value(section.column({"MissedFuelUp"}))).value_or(false);
            fill.notes = joinComment(row.value(notes), row.value(tags));
            out.fillUps.push_back(std::move(fill));
        }
    }

    static void readService(const AppSection& section, const QString& dateFormat, QChar decimal, AppExport& out)
    {
        for (const AppRow& row : section.rows) {
            FieldReader fields(row, section.header, out);
            AppCost item;
            item.line = row.line;
            item.date = fields.date(0, dateFormat);
            item.amount = fields.number(2, decimal);
            const std::optional<double> odometer = fields.number(4, decimal);
            // Checked last, and the first fault of a row is the one kept: with a bad date and no
            // description, the date is reported.
            if (row.value(1).isEmpty())
                fields.fail(u"не заполнено поле «Description»"_s);
            if (!fields.done())
                continue;
            item.title = row.value(1);
            item.odometerKm = odometerInKm(odometer, out.distance);
            item.comment = joinComment(row.value(3), row.value(5));
            out.costs.push_back(std::move(item));
        }
    }

    static void readOdometer(const AppSection& section, const QString& dateFormat, QChar decimal, AppExport& out)
    {
        for (const AppRow& row : section.rows) {
            FieldReader fields(row, section.header, out);
            AppReading reading;
            reading.line = row.line;
            reading.date = fields.date(0, dateFormat);
            // Column 1, InitialOdometer, is left unread. The reading is required, which makes
            // *odometer valid after done().
            const std::optional<double> odometer = fields.number(2, decimal, true);
            if (!fields.done())
                continue;
            reading.odometerKm = toKm(*odometer, out.distance);
            out.readings.push_back(reading);
        }
    }
};

} // namespace

std::unique_ptr<AppReader> makeLubeLoggerReader()
{
    return std::make_unique<LubeLoggerReader>();
}

} // namespace transfer
