// Drivvo's export (YYYYMMDD_HHMMSS_DRIVVO.csv): sections titled "##Refuelling", "##Expense",
// "##Service" (and income and routes), translated into the app's language. The refuelling
// header's quoting is broken, so every section is read by position; the file names no vehicle.

#include "transfer/app_formats.h"
#include "transfer/app_values.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

// The first three values must stay in this order, starting at zero: kindOf() casts a section's
// position straight to Kind.
enum class Kind { Refuelling, Expense, Service, Other };

// The app writes yyyy-MM-dd HH:mm:ss; a spreadsheet that saved the file again writes its own.
const QStringList kDateFormats {u"yyyy-MM-dd"_s, u"dd/MM/yyyy"_s, u"MM/dd/yyyy"_s, u"dd.MM.yyyy"_s};

// The section's kind from its title in the languages Drivvo speaks; an unknown title takes the
// place of the first three sections in their order.
Kind kindOf(const QString& title, int index)
{
    // The words below are lower-case stems, so the title is folded first, and "Refuelling" is then
    // found by "refuel". They hold accented and Cyrillic letters, hence the conversion from UTF-8.
    const QString t = title.toCaseFolded();
    for (const char* word : {"refuel", "abastec", "ravitaill", "rifornim", "tank", "заправ"})
        if (t.contains(QString::fromUtf8(word)))
            return Kind::Refuelling;
    for (const char* word : {"expense", "despesa", "gasto", "dépense", "spesa", "ausgabe", "расход"})
        if (t.contains(QString::fromUtf8(word)))
            return Kind::Expense;
    for (const char* word : {"servi", "wartung", "обслуж"})
        if (t.contains(QString::fromUtf8(word)))
            return Kind::Service;
    // These kinds are not imported, yet they must be recognised. Without this list a routes
    // section in second place would fall through to the position rule and be read as expenses.
    for (const char* word : {"income", "receita", "ingreso", "revenu", "entrat", "einnahm", "доход", "route", "rota",
             "ruta", "trajet", "percors", "strecke", "поезд", "маршрут"})
        if (t.contains(QString::fromUtf8(word)))
            return Kind::Other;
    // An unknown title at index 1 becomes Expense; at index 3 or later it becomes Other.
    return index < 3 ? Kind(index) : Kind::Other;
}

// Refuelling columns: odometer, date, then up to three fuel groups of five (fuel, price per
// litre, total, volume, full tank), efficiency, station, reason, notes.
constexpr int kGroupWidth = 5;
constexpr int kGroups = 3;
// Two leading columns, 3 * 5 = 15 group columns and one for efficiency put the station at index
// 18, the reason at 19 and the notes at 20.
constexpr int kStation = 2 + kGroups * kGroupWidth + 1;
constexpr int kReason = kStation + 1;
constexpr int kNotes = kStation + 2;

// Each section goes from its title and position through kindOf() to one of two row readers, which
// address the columns by fixed index.
class DrivvoReader final : public AppReader
{
public:
    AppFormat format() const override { return AppFormat::Drivvo; }

    bool recognises(const AppFile& file) const override
    {
        // Spaces are excluded after the hashes, so "##Refuelling" matches but "## Vehicle", the
        // opening line of a Fuelio backup, does not.
        static const QRegularExpression title(u"^#{1,2}[^#\\s,;]+$"_s);
        QString first = file.firstLines.value(0);
        return title.match(first.remove(u'"').trimmed()).hasMatch();
    }

    void read(const AppFile& file, AppExport& out) const override
    {
        // The title is the text after the last "#", so "##Expense" gives "Expense". A row of bare
        // hashes gives an empty string and therefore starts no section.
        const std::vector<AppSection> sections = splitSections(splitAppRows(file.text, u','), [](const AppRow& row) {
            const QString first = row.value(0);
            return row.filled() == 1 && first.startsWith(u'#') ? first.section(u'#', -1).trimmed() : QString();
        });
        // One unnamed vehicle stands for the whole file. The rows below leave their vehicle name
        // unset, which matches it.
        out.vehicles.push_back(AppVehicle {});
        // The index counts every section, recognised or not, because the position rule in kindOf()
        // depends on it.
        for (int i = 0; i < int(sections.size()); ++i) {
            const AppSection& section = sections[std::size_t(i)];
            switch (kindOf(section.title, i)) {
            case Kind::Refuelling:
                readRefuelling(section, out);
                break;
            case Kind::Expense:
                // Expenses have a reason in column 5 and notes in column 6. Service rows have no
                // reason, so -1 is passed for it and their notes are in column 5.
                readCosts(section, out, 5, 6);
                break;
            case Kind::Service:
                readCosts(section, out, -1, 5);
                break;
            case Kind::Other:
                if (!section.rows.empty())
                    out.notCarried << u"раздел «%1»: %2 строк"_s.arg(section.title).arg(section.rows.size());
                break;
            }
        }
    }

private:
    static void readRefuelling(const AppSection& section, AppExport& out)
    {
        // Columns 3, 4 and 5 are the price, total and volume of the first fuel group; the mark
        // found there is used for the other groups and the odometer too.
        const QChar decimal = guessDecimal(columnValues(section.rows, {3, 4, 5}));
        // The format is guessed from the whole column, since a date like 03/04 fits both day-first
        // and month-first.
        const QString date = guessDateFormat(columnValues(section.rows, {1}), kDateFormats);
        for (const AppRow& row : section.rows) {
            // The header is passed empty because its names cannot be matched to the columns.
            FieldReader fields(row, {}, out);
            AppFillUp fill;
            fill.line = row.line;
            fill.date = fields.date(1, date);
            const std::optional<double> odometer = fields.number(0, decimal);
            double litres = 0, total = 0;
            bool paid = false;
            for (int g = 0; g < kGroups; ++g) {
                // The groups start at columns 2, 7 and 12; the offsets 1 to 4 from there are
                // price, total, volume and full tank.
                const int at = 2 + g * kGroupWidth;
                // Only the first group must have a volume, as a fill-up with a single fuel leaves
                // the others blank.
                const std::optional<double> volume = fields.number(at + 3, decimal, g == 0);
                const std::optional<double> cost = fields.number(at + 2, decimal);
                const std::optional<double> perUnit = fields.number(at + 1, decimal);
                if (!volume || *volume <= 0)
                    continue;
                litres += *volume;
                // Keeps "no cost given" apart from a cost of zero: the total is stored only if
                // some counted group had a total or a price.
                paid = paid || cost || perUnit;
                // A group's own total wins over volume times price. With 30 litres for 60.00 and
                // 10 litres at 1.50 the fill-up has 40 litres and costs 75.00.
                total += cost ? *cost : *volume * perUnit.value_or(0);
                // The comparison holds only for an explicit "no"; a blank or unknown answer does
                // not match. One group that is not full makes the whole fill-up partial.
                if (parseAppYesNo(row.value(at + 4)) == false)
                    fill.partial = true;
            }
            if (!fields.done())
                continue;
            fill.litres = litres;
            if (paid)
                fill.total = total;
            fill.odometerKm = odometerInKm(odometer, DistanceUnit::Km);
            fill.station = row.value(kStation);
            fill.notes = joinComment(row.value(kNotes), QString());
            // The reason is joined in a second step so that it stands before the notes.
            if (!row.value(kReason).isEmpty())
                fill.notes = joinComment(row.value(kReason), fill.notes);
            out.fillUps.push_back(std::move(fill));
        }
    }

    // Expenses and service items: odometer, date, total, type, place, then reason and notes.
    static void readCosts(const AppSection& section, AppExport& out, int reason, int notes)
    {
        const QChar decimal = guessDecimal(columnValues(section.rows, {2}));
        const QString date = guessDateFormat(columnValues(section.rows, {1}), kDateFormats);
        for (const AppRow& row : section.rows) {
            FieldReader fields(row, {}, out);
            AppCost item;
            item.line = row.line;
            item.date = fields.date(1, date);
            item.amount = fields.number(2, decimal);
            const std::optional<double> odometer = fields.number(0, decimal);
            if (!fields.done())
                continue;
            // Without a type the item is named after its section, which also serves as its
            // category, in the language of the export.
            item.title = row.value(3).isEmpty() ? section.title : row.value(3);
            item.category = section.title;
            item.place = row.value(4);
            item.odometerKm = odometerInKm(odometer, DistanceUnit::Km);
            QStringList comment;
            // For services the reason index is -1, and the loop relies on that giving an empty
            // value, which is skipped.
            for (const int c : {reason, notes})
                if (!row.value(c).isEmpty())
                    comment << row.value(c);
            item.comment = comment.join(u"\n"_s);
            out.costs.push_back(std::move(item));
        }
    }
};

} // namespace

// The only way to get a DrivvoReader from outside this source; ownership passes to the caller.
std::unique_ptr<AppReader> makeDrivvoReader()
{
    return std::make_unique<DrivvoReader>();
}

} // namespace transfer
