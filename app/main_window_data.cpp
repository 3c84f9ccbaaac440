/*
 * Connects the shared data page and the table screens to the window. The page gets an error
 * reporter and a source of lookup queries; TableScreens gets the data module, the page and a
 * ScreenHost whose callbacks let it drive the menu group, notebook and header without knowing
 * MainWindow. The table actions then call into that one object.
 */
#include "app/main_window.h"

#include "screens/data_page.h"
#include "screens/screen_catalogue.h"
#include "store/data_module.h"

#include <QAction>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>

// The data pages: the eight table screens (actFuel ... actWorkType) share the data page
// pgDataFuel; each action opens its screen there.

namespace app {

void MainWindow::connectDataPages()
{
    dataPage->setErrorReporter([this](const std::exception& error) { reportModuleError(error); });
    dataPage->setLookupLists([this](const QString& name) { return store::queryByName(*m_data, name); });
    screens::ScreenHost host;
    host.showDataGroup = [this] { ShowMenuGroup(scrData); };
    host.btnDataClick = [this] { btnDataClick(); };
    host.showDataPage = [this] { ntbMain->setCurrentWidget(pgDataFuel); };
    host.setHeader = [this](const QString& title) { pnlHeader->setText(title); };
    // All four host callbacks are filled in before host is handed over here.
    m_screens = std::make_unique<screens::TableScreens>(*m_data, *dataPage, host);
    // The handlers below capture this plain pointer while m_screens keeps ownership, so m_screens
    // must not be reset or replaced while they can still run.
    screens::TableScreens* tables = m_screens.get();
    connectAction(actFuel, [tables] { tables->actFuelExecute(); });
    connectAction(actRun, [tables] { tables->actRunExecute(); });
    connectAction(actPay, [tables] { tables->actPayExecute(); });
    connectAction(actPlace, [tables] { tables->actPlaceExecute(); });
    connectAction(actPlaceType, [tables] { tables->actPlaceTypeExecute(); });
    connectAction(actTrans, [tables] { tables->actTransExecute(); });
    connectAction(actWork, [tables] { tables->actWorkExecute(); });
    connectAction(actWorkType, [tables] { tables->actWorkTypeExecute(); });
}

} // namespace app
