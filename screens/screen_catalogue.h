#pragma once
// The eight table screens as data (title, query, reopen mode, comment box, hidden fields and
// column dressing), and opening one: the page switch, the bindings, the re-read and the
// dressing, in that order.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace db {
class Query;
}

namespace store {
class DataModule;
}

namespace screens {

class DataPage;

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

// What the main window does for a screen: the group switch ShowMenuGroup(scrData), the data
// group's header click btnDataClick (the group switch and a repaint), the page switch to
// pgDataFuel, and the title in pnlHeader.
struct ScreenHost
{
    std::function<void()> showDataGroup;
    std::function<void()> btnDataClick;
    std::function<void()> showDataPage;
    std::function<void(const QString&)> setHeader;
};

// Opens a screen on the data page, step by step; a failing step ends it there with its error
// (a hidden or check-box field that the query lacks: "Field not found : " + the quoted name).
// A pending edit of the shown screen's query and of the screen's own query is saved first (or
// dropped when nothing changed), so that the re-read loses nothing that was typed.
void openScreen(const ScreenDefinition& screen, db::Query& query, DataPage& page, const ScreenHost& host);

// The handlers of the eight screen actions, for the main window to call inside its error wrapper.
class TableScreens
{
public:
    TableScreens(store::DataModule& data, DataPage& page, ScreenHost host);

    void open(Screen screen);

    void actFuelExecute() { open(Screen::Fuel); }
    void actRunExecute() { open(Screen::Run); }
    void actPayExecute() { open(Screen::Pay); }
    void actPlaceExecute() { open(Screen::Place); }
    void actPlaceTypeExecute() { open(Screen::PlaceType); }
    void actTransExecute() { open(Screen::Trans); }
    void actWorkExecute() { open(Screen::Work); }
    void actWorkTypeExecute() { open(Screen::WorkType); }

private:
    store::DataModule& m_data;
    DataPage& m_page;
    ScreenHost m_host;
};

} // namespace screens
