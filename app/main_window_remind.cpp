#include "app/main_window.h"

#include "app/remind_entry.h"
#include "store/program_state.h"
#include "system/error.h"

#include <QAction>
#include <QMenu>

// "Напоминать при входе в систему" (actRemindAtLogin) in the menu "Отчеты" after the analysis
// pages: checked while the user's autostart entry of the reminder exists; checking it writes the
// entry, unchecking removes it.

namespace app {

void MainWindow::createRemindAction()
{
    actRemindAtLogin = makeAction("actRemindAtLogin", QStringLiteral("Напоминать при входе в систему"), -1);
    actRemindAtLogin->setCheckable(true);
    actRemindAtLogin->setStatusTip(
        QStringLiteral("Напоминать при входе в систему о работах, срок которых прошёл или подходит"));
}

void MainWindow::connectRemind()
{
    connectAction(actRemindAtLogin, [this] { actRemindAtLoginExecute(); });
    actRemindAtLogin->setChecked(HasRemindEntry());
    // The entry may have been removed or made outside the program since the last look.
    if (auto* menu = findChild<QMenu*>(QStringLiteral("mnuReports")))
        connect(menu, &QMenu::aboutToShow, this, [this] { actRemindAtLogin->setChecked(HasRemindEntry()); });
}

void MainWindow::actRemindAtLoginExecute()
{
    // The check mark says whether the entry is there, also when writing or removing it failed.
    struct ShowTheEntry
    {
        QAction* action;
        ~ShowTheEntry() { action->setChecked(HasRemindEntry()); }
    } showTheEntry {actRemindAtLogin};
    if (!actRemindAtLogin->isChecked()) {
        RemoveRemindEntry();
        return;
    }
    const QString report = FindReportProgram();
    if (report.isEmpty())
        throw rulmo::FileError(QStringLiteral("Не найдена программа rulmo-report"));
    WriteRemindEntry(report, m_state.programFolder);
}

} // namespace app
