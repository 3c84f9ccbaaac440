#pragma once
// The calendar that a period field's "..." button opens (btnDateBeginClick, btnDateEndClick):
// a popup under the field on the field's date; a day clicked there becomes the field's date, so
// the field's change handler runs as for a typed date.

class QCalendarWidget;
class QDateEdit;

namespace screens {

// Opens the popup and returns it (it deletes itself when it closes).
QCalendarWidget* openDateCalendar(QDateEdit* field);

} // namespace screens
