#pragma once
// The eight table screens as data: title, query, reopen mode, comment box, hidden fields and
// column dressing. The window opens them (screens/screen_catalogue.h); the data export writes
// their columns under the same captions.

#include <QString>
#include <QStringList>

#include <vector>

namespace db {
class Query;
}

namespace store {

class DataModule;

enum class Screen { Fuel, Run, Pay, Place, PlaceType, Trans, Work, WorkType };

// Stay: re-read keeping the current row (by "id"); CloseAndOpen: re-read onto the first row.
enum class ReopenMode { Stay, CloseAndOpen };

struct ColumnDressing
{
    QString field;
    QString title; // empty: the field's own name
    QString format; // number pattern; empty: none
    int width = 0; // characters; 0: natural width
};

struct ScreenDefinition
{
    Screen screen;
    QString action; // "actFuel"
    QString caption; // the action's caption and hint
    QString title; // the page title in pnlHeader
    QString queryName; // "qryFuel"
    ReopenMode reopen;
    bool commentShown;
    bool hideCommentFirst; // the comment box hides before the navigator is bound
    bool viaDataHeaderClick; // the data group opens through the header button's click
    QStringList hiddenFields; // in the order they are hidden
    std::vector<ColumnDressing> columns;
    QString checkBoxField;
};

const std::vector<ScreenDefinition>& screenCatalogue();
const ScreenDefinition& screenDefinition(Screen screen);

// The data module's query of a name ("qryFuel", ...), or nullptr.
db::Query* queryByName(store::DataModule& data, const QString& queryName);

} // namespace store
