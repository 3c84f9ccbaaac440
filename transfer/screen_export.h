#pragma once
// CSV export of the table screens, for a spreadsheet and for the program's own import: a screen's
// columns under the captions its grid shows, linked names instead of identifiers, dates as
// dd.mm.yyyy, numbers with the regional decimal separator and no grouping, written by
// transfer/csv_writer (UTF-8 with a byte order mark, ";" separated, quoted where needed).
//
// The columns are the query's fields in select-list order without the screen's hidden fields,
// followed by "Комментарий" on screens that show the row's comment in the box under the grid
// (the comment is a hidden field of the grid, but the screen shows it and the file keeps it).
// The check-box field is written "Да" when its box is ticked and "Нет" otherwise.

#include "store/screen_definitions.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace db {
class Query;
}

namespace store {
class DataModule;
}

namespace transfer {

// One column of an exported screen: the field of the query and the caption of the header line.
struct ExportColumn
{
    int field = -1;
    QString caption;
};

// The caption of the column of the comment box.
QString CommentCaption();

// The columns of `screen` over an open `query` of it.
std::vector<ExportColumn> ExportColumns(const store::ScreenDefinition& screen, const db::Query& query);

// The header line and then one line per row that passes the query's filter, in the query's order.
// A pending edit of the query is written as it stands in the grid.
std::vector<QStringList> ScreenExportRows(const store::ScreenDefinition& screen, const db::Query& query);

// Writes those rows to `path`, replacing the file. Throws rulmo::FileError naming the path.
void ExportScreen(const store::ScreenDefinition& screen, const db::Query& query, const QString& path);

// The plain ASCII name of a screen for file names and command lines: "fuel", "run", "pay",
// "place", "ptype", "trans", "work", "wtype"; and the screen of such a name.
QString ScreenFileStem(store::Screen screen);
std::optional<store::Screen> ScreenByFileStem(const QString& name);

// Every screen into `folder` (made when missing) as ScreenFileStem + ".csv", with every row of
// its table: a query of its own per screen, so the window's filters and cursors stay as they are.
// Returns the paths written. Throws rulmo::FileError naming the folder or file that failed, and
// what the data source throws.
QStringList ExportDatabase(store::DataModule& data, const QString& folder);

} // namespace transfer
