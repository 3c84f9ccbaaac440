#pragma once
// Opening one of the eight table screens: the page switch, the bindings, the re-read and the
// dressing, in that order.

#include "store/screen_definitions.h"

#include <QString>

#include <functional>

namespace db {
class Query;
}

namespace screens {

class DataPage;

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
void openScreen(const store::ScreenDefinition& screen, db::Query& query, DataPage& page, const ScreenHost& host);

// The handlers of the eight screen actions, for the main window to call inside its error wrapper.
class TableScreens
{
public:
    TableScreens(store::DataModule& data, DataPage& page, ScreenHost host);

    void open(store::Screen screen);

    void actFuelExecute() { open(store::Screen::Fuel); }
    void actRunExecute() { open(store::Screen::Run); }
    void actPayExecute() { open(store::Screen::Pay); }
    void actPlaceExecute() { open(store::Screen::Place); }
    void actPlaceTypeExecute() { open(store::Screen::PlaceType); }
    void actTransExecute() { open(store::Screen::Trans); }
    void actWorkExecute() { open(store::Screen::Work); }
    void actWorkTypeExecute() { open(store::Screen::WorkType); }

private:
    store::DataModule& m_data;
    DataPage& m_page;
    ScreenHost m_host;
};

} // namespace screens
