#include "app/main_window.h"

#include "db/query/query.h"
#include "screens/date_calendar.h"
#include "screens/date_typing.h"
#include "screens/header_picker.h"
#include "store/data_module.h"
#include "store/program_state.h"
#include "store/record_filters.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

// The header's handlers: the period fields (edtDateBegin, edtDateEnd) with their calendars and
// the vehicle picker (btnTrans); the screen queries' filters follow them.

namespace app {

void MainWindow::connectHeader()
{
    // Both fields share one handler because it reads the two dates itself, so a change of either
    // passes on the whole period.
    connect(edtDateBegin, &QDateEdit::dateChanged, this, guarded(this, &MainWindow::edtDateBeginChange));
    connect(edtDateEnd, &QDateEdit::dateChanged, this, guarded(this, &MainWindow::edtDateBeginChange));
    connectButton(btnDateBegin, [this] { screens::openDateCalendar(edtDateBegin); });
    connectButton(btnDateEnd, [this] { screens::openDateCalendar(edtDateEnd); });
    transPicker
        = new screens::HeaderPicker(edtTrans, btnTrans, centralWidget(), QStringLiteral("cbxTrans"), centralWidget());
    transPicker->setList(&m_data->qryTrans);
    // The picker is given the address of the selected vehicle in m_state, the same field the
    // insight pages read when they refresh.
    transPicker->setValue(&m_state.selectedVehicle);
    transPicker->setErrorReporter([this](const std::exception& error) { reportModuleError(error); });
    btnTrans->setEnabled(true);
}

void MainWindow::edtDateBeginChange()
{
    store::edtDateBeginChange(m_state, edtDateBegin->date(), edtDateEnd->date());
}

void MainWindow::SetDateFilter()
{
    // A date still being typed counts as typed; one that reads as no date stops the refresh.
    if (auto* typing = findChild<screens::DateTyping*>(QStringLiteral("dateTyping")); typing && !typing->settle())
        throw db::Abort {};
    store::SetDateFilter(*m_data, m_state, edtDateBegin->date(), edtDateEnd->date());
}

} // namespace app
