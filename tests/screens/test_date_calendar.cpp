// The period fields' "..." buttons: the calendar opens on the field's date, and a day chosen
// there changes the field, which runs its change handler.

#include "gui_helpers.h"
#include "screens/date_calendar.h"
#include "store/record_filters.h"
#include "store/program_state.h"

#include <QCalendarWidget>
#include <QDateEdit>

TEST(DateCalendar, ChosenDayChangesTheFieldAndTheStoredPeriodOnly)
{
    QWidget window;
    auto* begin = new QDateEdit(QDate(2008, 3, 1), &window);
    auto* end = new QDateEdit(QDate(2008, 3, 31), &window);
    end->move(0, 30);
    store::ProgramState state;
    const auto changed = [&] { store::edtDateBeginChange(state, begin->date(), end->date()); };
    QObject::connect(begin, &QDateEdit::dateChanged, &window, changed);
    QObject::connect(end, &QDateEdit::dateChanged, &window, changed);
    window.show();
    screenstest::settleEvents();

    QCalendarWidget* calendar = screens::openDateCalendar(begin);
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), QDate(2008, 3, 1));
    Q_EMIT calendar->clicked(QDate(2008, 2, 14));
    screenstest::settleEvents();
    EXPECT_EQ(begin->date(), QDate(2008, 2, 14));
    EXPECT_EQ(state.periodStart.date(), QDate(2008, 2, 14));
    EXPECT_EQ(state.periodEnd.date(), QDate(2008, 3, 31));
}
