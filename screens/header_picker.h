#pragma once
// A header picker (the vehicle picker cbxTrans under edtTrans, the job picker cbxWork under
// edtWork): its "..." button opens a list under the read-only field, a click on a row chooses
// the row's id as the program-wide value and shows its name, leaving the list closes it.
// Nothing is re-filtered or recomputed by a choice.

#include "screens/error_guard.h"

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QLineEdit;

namespace db {
class Query;
}

namespace screens {

class PickList;

class HeaderPicker final : public QObject
{
    Q_OBJECT
public:
    // The list is a child of `host` (the window's central widget, so that it may reach below
    // the header); it is named `pickerName` ("cbxTrans", "cbxWork"). The button's click opens it.
    HeaderPicker(
        QLineEdit* field, QAbstractButton* button, QWidget* host, const QString& pickerName, QObject* parent = nullptr);

    // The list query ("id" and "name") and the value it chooses (selected vehicle or job).
    void setList(db::Query* list) { m_list = list; }
    void setValue(int* value) { m_value = value; }
    void setErrorReporter(ErrorReporter report);

    PickList* picker() const { return m_picker; }

    // btnTransClick / btnWorkClick: the list read afresh, placed under the field, shown and
    // focused, the row of the current value made current (the first row when none).
    void open();
    // cbxTransCellClick / cbxWorkCellClick: the value becomes the current row's id, the field
    // shows its name, the list hides.
    void choose();
    // cbxTransExit / cbxWorkExit: the list hides; the value stays.
    void leave();

    // At start-up: opens the list when it is closed and shows the name of the value's row in the
    // field (the first row's name when no row has the value; nothing when the list is empty).
    // The value itself is not changed.
    void showValueName();

Q_SIGNALS:
    void chosen(int id);

private:
    QPointer<QLineEdit> m_field;
    QWidget* m_host;
    PickList* m_picker;
    db::Query* m_list = nullptr;
    int* m_value = nullptr;
    ErrorReporter m_report;
    bool m_leaving = false;
};

} // namespace screens
