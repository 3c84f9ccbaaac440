/*
 * Lets the user choose a row's id from a list dropped under a field. open() re-reads the query,
 * places the list and moves to the row of the current value; choose() stores the id, shows the
 * name and emits chosen(); leave() only hides the list. setList() must come before open(), which
 * throws without a list; the signal handlers run through runGuarded, so errors end in m_report.
 */
#include "screens/header_picker.h"

#include "db/query/query.h"
#include "screens/data_navigator.h"
#include "screens/pick_list.h"
#include "store/dataset_helpers.h"
#include "system/error.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace screens {

HeaderPicker::HeaderPicker(
    QLineEdit* field, QAbstractButton* button, QWidget* host, const QString& pickerName, QObject* parent)
    : QObject(parent)
    , m_field(field)
    , m_host(host)
    , m_picker(new PickList(host))
{
    m_picker->setObjectName(pickerName);
    m_picker->resize(field->width(), 6 * field->height());
    if (button)
        connect(button, &QAbstractButton::clicked, this, [this] { runGuarded(m_report, [this] { open(); }); });
    connect(m_picker, &PickList::cellClicked, this, [this] { runGuarded(m_report, [this] { choose(); }); });
    connect(m_picker, &PickList::focusLost, this, [this] { runGuarded(m_report, [this] { leave(); }); });
}

void HeaderPicker::setErrorReporter(ErrorReporter report)
{
    // The picker gets its copy first, because the next line moves the reporter away.
    m_picker->setErrorReporter(report);
    m_report = std::move(report);
}

void HeaderPicker::open()
{
    if (!m_list)
        throw rulmo::Error(QStringLiteral("The picker %1 has no list").arg(m_picker->objectName()));
    // A list left in edit by its own screen is settled first: the re-read must lose nothing.
    settlePendingEdit(*m_list);
    m_list->close();
    m_list->open();

    // The list is a child of the host while the field may sit deeper, so the field's corner is
    // brought into the host's coordinates.
    const QPoint fieldTopLeft = m_field->mapTo(m_host, QPoint(0, 0));
    m_picker->setGeometry(
        fieldTopLeft.x(), fieldTopLeft.y() + m_field->height() + 1, m_field->width(), 6 * m_field->height());
    m_picker->showPicker();
    m_picker->setList(m_list);
    store::LocateByValue(*m_list, QStringLiteral("id"), m_value ? QVariant(*m_value) : QVariant());
    m_host->window()->update();
}

void HeaderPicker::choose()
{
    if (m_list && m_list->isActive() && !m_list->isEmpty()) {
        const int id = m_list->value(QStringLiteral("id")).toInt();
        // Without a setValue() target the choice is not stored, but chosen() still announces it.
        if (m_value)
            *m_value = id;
        m_field->setText(m_list->value(QStringLiteral("name")).toString());
        m_picker->hidePicker();
        Q_EMIT chosen(id);
        return;
    }
    m_picker->hidePicker();
}

void HeaderPicker::leave()
{
    // Hiding a focused list can make it report the lost focus again while hidePicker is still
    // running; the flag ends that second call.
    if (m_leaving)
        return;
    m_leaving = true;
    m_picker->hidePicker();
    m_leaving = false;
}

void HeaderPicker::showValueName()
{
    if (!m_list)
        return;
    if (!m_list->isActive())
        m_list->open();
    store::LocateByValue(*m_list, QStringLiteral("id"), m_value ? QVariant(*m_value) : QVariant());
    m_field->setText(m_list->isEmpty() ? QString() : m_list->value(QStringLiteral("name")).toString());
}

} // namespace screens
