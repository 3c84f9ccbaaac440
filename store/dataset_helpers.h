#pragma once
// Dataset helpers: finding and re-reading rows, dressing grid columns, date keys, number
// patterns, SQL value texts, the statement builder, and identifier allocation.

#include "db/query/query.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace store {

class KeyTable;
class UserMessages;

inline constexpr const char* kDisplayDateFormat = "dd.mm.yyyy";
inline constexpr const char* kMoneyFormat = "# ### ### ### ##0.00";
inline constexpr const char* kCountFormat = "# ### ### ### ###";
// kDisplayDateFormat in Qt's notation (where "mm" would be minutes).
inline constexpr const char* kDisplayDateQtFormat = "dd.MM.yyyy";

// What a record statement does with the current row of a dataset.
enum class StatementKind { Update, Insert, Delete };

bool LocateByValue(db::Query& dataset, const QString& fieldName, const QVariant& value);
bool ReopenKeepPosition(db::Query& dataset, const QString& keyFieldName);

void SetFieldDisplayFormat(db::Query& dataset, const QString& fieldName, const QString& pattern);
void SetFieldDisplayWidth(db::Query& dataset, const QString& fieldName, int width);
// The grid shows its dataset's fields one column per field, so a column title is a field setting.
void SetColumnTitle(db::Query& dataset, const QString& fieldName, const QString& title);

QString DateToKeyText(const QDate& date);
int DateToKey(const QDate& date); // an empty (invalid) date counts as 30.12.1899: 18991230
QDate KeyToDate(int key); // throws rulmo::ConversionError for fewer than 7 digits or an invalid date
QString KeyToDateText(int key);

// A number written with a pattern such as kMoneyFormat, leading blanks included, with the
// regional decimal separator.
QString FormatNumberPattern(double value, const QString& pattern);
QString FormatMoney(double value);

// The SQL literal of a value of a field kind: NULL, or the regional text in single quotes.
QString FieldToSqlValue(const QVariant& value, db::ValueKind kind);
QString FieldToSqlValue(const db::Query& dataset, int field); // current row

// The statement lines for the current row of `dataset`.
QStringList RecordStatementLines(
    const db::Query& dataset, const QString& tableName, StatementKind kind, const QString& keyFieldName);
// Loads those lines into `statementQuery`, runs them, and sets the dataset's tag to 0.
void ExecRecordStatement(db::Query& dataset, db::Query& statementQuery, const QString& tableName, StatementKind kind,
    const QString& keyFieldName);

// The next identifier of a table from the key table; see key_table.h. When the key table has no
// row for the table, shows "Not found table name ..." and throws db::Abort: the row is not begun.
int GetNextId(KeyTable& keyTable, const QString& tableName, const QString& keyFieldName, UserMessages& messages);

} // namespace store
