#pragma once
// What an import can fill: the three kinds of rows (fill-ups, odometer readings, purchases), the
// fields of each with the caption the screen shows, and the default mapping of a file's columns
// to those fields (by caption, so that the program's own export maps itself).

#include "store/screen_definitions.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace transfer {

enum class ImportKind { Fuel, Run, Pay };

// "fuel", "run", "pay": the names the command line takes.
QString importKindName(ImportKind kind);
std::optional<ImportKind> importKindFromName(const QString& name);
store::Screen importScreen(ImportKind kind);
QString importTableName(ImportKind kind); // the table the rows go into

// The tables a row names by a name instead of an identifier.
enum class LinkTable { Vehicle, Place, Job, Unit };
inline constexpr int kLinkTableCount = 4;
QString linkTableName(LinkTable table); // "trans", "place", "work", "metric"
QString linkFieldName(LinkTable table); // the row's field: "trid", "pid", "wid", "mid"

enum class FieldType { Date, Number, Integer, Text, Logical, Link };

struct ImportField
{
    QString field; // the screen query's field: "date2", "volume", "_trans", ...
    QString caption; // the screen's column caption ("Дата"), shown and matched
    FieldType type;
    bool required;
    LinkTable link = LinkTable::Vehicle; // for FieldType::Link
};

const std::vector<ImportField>& importFields(ImportKind kind);
const ImportField* findImportField(ImportKind kind, const QString& fieldOrCaption); // letter case ignored

// Per column of the file, the field it fills or an empty text for a column left out.
using ColumnMapping = QStringList;

// Each column whose header is a field's caption (or its name) fills that field, the first such
// column only; blanks around the header and letter case do not matter.
ColumnMapping defaultMapping(ImportKind kind, const QStringList& header);

// Trimmed and case-folded: how names and headers are compared.
QString foldedName(const QString& text);

} // namespace transfer
