#pragma once
// Values as text, one function for each place a value is written: the grid's cell, the text an
// editor starts from, a CSV file of a screen, a record statement, and the figures of the insight
// pages on the page, in print and in files. Every number, date and logical value of the program
// becomes text here.

#include "db/query/query.h"

#include <QString>
#include <QVariant>

namespace store {

// Whether a value holds a number (of any integer or floating type), not a text standing for one.
bool IsNumberValue(const QVariant& value);

// A number in its general form: up to 15 significant digits, the regional decimal separator, no
// digit grouping; zero (negative zero too) is "0".
QString NumberText(double value);
// The shortest text that reads back as the same double, never in exponent form, with the
// regional decimal separator and no digit grouping; zero (negative zero too) is "0".
QString ExactNumberText(double value);
// "True" or "False": the logical texts the data source reads back.
QString LogicalText(bool value);
// "Да" or "Нет": a logical value for a reader.
QString YesNoText(bool value);

// Every function: NULL is empty; an integer field's whole number in digits (a double there keeps
// its decimals, in the number form of the purpose); a text held by a number field as stored.

// The text an editor of the grid starts from: numbers in their general form, dates in the short
// date format, logical values as LogicalText.
QString EditText(const QVariant& value, db::ValueKind kind);
// A grid cell: a number with a display pattern of its field (SetFieldDisplayFormat) written with
// it, everything else as EditText.
QString GridText(const QVariant& value, const db::FieldInfo& field);
// A cell of a screen's CSV file: numbers exactly (ExactNumberText), dates as dd.mm.yyyy, logical
// values as YesNoText.
QString ExportText(const QVariant& value, db::ValueKind kind);
// The text of a value inside the quotes of a record statement (FieldToSqlValue), the same as
// EditText so that an edited value is written as the editor showed it. NULL and an invalid date
// give an empty text; FieldToSqlValue writes NULL for them.
QString StatementText(const QVariant& value, db::ValueKind kind);
// A figure of an insight page as the page and its printout show it: numbers with two decimals in
// digit groups ("1 234,50"), dates as dd.mm.yyyy.
QString PrintText(const QVariant& value, db::ValueKind kind);
// A figure of an insight page for a file or another program: numbers with two decimals and no
// digit groups, dates in the short date format.
QString FigureText(const QVariant& value, db::ValueKind kind);

} // namespace store
