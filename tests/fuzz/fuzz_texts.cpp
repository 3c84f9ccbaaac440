// Texts from statements, screens and settings: the dialect adaptation and the select-list reader,
// the conversion of a statement's value into every field type (in the data source and in the
// table file's own writing), the decimal reader of the table files, and the filter language,
// read, bound and evaluated. A refusal with the program's own error is fine; anything else is a
// finding.

#include "db/connection/connection.h"
#include "db/query/filter_expression.h"
#include "db/query/row_buffer.h"
#include "db/connection/sql_dialect.h"
#include "db/vtab/value_text.h"
#include "dbase/dbf_table.h"
#include "dbase/dbf_values.h"
#include "system/error.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

const std::vector<dbase::FieldDefinition>& fieldDefinitions()
{
    static const std::vector<dbase::FieldDefinition> definitions {
        {QStringLiteral("NAME"), 'C', 12, 0},
        {QStringLiteral("SUM1"), 'N', 12, 2},
        {QStringLiteral("ID"), 'N', 5, 0},
        {QStringLiteral("BIG"), 'N', 20, 0},
        {QStringLiteral("RATE"), 'F', 10, 3},
        {QStringLiteral("DATE2"), 'D', 8, 0},
        {QStringLiteral("ISONE"), 'L', 1, 0},
    };
    return definitions;
}

// The field types the program reads from other programs' files but never creates.
const std::vector<dbase::Field>& readOnlyFields()
{
    static const std::vector<dbase::Field> fields {
        {QStringLiteral("COUNT"), 'I', 4, 0, 1},
        {QStringLiteral("AUTO"), '+', 4, 0, 1},
        {QStringLiteral("STAMP"), 'T', 8, 0, 1},
    };
    return fields;
}

// One record of every field type, written over again with each value.
dbase::Table& valueTable()
{
    static std::unique_ptr<dbase::Table> table = [] {
        const QString path = fuzzing::freshFolder(QStringLiteral("values")) + QStringLiteral("/v.dbf");
        dbase::Table::create(path, fieldDefinitions());
        auto t = dbase::Table::open(path, dbase::OpenMode::Exclusive);
        t->appendRecord(std::vector<QVariant>(fieldDefinitions().size()));
        return t;
    }();
    return *table;
}

void convertValues(const QString& text, const std::uint8_t* data, std::size_t size)
{
    std::vector<db::StatementValue> values {db::StatementValue::fromText(text)};
    if (size >= 8) {
        std::int64_t integer = 0;
        double real = 0;
        std::memcpy(&integer, data, 8);
        std::memcpy(&real, data, 8);
        values.push_back(db::StatementValue::fromInteger(integer));
        values.push_back(db::StatementValue::fromReal(real));
    }
    dbase::Table& table = valueTable();
    const std::vector<dbase::Field>& fields = table.fields();
    for (const db::StatementValue& value : values) {
        for (const dbase::Field& field : readOnlyFields()) {
            try {
                (void)db::toFieldValue(value, field, QStringLiteral("v"));
            } catch (const rulmo::Error&) {
            }
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            QVariant converted;
            try {
                converted = db::toFieldValue(value, fields[i], QStringLiteral("v"));
            } catch (const rulmo::Error&) {
                continue;
            }
            // What the data source accepts goes on to the file, which may still refuse it
            // (a character outside the table's code page).
            std::vector<QVariant> record(fields.size());
            record[i] = converted;
            try {
                table.writeRecord(0, record);
                (void)table.record(0);
            } catch (const rulmo::ConversionError&) {
            }
        }
    }
    // The table file's own conversion of a text, which may refuse.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::vector<QVariant> record(fields.size());
        record[i] = text;
        try {
            table.writeRecord(0, record);
            (void)table.record(0);
        } catch (const rulmo::Error&) {
        }
    }
}

void readDecimal(const QByteArray& bytes)
{
    dbase::detail::Decimal number;
    if (!dbase::detail::parseDecimal(bytes, number))
        return;
    struct Shape
    {
        int width;
        int decimals;
    };
    static constexpr Shape kShapes[] = {{1, 0}, {5, 0}, {10, 2}, {20, 4}, {20, 0}, {12, 11}};
    char out[32];
    for (const Shape& shape : kShapes)
        (void)dbase::detail::formatNumber(number, shape.width, shape.decimals, out);
}

void filter(const QString& text)
{
    using db::ValueKind;
    db::FilterExpression expression;
    try {
        expression = db::FilterExpression::parse(text);
        expression.bind({{QStringLiteral("ID"), ValueKind::Integer}, {QStringLiteral("NAME"), ValueKind::Text},
            {QStringLiteral("DATE2"), ValueKind::Date}, {QStringLiteral("VOLUME"), ValueKind::Number},
            {QStringLiteral("ISONE"), ValueKind::Logical}, {QStringLiteral("DATE1"), ValueKind::Integer}});
    } catch (const rulmo::Error&) {
        return;
    }
    static const std::unique_ptr<db::RowBuffer> rows = [] {
        auto r = std::make_unique<db::RowBuffer>(std::vector<ValueKind> {
            ValueKind::Integer, ValueKind::Text, ValueKind::Date, ValueKind::Number, ValueKind::Logical, ValueKind::Integer});
        r->pushInteger(0, 3);
        r->pushText(1, u"Нива");
        r->pushDate(2, QDate(2008, 3, 15));
        r->pushNumber(3, 40.5);
        r->pushLogical(4, true);
        r->pushInteger(5, 20080315);
        r->endRow();
        for (int column = 0; column < 6; ++column)
            r->pushNull(column);
        r->endRow();
        return r;
    }();
    for (int row = 0; row < rows->rowCount(); ++row)
        (void)expression.matches(*rows, row);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    (void)db::adaptStatement(text);
    (void)db::selectListItems(text);
    (void)db::firstLine(text);
    readDecimal(bytes);
    convertValues(text, data, size);
    filter(text);
    return 0;
}
