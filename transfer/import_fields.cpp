#include "transfer/import_fields.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace transfer {

QString importKindName(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Fuel:
        return u"fuel"_s;
    case ImportKind::Run:
        return u"run"_s;
    case ImportKind::Pay:
        return u"pay"_s;
    }
    return {};
}

// Compares against importKindName instead of a second set of words, so the two directions cannot
// drift apart. A new kind has to be added to the list in the loop, or its name yields nullopt.
std::optional<ImportKind> importKindFromName(const QString& name)
{
    for (const ImportKind kind : {ImportKind::Fuel, ImportKind::Run, ImportKind::Pay})
        if (importKindName(kind).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return kind;
    return std::nullopt;
}

store::Screen importScreen(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Fuel:
        return store::Screen::Fuel;
    case ImportKind::Run:
        return store::Screen::Run;
    case ImportKind::Pay:
        return store::Screen::Pay;
    }
    // Reached only by a value outside the enumerators. There is no harmless screen to fall back
    // to, so it throws where the name functions return an empty text.
    throw std::logic_error("unknown import kind");
}

QString importTableName(ImportKind kind)
{
    // The command line word doubles as the table name, so rewording importKindName would also
    // change the table.
    return importKindName(kind);
}

QString linkTableName(LinkTable table)
{
    switch (table) {
    case LinkTable::Vehicle:
        return u"trans"_s;
    case LinkTable::Place:
        return u"place"_s;
    case LinkTable::Job:
        return u"work"_s;
    case LinkTable::Unit:
        return u"metric"_s;
    }
    return {};
}

QString linkFieldName(LinkTable table)
{
    switch (table) {
    case LinkTable::Vehicle:
        return u"trid"_s;
    case LinkTable::Place:
        return u"pid"_s;
    case LinkTable::Job:
        return u"wid"_s;
    case LinkTable::Unit:
        return u"mid"_s;
    }
    return {};
}

QString foldedName(const QString& text)
{
    return text.trimmed().toCaseFolded();
}

namespace {

// The caption of a field on its screen; the field name where the screen shows it untitled.
QString captionOf(ImportKind kind, const QString& field, const QString& untitled)
{
    for (const store::ColumnDressing& column : store::screenDefinition(importScreen(kind)).columns)
        if (column.field == field && !column.title.isEmpty())
            return column.title;
    return untitled;
}

// A fill-up or reading means nothing without its day and its amount: those are required; a
// purchase needs its day, a reading its vehicle.
std::vector<ImportField> buildFields(ImportKind kind)
{
    auto field = [kind](const char* name, FieldType type, bool required, LinkTable link = LinkTable::Vehicle) {
        const QString f = QString::fromLatin1(name);
        return ImportField {f, captionOf(kind, f, f), type, required, link};
    };
    switch (kind) {
    case ImportKind::Fuel:
        return {field("date2", FieldType::Date, true), field("volume", FieldType::Number, true),
            field("sum1", FieldType::Number, false), field("rate", FieldType::Integer, false),
            field("_place", FieldType::Link, false, LinkTable::Place),
            field("_trans", FieldType::Link, false, LinkTable::Vehicle)};
    case ImportKind::Run:
        // A reading counts for its vehicle only: the record rules refuse one without a vehicle.
        return {field("date2", FieldType::Date, true), field("value", FieldType::Number, true),
            field("_trans", FieldType::Link, true, LinkTable::Vehicle)};
    case ImportKind::Pay: {
        // A purchase may lack any of its values but its day (the screen saves such rows too, and
        // the export writes them); without a day no period would ever show it.
        std::vector<ImportField> fields {field("date2", FieldType::Date, true),
            field("value1", FieldType::Number, false), field("count1", FieldType::Number, false),
            field("name", FieldType::Text, false), field("isone", FieldType::Logical, false),
            field("_metric", FieldType::Link, false, LinkTable::Unit),
            field("_trans", FieldType::Link, false, LinkTable::Vehicle),
            field("_work", FieldType::Link, false, LinkTable::Job),
            field("_place", FieldType::Link, false, LinkTable::Place), field("comment", FieldType::Text, false)};
        // The purchase screen shows its comment in a box of its own, not as a titled column.
        fields.back().caption = u"Комментарий"_s;
        return fields;
    }
    }
    return {};
}

} // namespace

// The lists are function statics: the first call builds all three, and they live unchanged until
// the program ends. Callers may therefore keep pointers to single fields and compute a field's
// index from its address.
const std::vector<ImportField>& importFields(ImportKind kind)
{
    static const std::vector<ImportField> fuel = buildFields(ImportKind::Fuel);
    static const std::vector<ImportField> run = buildFields(ImportKind::Run);
    static const std::vector<ImportField> pay = buildFields(ImportKind::Pay);
    switch (kind) {
    case ImportKind::Fuel:
        return fuel;
    case ImportKind::Run:
        return run;
    case ImportKind::Pay:
        return pay;
    }
    throw std::logic_error("unknown import kind");
}

const ImportField* findImportField(ImportKind kind, const QString& fieldOrCaption)
{
    // Folded once here, while both the name and the caption of each candidate are folded in the
    // loop. The first match in list order wins.
    const QString wanted = foldedName(fieldOrCaption);
    for (const ImportField& field : importFields(kind))
        if (foldedName(field.field) == wanted || foldedName(field.caption) == wanted)
            return &field;
    return nullptr;
}

ColumnMapping defaultMapping(ImportKind kind, const QStringList& header)
{
    ColumnMapping mapping;
    for (const QString& column : header) {
        const ImportField* field = findImportField(kind, column);
        // Adds one entry per header column, so positions in the mapping stay equal to column
        // positions. For fuel, the header "volume", "DATE2", "date2" gives "volume", "date2" and
        // an empty text, because the third column repeats a field already taken.
        mapping << (field && !mapping.contains(field->field) ? field->field : QString());
    }
    return mapping;
}

} // namespace transfer
