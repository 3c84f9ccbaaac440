// Works out the plan of an import row by row (see import_plan.h).

#include "transfer/import_plan.h"

#include "store/dataset_helpers.h"
#include "transfer/formula_guard.h"
#include "transfer/import_spool.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

// The first fault found in a row. `field` points into the static list that importFields returns,
// so the pointer stays good for as long as a row is being planned.
struct Refused
{
    Refusal refusal;
    const ImportField* field;
    QString value;
};

// For each field of the kind (in importFields order), the column that fills it, or -1.
std::vector<int> columnsOfFields(ImportKind kind, const ColumnMapping& mapping, const QStringList& header)
{
    const std::vector<ImportField>& fields = importFields(kind);
    std::vector<int> columns(fields.size(), -1);
    for (qsizetype c = 0; c < mapping.size(); ++c) {
        if (mapping[c].trimmed().isEmpty())
            continue;
        const ImportField* field = findImportField(kind, mapping[c]);
        if (!field)
            throw ImportSettingsError(
                u"Поля «%1» нет среди полей, которые можно загрузить"_s.arg(rulmo::valueExcerpt(mapping[c])));
        // findImportField returns a pointer into this same static vector, so the difference is the
        // field's place in it.
        const auto index = std::size_t(field - fields.data());
        // This comes before the range check below; value() gives an empty text for a column past
        // the header, so building the message is harmless there.
        if (columns[index] >= 0)
            throw ImportSettingsError(u"Поле «%1» назначено двум столбцам: «%2» и «%3»"_s.arg(field->caption,
                rulmo::valueExcerpt(header.value(columns[index])), rulmo::valueExcerpt(header.value(c))));
        // Entries past the header are accepted as long as they are blank, since those were skipped
        // above. The message counts columns from 1.
        if (c >= header.size())
            throw ImportSettingsError(u"В файле нет столбца %1"_s.arg(c + 1));
        columns[index] = int(c);
    }
    return columns;
}

// A name of the base: written exactly so first, else the first (lowest id) equal but for case and blanks.
const NamedRow* matchName(const std::vector<NamedRow>& rows, const QString& name)
{
    // With "Home" as id 1 and "home" as id 2, the text "home" finds id 2 in this exact pass, while
    // "HOME" falls through to the folded pass and finds id 1.
    const QString trimmed = name.trimmed();
    for (const NamedRow& row : rows)
        if (row.name.trimmed() == trimmed)
            return &row;
    const QString folded = foldedName(name);
    for (const NamedRow& row : rows)
        if (foldedName(row.name) == folded)
            return &row;
    return nullptr;
}

// Jobs belong to a vehicle: the row's vehicle's own job first, then one for every vehicle, then any.
const NamedRow* matchJob(const std::vector<NamedRow>& rows, const QString& name, const LinkTarget& vehicle)
{
    std::vector<const NamedRow*> own, general, other;
    const QString folded = foldedName(name);
    for (const NamedRow& row : rows) {
        if (foldedName(row.name) != folded)
            continue;
        // The test of vehicle.id matters: two empty optionals compare equal, so without it a job
        // of no vehicle would count as the row's own.
        if (vehicle.id && row.vehicle == vehicle.id)
            own.push_back(&row);
        else if (!row.vehicle || *row.vehicle == 0)
            general.push_back(&row);
        else
            other.push_back(&row);
    }
    // Each tier keeps the order of `rows`, so its front is the lowest id when the rows come from
    // readSnapshot.
    for (const std::vector<const NamedRow*>* tier : {&own, &general, &other})
        if (!tier->empty())
            return tier->front();
    return nullptr;
}

// Builds one plan from rows given to add() in file order, and finish() hands it over. Settings and
// base are held by reference and must outlive the planner. The mapping is checked in the
// constructor, so a bad one throws before any row is planned. Names to be created are remembered
// across rows, so later rows share the new row that the first mention planned.
class Planner
{
public:
    Planner(const QStringList& header, const ImportSettings& settings, const BaseSnapshot& base)
        : m_settings(settings)
        , m_base(base)
        , m_fields(importFields(settings.kind))
        , m_columns(columnsOfFields(settings.kind, settings.mapping, header))
    {
        m_plan.kind = settings.kind;
        m_plan.spool = std::make_shared<RowSpool>();
    }

    void add(const CsvRow& row)
    {
        PlannedRow planned = planRow(row);
        // rowCount has not been raised yet, so it is the number of rows before this one: indexes 0
        // to 499 are kept whatever their outcome.
        bool keep = m_plan.rowCount < kKeptRows;
        switch (planned.outcome) {
        case RowOutcome::Write:
            ++m_plan.toWrite;
            // The row must be spooled before the move into the kept rows below empties it. At this
            // point `fields` is still unset, so the spooled row goes without the file's texts.
            m_plan.spool->append(planned);
            break;
        case RowOutcome::Duplicate:
            ++m_plan.duplicates;
            break;
        case RowOutcome::Refused:
            // Only refusals past the first kKeptRows use up this allowance, so a plan holds at
            // most 1000 rows however long the file is.
            if (!keep && m_keptRefusals < kKeptRefusals) {
                keep = true;
                ++m_keptRefusals;
            }
            ++m_plan.refused;
            break;
        }
        ++m_plan.rowCount;
        if (keep) {
            planned.fields = row.fields;
            m_plan.rows.push_back(std::move(planned));
        }
    }

    // Ends the planner's use: the spool is rewound for its reader and the plan is moved out, so
    // add() must not be called afterwards.
    ImportPlan finish()
    {
        m_plan.spool->rewind();
        return std::move(m_plan);
    }

private:
    // Works in two passes: values are read and names collected, then names are resolved, since a
    // job depends on the vehicle. A value fault skips the second pass, and a name can only fail
    // when createMissing is off, so a refused row never adds to the rows to be created.
    PlannedRow planRow(const CsvRow& row)
    {
        PlannedRow planned;
        planned.line = row.line;
        // One name per table is enough because no kind has two link fields to the same table; a
        // second would overwrite the first.
        std::map<LinkTable, std::pair<const ImportField*, QString>> names;
        std::set<LinkTable> exact; // names behind the export's apostrophe: kept as written, blanks and all
        std::optional<Refused> refused;
        // The loop stops at the first fault, so a row reports one refusal, chosen by the order of
        // importFields and not by the order of the file's columns.
        for (std::size_t i = 0; i < m_fields.size() && !refused; ++i) {
            const ImportField& field = m_fields[i];
            // A field with no column reads as empty, so leaving a required field unmapped refuses
            // each row as MissingField.
            QString text = m_columns[i] >= 0 ? row.fields.value(m_columns[i]) : QString();
            if (field.type == FieldType::Text || field.type == FieldType::Link) {
                const QString unguarded = unguardedCellText(text); // the export's apostrophe before a formula character
                // The lengths differ exactly when an apostrophe was taken off.
                if (unguarded.size() != text.size() && field.type == FieldType::Link)
                    exact.insert(field.link);
                text = unguarded;
            }
            if (text.trimmed().isEmpty()) {
                if (field.required)
                    refused = Refused {Refusal::MissingField, &field, text};
                // A blank optional field leaves no entry in `values`, which duplicateKey then
                // reads as an absent amount, not as zero.
                continue;
            }
            if (field.type == FieldType::Link)
                names[field.link] = {&field, text};
            else
                refused = readValue(field, text, planned.values);
        }
        // The vehicle first: a job is matched (or made) for the row's vehicle.
        for (const LinkTable table : {LinkTable::Vehicle, LinkTable::Place, LinkTable::Unit, LinkTable::Job}) {
            const auto named = names.find(table);
            if (refused || named == names.end())
                continue;
            // The operator[] adds an empty vehicle target when the row named none. That is
            // harmless: isDuplicate treats it like a missing one, and idAmong gives null for it.
            const std::optional<LinkTarget> target = resolve(
                table, named->second.second, planned.links[LinkTable::Vehicle], row.line, exact.count(table) > 0);
            if (target)
                planned.links[table] = *target;
            else
                refused = Refused {unknownRefusal(table), named->second.first, named->second.second};
        }
        if (refused) {
            planned.outcome = RowOutcome::Refused;
            planned.refusal = refused->refusal;
            planned.refusedField = refused->field->caption;
            planned.refusedValue = refused->value;
        } else if (isDuplicate(planned)) {
            planned.outcome = RowOutcome::Duplicate;
        }
        return planned;
    }

    std::optional<Refused> readValue(const ImportField& field, const QString& text, std::map<QString, QVariant>& values)
    {
        switch (field.type) {
        case FieldType::Date: {
            const QDate date = parseImportDate(text, m_settings.dateFormat);
            if (!date.isValid())
                return Refused {Refusal::BadDate, &field, text};
            values[field.field] = date;
            break;
        }
        case FieldType::Number:
        case FieldType::Integer: {
            const std::optional<double> number = parseImportNumber(text, m_settings.decimalSeparator);
            // An Integer field takes 12.0 but refuses 12.5 instead of rounding it.
            if (!number || (field.type == FieldType::Integer && std::trunc(*number) != *number))
                return Refused {Refusal::BadNumber, &field, text};
            values[field.field] = field.type == FieldType::Integer ? QVariant(qlonglong(*number)) : QVariant(*number);
            break;
        }
        case FieldType::Logical: {
            const std::optional<bool> logical = parseImportLogical(text);
            if (!logical)
                return Refused {Refusal::BadLogical, &field, text};
            values[field.field] = *logical;
            break;
        }
        case FieldType::Text:
            values[field.field] = text;
            break;
        // planRow collects link names itself and does not send them here.
        case FieldType::Link:
            break;
        }
        return std::nullopt;
    }

    // The row the name stands for, a planned new row, or nullopt for an unknown name.
    // `exact`: a new row takes the name as written, not trimmed.
    std::optional<LinkTarget> resolve(
        LinkTable table, const QString& name, const LinkTarget& vehicle, int line, bool exact)
    {
        const std::vector<NamedRow>& rows = m_base.named[std::size_t(table)];
        const NamedRow* found = table == LinkTable::Job ? matchJob(rows, name, vehicle) : matchName(rows, name);
        if (found)
            return LinkTarget {found->id, -1};
        QString key = QString::number(int(table)) + QChar(0x1F) + foldedName(name);
        // Equal job names for different vehicles must stay separate new rows. As Job is 2 in
        // LinkTable, "Wash" gives the parts 2, wash and 7 for vehicle 7 of the base, "new0" in the
        // last place for the first planned row, and "new-1" when there is no vehicle.
        if (table == LinkTable::Job)
            key += QChar(0x1F) + (vehicle.id ? QString::number(*vehicle.id) : u"new%1"_s.arg(vehicle.created));
        if (const auto planned = m_created.find(key); planned != m_created.end())
            return LinkTarget {std::nullopt, planned->second};
        if (!m_settings.createMissing)
            return std::nullopt;
        // A job's planned vehicle was resolved before it, so it stands at a lower index: going
        // through `created` in order meets the vehicle before its jobs.
        m_plan.created.push_back(NewNamedRow {
            table, exact ? name : name.trimmed(), table == LinkTable::Job ? vehicle : LinkTarget {}, line});
        const int index = int(m_plan.created.size()) - 1;
        m_created[key] = index;
        return LinkTarget {std::nullopt, index};
    }

    bool isDuplicate(const PlannedRow& row) const
    {
        const auto vehicle = row.links.find(LinkTable::Vehicle);
        if (vehicle != row.links.end() && vehicle->second.created >= 0)
            return false; // a vehicle the base does not have yet has no rows there
        const std::optional<qlonglong> id = vehicle == row.links.end() ? std::nullopt : vehicle->second.id;
        const auto day = row.values.find(u"date2"_s);
        const int dayKey = day == row.values.end() ? -1 : store::DateToKey(day->second.toDate());
        // Only rows of the base are compared, and the set does not grow during planning, so two
        // equal rows within the file do not make each other duplicates.
        return m_base.existingRows.count(duplicateKey(m_settings.kind, id, dayKey, row.values)) > 0;
    }

    const ImportSettings& m_settings;
    const BaseSnapshot& m_base;
    const std::vector<ImportField>& m_fields;
    std::vector<int> m_columns;
    // From the key built in resolve() to the index in m_plan.created.
    std::map<QString, int> m_created;
    ImportPlan m_plan;
    int m_keptRefusals = 0; // refused rows kept after the first kKeptRows
};

} // namespace

ImportPlan planImport(
    RowSource& reader, const ImportSettings& settings, const BaseSnapshot& base, const ImportProgress& progress)
{
    Planner planner(reader.header(), settings, base);
    CsvRow row;
    // Counting from 0, the first question comes after the 1000th row. Throwing drops the planner
    // together with its unfinished plan.
    for (int count = 0; reader.next(row); ++count) {
        planner.add(row);
        // Asking about progress costs little, but not nothing: once every thousand rows.
        if (progress && count % 1000 == 999 && !progress(reader.position(), reader.size()))
            throw ImportCancelled();
    }
    // Reports the full size even for a file too short for the question in the loop, and gives a
    // last chance to stop before a plan exists for the caller.
    if (progress && !progress(reader.size(), reader.size()))
        throw ImportCancelled();
    return planner.finish();
}

const NamedRow* findNamedRow(const std::vector<NamedRow>& rows, const QString& name)
{
    return matchName(rows, name);
}

ImportPlan planImport(const CsvTable& table, const ImportSettings& settings, const BaseSnapshot& base)
{
    // The rows are already in memory here, so there is no progress to report and no way to cancel.
    Planner planner(table.header, settings, base);
    for (const CsvRow& row : table.rows)
        planner.add(row);
    return planner.finish();
}

} // namespace transfer
