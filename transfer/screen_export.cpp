/*
 * Exports screens as CSV files with the columns and captions a user sees in the grid.
 * ExportColumns() picks the fields, ScreenExportRows() turns the query's records into text under a
 * header, and ExportScreen() writes the result. ExportDatabase() does this for the whole screen
 * catalogue, with a query of its own for each screen. The file stems are looked up in both
 * directions, from screen to name and back.
 */
#include "transfer/screen_export.h"

#include "db/query/query.h"
#include "transfer/csv_writer.h"
#include "store/data_module.h"
#include "store/value_format.h"
#include "system/error.h"
#include "transfer/formula_guard.h"

#include <QDir>

#include <array>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace transfer {

namespace {

// Searched by screen and by stem, so both must be unique; the first match wins.
const std::array<std::pair<store::Screen, const char*>, 8> kFileStems {{
    {store::Screen::Fuel, "fuel"},
    {store::Screen::Run, "run"},
    {store::Screen::Pay, "pay"},
    {store::Screen::Place, "place"},
    {store::Screen::PlaceType, "ptype"},
    {store::Screen::Trans, "trans"},
    {store::Screen::Work, "work"},
    {store::Screen::WorkType, "wtype"},
}};

bool sameField(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isHidden(const store::ScreenDefinition& screen, const QString& fieldName)
{
    for (const QString& hidden : screen.hiddenFields)
        if (sameField(hidden, fieldName))
            return true;
    return false;
}

// The grid's header: the dressing's title, else the field's own name.
QString captionOf(const store::ScreenDefinition& screen, const QString& fieldName)
{
    // A column that is listed without a title falls through to the field name.
    for (const store::ColumnDressing& column : screen.columns)
        if (sameField(column.field, fieldName) && !column.title.isEmpty())
            return column.title;
    return fieldName;
}

// The check box comes first, so its field is written as yes or no whatever its kind. A null text
// skips the guard and goes to ExportText() like the numbers and dates.
QString cellText(const QVariant& value, db::ValueKind kind, bool checkBox)
{
    if (checkBox)
        return store::YesNoText(value.toBool()); // an empty field shows an empty box
    // A text a spreadsheet would take for a formula carries an apostrophe; numbers and dates stay.
    if (kind == db::ValueKind::Text && !value.isNull())
        return guardedCellText(value.toString());
    return store::ExportText(value, kind);
}

} // namespace

QString CommentCaption()
{
    return u"Комментарий"_s;
}

// Each column keeps its field's index in the query, because hidden fields make column and field
// positions differ: with field 0 hidden, the first column has index 1.
std::vector<ExportColumn> ExportColumns(const store::ScreenDefinition& screen, const db::Query& query)
{
    std::vector<ExportColumn> columns;
    for (int field = 0; field < query.fieldCount(); ++field) {
        const QString& name = query.fieldInfo(field).name;
        if (!isHidden(screen, name))
            columns.push_back({field, captionOf(screen, name)});
    }
    if (screen.commentShown) {
        // A negative index means the query has no such field, and the column is then left out.
        const int comment = query.fieldIndex(u"comment");
        if (comment >= 0)
            columns.push_back({comment, CommentCaption()});
    }
    return columns;
}

std::vector<QStringList> ScreenExportRows(const store::ScreenDefinition& screen, const db::Query& query)
{
    const std::vector<ExportColumn> columns = ExportColumns(screen, query);
    // Field indexes start at 0, so -1 matches no column when the screen has no check box.
    const int checkBox = screen.checkBoxField.isEmpty() ? -1 : query.fieldIndex(screen.checkBoxField);
    std::vector<QStringList> rows;
    // One more than the records, for the header: 3 records give 4 rows, and an empty query still
    // gives the header.
    rows.reserve(static_cast<std::size_t>(query.recordCount()) + 1);
    QStringList header;
    for (const ExportColumn& column : columns)
        header.append(column.caption);
    rows.push_back(header);
    for (int row = 0; row < query.recordCount(); ++row) {
        QStringList line;
        line.reserve(header.size());
        for (const ExportColumn& column : columns)
            line.append(cellText(
                query.valueAt(row, column.field), query.fieldInfo(column.field).kind, column.field == checkBox));
        rows.push_back(std::move(line));
    }
    return rows;
}

void ExportScreen(const store::ScreenDefinition& screen, const db::Query& query, const QString& path)
{
    store::WriteCsvFile(path, ScreenExportRows(screen, query));
}

// A screen missing from the table gives an empty string.
QString ScreenFileStem(store::Screen screen)
{
    for (const auto& [known, stem] : kFileStems)
        if (known == screen)
            return QString::fromLatin1(stem);
    return {};
}

// The comparison is exact, letter case included: "fuel" is found, "Fuel" is not.
std::optional<store::Screen> ScreenByFileStem(const QString& name)
{
    for (const auto& [screen, stem] : kFileStems)
        if (name == QLatin1StringView(stem))
            return screen;
    return std::nullopt;
}

// Returns the paths in catalogue order. An exception on one screen ends the export, and the files
// written before it stay in the folder.
QStringList ExportDatabase(store::DataModule& data, const QString& folder)
{
    // mkpath() also succeeds when the folder already exists, so a repeated export can use the same
    // one.
    if (!QDir().mkpath(folder))
        throw rulmo::FileError(u"Не удалось создать папку \"%1\""_s.arg(QDir::toNativeSeparators(folder)));
    QStringList written;
    for (const store::ScreenDefinition& screen : store::screenCatalogue()) {
        // Used just for its statement; its records and position are not touched.
        const db::Query* shown = store::queryByName(data, screen.queryName);
        if (shown == nullptr)
            throw std::logic_error("no query for a screen");
        // The screen's statement, read afresh without the window's filter.
        db::Query query(data.connODBC, screen.queryName);
        query.sql() = shown->sql();
        query.open();
        const QString path = QDir(folder).filePath(ScreenFileStem(screen.screen) + u".csv"_s);
        ExportScreen(screen, query, path);
        written.append(path);
    }
    return written;
}

} // namespace transfer
