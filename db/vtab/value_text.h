#pragma once
// Values that statements write into table fields. The program writes them as quoted texts in
// the regional settings ('17', '40,5', '15.03.2008', 'True') or as NULL; each is converted into
// the value of the field's dBase type, or refused when it does not convert or does not fit.

#include "dbase/dbf_table.h"

#include <QString>
#include <QVariant>

#include <cstdint>

namespace db {

// A value as a statement hands it over: one of SQLite's storage classes.
struct StatementValue
{
    enum class Type { Null, Integer, Real, Text, Blob };
    Type type = Type::Null;
    std::int64_t integer = 0;
    double real = 0;
    QString text;

    static StatementValue null() { return {}; }
    static StatementValue fromInteger(std::int64_t v) { return {Type::Integer, v, 0, {}}; }
    static StatementValue fromReal(double v) { return {Type::Real, 0, v, {}}; }
    static StatementValue fromText(QString v) { return {Type::Text, 0, 0, std::move(v)}; }
};

// The value to store in `field` (a QVariant of the kind dbase::Table writes for that field type;
// a null QVariant leaves the field blank). Blank text gives a blank field for every type.
// Throws rulmo::ConversionError naming the table, the field and the value when the value does
// not convert or does not fit the field's length and decimals.
QVariant toFieldValue(const StatementValue& value, const dbase::Field& field, const QString& table);

// Whether a field holds whole numbers (N without decimals, I, +): such fields are shown and
// compared as integers.
bool isIntegerField(const dbase::Field& field);

} // namespace db
