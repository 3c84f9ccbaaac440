/*
 * Turns parsed exports into a plan of the rows an import would add, without writing to the base.
 * readAppSnapshot() loads the names and duplicate keys the base already has; planAppImport() feeds
 * the exports through one AppPlanner, which matches names, links the dated records to them and
 * collects errors; describeAppPlan() puts the result into words. A row that does not exist yet is
 * referred to by its index in plan.created. Odometer readings wait until the last file has been
 * added, because the highest of a day may come from another file.
 */
#include "transfer/app_import_plan.h"

#include "db/connection/connection.h"
#include "dbase/code_pages.h"
#include "store/dataset_helpers.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

// Scales, rounds and scales back: 7.456 with 2 decimals goes through 745.6 and 746 to 7.46. Halves
// are rounded away from zero.
double rounded(double value, int decimals)
{
    const double factor = std::pow(10.0, decimals);
    return std::round(value * factor) / factor;
}

// The tables keep their text in Windows-1251: a letter it lacks ("ü", "ã") is written without
// its accent, and any other such character as "?"; `changed` tells whether the text changed.
QString fitToTables(const QString& text, bool& changed)
{
    const dbase::detail::CodePage& page = dbase::detail::CodePage::get(1251);
    QByteArray probe;
    // The encoded bytes are not used, the call is just a test: a negative result means that the
    // whole text fits, and it is returned unchanged.
    if (page.encode(text, probe) < 0)
        return text;
    changed = true;
    QString fitted;
    for (const QChar c : text) {
        // A character is tested as it stands before it is taken apart, so "й", which the code page
        // has, keeps its breve.
        probe.clear();
        if (page.encode(QString(c), probe) < 0) {
            fitted += c;
            continue;
        }
        QString plain;
        // The decomposed form of "ü" is "u" followed by a combining mark; dropping the mark leaves
        // "u".
        for (const QChar part : QString(c).normalized(QString::NormalizationForm_KD))
            if (part.category() != QChar::Mark_NonSpacing)
                plain += part;
        probe.clear();
        // "ł" has no decomposition and the code page lacks it, so it becomes "?". The same goes
        // for a lone combining mark, which leaves plain empty.
        fitted += !plain.isEmpty() && page.encode(plain, probe) < 0 ? plain : u"?"_s;
    }
    return fitted;
}

// The prefixes keep row 3 of the base ("id3") apart from planned row 3 ("new3") in the map keys.
QString keyPart(const LinkTarget& target)
{
    return target.id ? u"id%1"_s.arg(*target.id) : u"new%1"_s.arg(target.created);
}

// The units of a file as the plan shows them.
QString unitsText(const AppExport& out)
{
    QString text = unitName(out.distance) + u", "_s + unitName(out.volume);
    if (out.unitsAssumed)
        text += u" (в файле не указаны, приняты)"_s;
    else if (out.unitsGiven)
        text += u" (в файле не указаны, заданы при загрузке)"_s;
    return text;
}

// Builds one plan over several files: call addFile() for each in turn, then finish() once, since
// it moves the plan out. Planned names and readings are shared between the files, so two files
// that name the same new station create one row. The vehicle names and the count of changed texts
// belong to the current file and are reset for the next.
class AppPlanner
{
public:
    AppPlanner(const AppImportOptions& options, const AppBaseSnapshot& base)
        : m_options(options)
        , m_base(base)
    {
    }

    void addFile(const AppExport& out)
    {
        m_file = &m_plan.files.emplace_back();
        // The index is kept besides the pointer because adding a later file may move the vector's
        // elements, while a reading has to find its file again in finish().
        m_fileIndex = int(m_plan.files.size()) - 1;
        m_file->file = out.file;
        m_file->format = out.format;
        m_file->units = unitsText(out);
        m_file->currency = out.currency;
        m_file->encoding = out.encoding;
        m_file->errors = out.errors;
        m_file->notCarried = out.notCarried;
        // Without a vehicle nothing else of the file is planned; the error noted there is what the
        // user sees.
        if (!planVehicles(out))
            return;
        // Stations go before the fill-ups so that a new place is created with its comment; a
        // fill-up at the same station then finds that place.
        for (const AppStation& station : out.stations)
            stationPlace(station.name, station.comment);
        // Keeps the order of out.recurring, because a cost names its job by position in that list.
        // A negative position means no job and passes a null link.
        std::vector<LinkTarget> jobs;
        for (const AppRecurring& item : out.recurring)
            jobs.push_back(job(item));
        for (const AppFillUp& fill : out.fillUps)
            addFillUp(fill);
        for (const AppCost& cost : out.costs)
            addCost(cost, cost.recurring >= 0 ? jobs.at(std::size_t(cost.recurring)) : LinkTarget {});
        // An unknown vehicle is reported here because addReading() drops a null link without a
        // word.
        for (const AppReading& reading : out.readings) {
            if (vehicleOf(reading.vehicle).isNull())
                unknownVehicle(reading.line, reading.vehicle);
            addReading(vehicleOf(reading.vehicle), reading.date, reading.odometerKm, reading.line);
        }
        noteWhatIsNotCarried(out);
    }

    AppImportPlan finish()
    {
        // A reading is counted for the file whose value won the day, so a file may show fewer
        // readings than it has odometer values.
        for (const auto& [key, reading] : m_readings) {
            AppPlanRow row {u"run"_s, m_plan.files[std::size_t(reading.file)].file, reading.line,
                {{u"date2"_s, reading.date}, {u"value"_s, rounded(reading.km, 1)}}, {{u"trid"_s, reading.vehicle}}};
            ++m_plan.files[std::size_t(reading.file)].readings;
            addDated(std::move(row), reading.file);
        }
        return std::move(m_plan);
    }

private:
    struct Reading
    {
        LinkTarget vehicle;
        QDate date;
        double km = 0;
        int line = 0;
        int file = 0;
    };

    // Each vehicle the file names, matched by name or planned; a file that names none needs
    // the vehicle given by the user.
    bool planVehicles(const AppExport& out)
    {
        // The names are those of one file: the same name in another file may be mapped to a
        // different vehicle.
        m_vehicles.clear();
        const bool oneVehicle = out.vehicles.size() <= 1;
        for (const AppVehicle& vehicle : out.vehicles) {
            // The user's name for this very vehicle comes first, then the general vehicle option,
            // then the name in the file. The general option applies just when the file has at most
            // one vehicle; with two it would merge their records into one.
            const auto chosen = m_options.vehicleNames.find(vehicle.name);
            const QString name = chosen != m_options.vehicleNames.end() && !chosen->second.trimmed().isEmpty()
                ? chosen->second.trimmed()
                : oneVehicle && !m_options.vehicle.trimmed().isEmpty() ? m_options.vehicle.trimmed()
                                                                       : vehicle.name.trimmed();
            if (name.isEmpty()) {
                m_file->errors.insert(m_file->errors.begin(),
                    AppRowError {0, u"файл не называет транспорт: укажите, к какому транспорту его загрузить"_s});
                return false;
            }
            const LinkTarget target = named(u"trans"_s, name, {}, {});
            // Stored under the file's own name, not the chosen one, because that is how the file's
            // records refer to the vehicle.
            m_vehicles[vehicle.name] = target;
            m_file->vehicles << u"%1 → %2%3"_s.arg(vehicle.name.isEmpty() ? u"(без названия)"_s : vehicle.name, name,
                target.id ? u" (есть в базе)"_s : u" (новый)"_s);
        }
        return true;
    }

    // With a single vehicle in the file, a record with an empty or different name still goes to
    // it. With several, an unmatched name gives a null link, which the callers report as an error.
    LinkTarget vehicleOf(const QString& name) const
    {
        const auto found = m_vehicles.find(name);
        if (found != m_vehicles.end())
            return found->second;
        return m_vehicles.size() == 1 ? m_vehicles.begin()->second : LinkTarget {};
    }

    // A named row of the base, one planned already, or a new one planned now.
    LinkTarget named(const QString& table, const QString& givenName, std::map<QString, QVariant> values,
        std::map<QString, LinkTarget> links)
    {
        // Fitted before the lookup, so the name is compared in the form in which the tables can
        // hold it.
        const QString name = fit(givenName);
        const bool isJob = table == u"work"_s;
        const LinkTarget vehicle = isJob ? links[u"trid"_s] : LinkTarget {};
        // The 0x1F separator keeps table and name from running together. A job also carries its
        // vehicle, so an "Oil change" planned for two new vehicles makes two rows.
        QString key = table + QChar(0x1F) + foldedName(name);
        if (isJob)
            key += QChar(0x1F) + keyPart(vehicle);
        if (const auto made = m_made.find(key); made != m_made.end())
            return made->second;
        // A row of the base is linked as it is: the values and links passed in are dropped, so an
        // import does not alter existing names, comments or intervals.
        if (const NamedRow* row = existing(table, name, vehicle))
            return m_made[key] = LinkTarget {row->id, -1};
        values[u"name"_s] = name.trimmed();
        m_plan.created.push_back(AppPlanRow {table, m_file->file, 0, std::move(values), std::move(links)});
        ++m_plan.newRows[table];
        // The index stays valid because plan.created is only appended to. Linked rows are made
        // before the row that links to them, so their indexes are lower.
        return m_made[key] = LinkTarget {std::nullopt, int(m_plan.created.size()) - 1};
    }

    // Looks in the snapshot alone, not among planned rows. For a job the first match in the list
    // wins, be it the vehicle's own or a general one, and a stored vehicle of 0 means the same as
    // none.
    const NamedRow* existing(const QString& table, const QString& name, const LinkTarget& vehicle) const
    {
        const auto rows = m_base.named.find(table);
        if (rows == m_base.named.end())
            return nullptr;
        if (table != u"work"_s)
            return findNamedRow(rows->second, name);
        // A job of the vehicle, or one for every vehicle; a new vehicle has none of its own.
        for (const NamedRow& row : rows->second)
            if (foldedName(row.name) == foldedName(name)
                && ((vehicle.id && row.vehicle == vehicle.id) || !row.vehicle || *row.vehicle == 0))
                return &row;
        return nullptr;
    }

    LinkTarget stationPlace(const QString& name, const QString& comment = {})
    {
        if (name.trimmed().isEmpty())
            return {};
        const QString key = u"place"_s + QChar(0x1F) + foldedName(name);
        // Checked ahead of named() so that the station kind is looked up or created just for a new
        // place; otherwise an import whose stations are all known could still add a kind.
        if (!m_made.count(key) && !existing(u"place"_s, name, {})) {
            const LinkTarget kind = named(u"ptype"_s, QString::fromUtf8(kStationKindName), {}, {});
            std::map<QString, QVariant> values;
            if (!comment.isEmpty())
                values[u"comment"_s] = fit(comment);
            return named(u"place"_s, name, std::move(values), {{u"ptid"_s, kind}});
        }
        return named(u"place"_s, name, {}, {});
    }

    LinkTarget kindOfJob(const QString& category)
    {
        return category.trimmed().isEmpty() ? LinkTarget {} : named(u"wtype"_s, category, {}, {});
    }

    LinkTarget job(const AppRecurring& item)
    {
        std::map<QString, LinkTarget> links {{u"trid"_s, vehicleOf(item.vehicle)}};
        if (const LinkTarget kind = kindOfJob(item.category); !kind.isNull())
            links[u"wtid"_s] = kind;
        // The period is stored in years with one decimal: 6 months become 0.5, and 1 month becomes
        // 0.1. The distance is rounded to a whole number.
        return named(u"work"_s, item.title,
            {{u"run"_s, std::round(item.everyKm)}, {u"period"_s, rounded(item.everyMonths / 12.0, 1)}},
            std::move(links));
    }

    void addFillUp(const AppFillUp& fill)
    {
        // Zero or negative litres are an error of the row, and nothing of it is planned, its
        // odometer value included.
        if (fill.litres <= 0) {
            m_file->errors.push_back(AppRowError {fill.line, u"заправка без объёма топлива"_s});
            return;
        }
        const LinkTarget vehicle = vehicleOf(fill.vehicle);
        if (vehicle.isNull())
            return unknownVehicle(fill.line, fill.vehicle);
        AppPlanRow row {u"fuel"_s, m_file->file, fill.line,
            {{u"date2"_s, fill.date}, {u"volume"_s, rounded(fill.litres, 2)}}, {{u"trid"_s, vehicle}}};
        // An absent total leaves the value out of the row instead of writing 0, which would read
        // as a free fill-up.
        if (fill.total)
            row.values[u"sum1"_s] = rounded(*fill.total, 2);
        if (const LinkTarget place = stationPlace(fill.station); !place.isNull())
            row.links[u"pid"_s] = place;
        ++m_file->fillUps;
        addDated(std::move(row), m_fileIndex);
        // The fuel row has no field for the odometer, so the value goes on as a separate reading
        // of that day.
        if (fill.odometerKm)
            addReading(vehicle, fill.date, *fill.odometerKm, fill.line);
    }

    void addCost(const AppCost& cost, const LinkTarget& job)
    {
        const LinkTarget vehicle = vehicleOf(cost.vehicle);
        if (vehicle.isNull())
            return unknownVehicle(cost.line, cost.vehicle);
        AppPlanRow row {u"pay"_s, m_file->file, cost.line, {{u"date2"_s, cost.date}, {u"name"_s, fit(cost.title)}},
            {{u"trid"_s, vehicle}}};
        if (cost.amount)
            row.values[u"value1"_s] = rounded(*cost.amount, 2);
        QStringList comment;
        if (!cost.comment.isEmpty())
            comment << cost.comment;
        // kindOfJob() is called for its effect: the category enters the kinds of work if it is
        // new, though this row does not link to it. With a job the category is not repeated, as
        // the job is linked instead.
        if (job.isNull()) {
            // A purchase has no kind of its own: the category stays in its comment.
            kindOfJob(cost.category);
            if (!cost.category.isEmpty())
                comment << u"Категория: "_s + cost.category;
        } else {
            row.links[u"wid"_s] = job;
        }
        if (!comment.isEmpty())
            row.values[u"comment"_s] = fit(comment.join(u"\n"_s));
        // Unlike stationPlace(), this creates a new place without a kind, since a cost does not
        // tell what sort of place it was.
        if (!cost.place.trimmed().isEmpty())
            row.links[u"pid"_s] = named(u"place"_s, cost.place, {}, {});
        ++m_file->purchases;
        addDated(std::move(row), m_fileIndex);
        if (cost.odometerKm)
            addReading(vehicle, cost.date, *cost.odometerKm, cost.line);
    }

    QString fit(const QString& text)
    {
        bool changed = false;
        QString fitted = fitToTables(text, changed);
        // Counts texts, not characters: a note with five replaced letters adds 1.
        m_fitted += changed ? 1 : 0;
        return fitted;
    }

    void unknownVehicle(int line, const QString& name)
    {
        m_file->errors.push_back(AppRowError {line, u"транспорта «%1» нет среди транспорта файла"_s.arg(name)});
    }

    // One reading per vehicle and day: the highest of the day, from whichever file.
    void addReading(const LinkTarget& vehicle, const QDate& date, double km, int line)
    {
        if (vehicle.isNull() || !date.isValid())
            return;
        // The ISO date makes the map run through a vehicle's days in order, and finish() writes
        // its rows in that order.
        const QString key = keyPart(vehicle) + QChar(0x1F) + date.toString(Qt::ISODate);
        const auto found = m_readings.find(key);
        // For 84200 and 84350 on one day the second stays. On a tie the earlier record keeps its
        // place, and with it the file and line shown for the row.
        if (found == m_readings.end() || found->second.km < km)
            m_readings[key] = Reading {vehicle, date, km, line, m_fileIndex};
    }

    // Takes the file by index because finish() adds readings to files planned earlier, when m_file
    // points at the last one. The row is a copy, changed here before it is stored.
    void addDated(AppPlanRow row, int file)
    {
        AppFilePlan& plan = m_plan.files[std::size_t(file)];
        const QDate date = row.values[u"date2"_s].toDate();
        if (date.isValid()) {
            plan.first = plan.first.isValid() ? std::min(plan.first, date) : date;
            plan.last = plan.last.isValid() ? std::max(plan.last, date) : date;
        }
        const LinkTarget vehicle = row.links[u"trid"_s];
        // A vehicle planned as new has no rows in the base, so there is nothing to compare with.
        if (vehicle.id) {
            const ImportKind kind = row.table == u"fuel"_s ? ImportKind::Fuel
                : row.table == u"run"_s                    ? ImportKind::Run
                                                           : ImportKind::Pay;
            // Built from the rounded values, those that would be written. The comparison is with
            // the base alone: two equal rows within the imported files are not marked.
            const QString key = duplicateKey(kind, vehicle.id, store::DateToKey(date), row.values);
            const auto keys = m_base.existing.find(row.table);
            row.duplicate = keys != m_base.existing.end() && keys->second.count(key) > 0;
        }
        // A duplicate stays in plan.rows with its flag and is counted apart, so whoever writes the
        // plan has to look at the flag.
        ++(row.duplicate ? m_plan.duplicates : m_plan.toWrite);
        plan.duplicates += row.duplicate ? 1 : 0;
        m_plan.rows.push_back(std::move(row));
    }

    void noteWhatIsNotCarried(const AppExport& out)
    {
        if (m_fitted > 0)
            m_file->notCarried
                << u"знаки, которых нет в кодировке базы (записаны без надстрочных знаков или «?»): в %1 текстах"_s.arg(
                       m_fitted);
        // Reset here, after the file's texts have been fitted, so that the next file starts its
        // own count.
        m_fitted = 0;
        int partial = 0, missed = 0, notes = 0;
        for (const AppFillUp& fill : out.fillUps) {
            partial += fill.partial ? 1 : 0;
            missed += fill.missed ? 1 : 0;
            notes += fill.notes.isEmpty() ? 0 : 1;
        }
        if (partial > 0)
            m_file->notCarried << u"отметки «неполный бак»: %1"_s.arg(partial);
        if (missed > 0)
            m_file->notCarried << u"отметки «пропущенная заправка»: %1"_s.arg(missed);
        if (notes > 0)
            m_file->notCarried << u"заметки к заправкам: %1"_s.arg(notes);
    }

    // Both are held by reference, so the options and the snapshot have to outlive the planner.
    const AppImportOptions& m_options;
    const AppBaseSnapshot& m_base;
    AppImportPlan m_plan;
    // Valid while its file is being added; the next addFile() may move the element and sets the
    // pointer anew.
    AppFilePlan* m_file = nullptr;
    int m_fileIndex = 0;
    int m_fitted = 0; // texts of the file changed to fit the tables' code page
    std::map<QString, LinkTarget> m_vehicles; // by the file's name of the vehicle
    std::map<QString, LinkTarget> m_made; // table, folded name (jobs: and vehicle)
    std::map<QString, Reading> m_readings; // vehicle, day
};

std::vector<NamedRow> readNamedTable(db::Connection& connection, const QString& table)
{
    std::vector<NamedRow> rows;
    // The table name goes into the SQL text itself, so it has to be a fixed name from the code, as
    // both callers pass.
    db::ResultSet result = connection.query(u"select id, name from %1 order by id"_s.arg(table));
    // A null name is read as an empty string, and the vehicle stays unset because these tables are
    // not tied to one.
    while (result.next())
        rows.push_back(NamedRow {result.integer(0), result.isNull(1) ? QString() : result.text(1), std::nullopt});
    return rows;
}

} // namespace

bool AppImportPlan::hasErrors() const
{
    // Works because the message has at least its fixed text, so an empty string can only mean that
    // no file has an error.
    return !firstError().isEmpty();
}

QString AppImportPlan::firstError() const
{
    for (const AppFilePlan& file : files)
        if (!file.errors.empty()) {
            const AppRowError& error = file.errors.front();
            return error.line > 0 ? u"%1, строка %2: %3"_s.arg(file.file).arg(error.line).arg(error.reason)
                                  : u"%1: %2"_s.arg(file.file, error.reason);
        }
    return {};
}

// The map keys have to be the table names the planner uses; under another key, a known name would
// be planned as new and a repeated row would not be recognised. The payment snapshot already
// brings vehicles, places and jobs, so just the two lists of kinds are queried separately.
AppBaseSnapshot readAppSnapshot(db::Connection& connection)
{
    AppBaseSnapshot snapshot;
    const BaseSnapshot pay = readSnapshot(connection, ImportKind::Pay);
    snapshot.named[u"trans"_s] = pay.named[std::size_t(LinkTable::Vehicle)];
    snapshot.named[u"place"_s] = pay.named[std::size_t(LinkTable::Place)];
    snapshot.named[u"work"_s] = pay.named[std::size_t(LinkTable::Job)];
    snapshot.named[u"ptype"_s] = readNamedTable(connection, u"ptype"_s);
    snapshot.named[u"wtype"_s] = readNamedTable(connection, u"wtype"_s);
    snapshot.existing[u"pay"_s] = pay.existingRows;
    snapshot.existing[u"fuel"_s] = readSnapshot(connection, ImportKind::Fuel).existingRows;
    snapshot.existing[u"run"_s] = readSnapshot(connection, ImportKind::Run).existingRows;
    return snapshot;
}

// The order of the exports matters: the first file to use a new name creates its row, and equal
// readings of a day stay with the earlier file.
AppImportPlan planAppImport(
    const std::vector<AppExport>& exports, const AppImportOptions& options, const AppBaseSnapshot& base)
{
    AppPlanner planner(options, base);
    for (const AppExport& out : exports)
        planner.addFile(out);
    return planner.finish();
}

namespace {

QString tableTitle(const QString& table)
{
    static const std::map<QString, QString> titles {{u"trans"_s, u"транспорт"_s}, {u"place"_s, u"места"_s},
        {u"ptype"_s, u"виды мест"_s}, {u"wtype"_s, u"виды работ"_s}, {u"work"_s, u"работы"_s}};
    const auto found = titles.find(table);
    // A table without a title is shown by its own name, so a new kind of row still appears in the
    // summary.
    return found == titles.end() ? table : found->second;
}

QString dateText(const QDate& date)
{
    return date.toString(u"dd.MM.yyyy"_s);
}

} // namespace

QStringList describeAppPlan(const AppImportPlan& plan)
{
    QStringList lines;
    for (const AppFilePlan& file : plan.files) {
        lines << u"Файл %1"_s.arg(file.file);
        QString app = u"  Программа: %1; единицы: %2; кодировка: %3"_s.arg(
            appFormatName(file.format), file.units, file.encoding);
        if (!file.currency.isEmpty())
            app += u"; валюта файла: %1"_s.arg(file.currency);
        lines << app;
        for (const QString& vehicle : file.vehicles)
            lines << u"  Транспорт: %1"_s.arg(vehicle);
        // The first three numbers include duplicates, and the fourth tells how many of them the
        // base already has.
        lines << u"  Заправок: %1, показаний пробега: %2, покупок: %3; уже есть в базе: %4"_s.arg(file.fillUps)
                     .arg(file.readings)
                     .arg(file.purchases)
                     .arg(file.duplicates);
        // The first and last dates are set together in addDated(), so testing one is enough; a
        // file without valid dates gets no such line.
        if (file.first.isValid())
            lines << u"  Даты: %1 - %2"_s.arg(dateText(file.first), dateText(file.last));
        if (!file.notCarried.isEmpty())
            lines << u"  Не переносится: %1"_s.arg(file.notCarried.join(u"; "_s));
        for (const AppRowError& error : file.errors)
            lines << (error.line > 0 ? u"  Строка %1: %2"_s.arg(error.line).arg(error.reason) : u"  "_s + error.reason);
    }
    // These totals are for the whole plan, since a new name may be shared by several files and
    // belongs to none of them alone.
    QStringList made;
    for (const auto& [table, count] : plan.newRows)
        made << u"%1: %2"_s.arg(tableTitle(table)).arg(count);
    QString total = u"Будет записано строк: %1, уже есть в базе: %2"_s.arg(plan.toWrite).arg(plan.duplicates);
    if (!made.isEmpty())
        total += u"; новые %1"_s.arg(made.join(u", "_s));
    lines << total;
    return lines;
}

} // namespace transfer
