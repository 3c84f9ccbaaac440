/*
 * Builds a one-shot calendar popup parented to the date field, so the lambda that writes the
 * clicked day back never outlives either widget.
 */
#include "screens/date_calendar.h"

#include <QCalendarWidget>
#include <QDateEdit>

namespace screens {

QCalendarWidget* openDateCalendar(QDateEdit* field)
{
    auto* calendar = new QCalendarWidget(field);
    calendar->setObjectName(QStringLiteral("calPeriod"));
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setSelectedDate(field->date());
    QObject::connect(calendar, &QCalendarWidget::clicked, field, [field, calendar](QDate date) {
        field->setDate(date);
        calendar->close();
        field->setFocus();
    });
    // A popup is a top-level window, so the field's bottom-left corner is converted to screen
    // coordinates.
    calendar->move(field->mapToGlobal(QPoint(0, field->height())));
    calendar->show();
    return calendar;
}

} // namespace screens
