/*
 * Shows a row of buttons for moving through and editing the records of a database query, and holds
 * the functions that settle an open edit, delete a record and reload the data. A click runs
 * doAction inside runGuarded, then updateButtons reads the state of the query again to enable or
 * disable the buttons. Moving, inserting and refreshing first go through settlePendingEdit, which
 * throws db::Abort if the record is still being edited, so the action after it is skipped. The
 * widget listens to the query from setQuery until another query is set or the widget is destroyed.
 */
#include "screens/data_navigator.h"

#include "store/dataset_helpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QToolButton>

namespace screens {

namespace {

struct ButtonLook
{
    const char* name;
    const char* glyph;
    const char* hint;
};

// Indexed by the value of NavigatorButton, so the entries must stay in the order of that enum;
// otherwise a button would get the sign and hint of another action.
constexpr std::array<ButtonLook, kNavigatorButtonCount> kLooks {{
    {"nbFirst", "|\u25C0", "На первую запись"},
    {"nbPrior", "\u25C0", "На одну запись вверх"},
    {"nbNext", "\u25B6", "На одну запись вниз"},
    {"nbLast", "\u25B6|", "На последнюю запись"},
    {"nbInsert", "+", "Новая запись"},
    {"nbDelete", "\u2212", "Удалить запись"},
    {"nbEdit", "\u25B2", "Редактировать запись"},
    {"nbPost", "\u2714", "Сохранить запись"},
    {"nbCancel", "\u2716", "Отмена редактирования"},
    {"nbRefresh", "\u21BB", "Обновить данные"},
}};

bool isEditing(const db::Query& query)
{
    return query.state() == db::QueryState::Edit || query.state() == db::QueryState::Insert;
}

} // namespace

void settlePendingEdit(db::Query& query)
{
    if (!isEditing(query))
        return;
    // An untouched record is cancelled rather than posted, so a new row in which nothing was
    // entered is not stored.
    if (query.isModified())
        query.post();
    else
        query.cancel();
    // A record rule abandoned the post silently: whatever was to follow does not happen.
    if (isEditing(query))
        throw db::Abort {};
}

// An empty `confirm` deletes without asking. With no record to delete, the question is not asked
// at all.
void deleteRecord(db::Query& query, const std::function<bool()>& confirm)
{
    if (!query.isActive() || query.isEmpty())
        return;
    if (confirm && !confirm())
        return;
    // A record being inserted is not stored yet, so cancelling it is the whole deletion; going on
    // to remove() would hit a different, stored record.
    if (query.state() == db::QueryState::Insert) {
        query.cancel();
        return;
    }
    if (query.state() == db::QueryState::Edit)
        query.cancel();
    query.remove();
}

// Only Yes confirms; closing the box with Esc counts as No. The box belongs to the top-level
// window, not to the small button row.
bool askDeleteRecord(QWidget* parent)
{
    return QMessageBox::question(parent ? parent->window() : nullptr, QApplication::applicationDisplayName(),
               QStringLiteral("Удалить запись?"), QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

// Reloads the rows and returns to the same record by its id. The edit is settled first, so that
// the id is read from the record as it stands after posting or cancelling. If the query was closed
// or empty, or has no id field, it is just reopened and no record is looked up.
void refreshQuery(db::Query& query)
{
    settlePendingEdit(query);
    QVariant id;
    if (query.isActive() && !query.isEmpty() && query.fieldIndex(u"id") >= 0)
        id = query.value(u"id");
    query.close();
    query.open();
    if (!id.isNull())
        store::LocateByValue(query, QStringLiteral("id"), id);
}

DataNavigator::DataNavigator(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("nvgTable"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kNavigatorButtonCount; ++i) {
        const ButtonLook& look = kLooks[static_cast<size_t>(i)];
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(look.name));
        button->setText(QString::fromUtf8(look.glyph));
        button->setToolTip(QString::fromUtf8(look.hint));
        // Like the cell editor's buttons, the navigator never takes the focus from the grid.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumWidth(28);
        layout->addWidget(button);
        m_buttons[static_cast<size_t>(i)] = button;
        const auto which = static_cast<NavigatorButton>(i);
        // `which` is captured by value because the loop is long over when a click comes. The
        // buttons are updated outside the guarded call, so their state is read after the action
        // has ended.
        connect(button, &QToolButton::clicked, this, [this, which] {
            runGuarded(m_report, [this, which] { doAction(which); });
            updateButtons();
        });
    }
    layout->addStretch(1);
    updateButtons();
}

// Unregisters the widget, so that the query does not notify a destroyed listener.
DataNavigator::~DataNavigator()
{
    if (m_query)
        m_query->removeListener(this);
}

// Setting the same query again changes nothing, which avoids registering twice. Null detaches the
// widget and disables the buttons.
void DataNavigator::setQuery(db::Query* query)
{
    if (m_query == query)
        return;
    if (m_query)
        m_query->removeListener(this);
    m_query = query;
    if (m_query)
        m_query->addListener(this);
    updateButtons();
}

QToolButton* DataNavigator::button(NavigatorButton which) const
{
    return m_buttons[static_cast<size_t>(which)];
}

QString DataNavigator::hint(NavigatorButton which)
{
    return QString::fromUtf8(kLooks[static_cast<size_t>(which)].hint);
}

// Without an open query, row -1 and count 0 make the conditions for moving false. With 3 rows and
// the current row 2, First and Prior are enabled, while Next and Last are not, since 2 < 2 fails.
// Insert stays enabled during an edit because doAction settles the edit first.
void DataNavigator::updateButtons()
{
    const bool active = m_query && m_query->isActive();
    const bool canModify = active && !m_query->isReadOnly();
    const bool editing = active && isEditing(*m_query);
    const int row = active ? m_query->currentRow() : -1;
    const int count = active ? m_query->recordCount() : 0;
    const auto set = [this](NavigatorButton which, bool enabled) { button(which)->setEnabled(enabled); };
    set(NavigatorButton::First, row > 0);
    set(NavigatorButton::Prior, row > 0);
    set(NavigatorButton::Next, row >= 0 && row < count - 1);
    set(NavigatorButton::Last, row >= 0 && row < count - 1);
    set(NavigatorButton::Insert, canModify);
    set(NavigatorButton::Delete, canModify && count > 0);
    set(NavigatorButton::Edit, canModify && !editing);
    set(NavigatorButton::Post, canModify && editing);
    set(NavigatorButton::Cancel, canModify && editing);
    set(NavigatorButton::Refresh, active);
}

void DataNavigator::doAction(NavigatorButton which)
{
    if (!m_query || !m_query->isActive())
        return;
    // The hook can refuse the action by returning false; it is asked before the query is touched.
    if (m_beforeAction && !m_beforeAction())
        return;
    db::Query& query = *m_query;
    switch (which) {
    case NavigatorButton::First:
        settlePendingEdit(query);
        query.first();
        break;
    case NavigatorButton::Prior:
        settlePendingEdit(query);
        query.prior();
        break;
    case NavigatorButton::Next:
        settlePendingEdit(query);
        query.next();
        break;
    case NavigatorButton::Last:
        settlePendingEdit(query);
        query.last();
        break;
    case NavigatorButton::Insert:
        settlePendingEdit(query);
        query.insert();
        break;
    // deleteRecord deals with an open edit itself, so nothing is settled here: posting changes to
    // a record about to be deleted would be pointless. The message box stands in when no other
    // question is set, so a click always asks.
    case NavigatorButton::Delete:
        deleteRecord(
            query, m_confirmDelete ? m_confirmDelete : [this] { return askDeleteRecord(this); });
        break;
    case NavigatorButton::Edit:
        query.edit();
        break;
    case NavigatorButton::Post:
        query.post();
        break;
    case NavigatorButton::Cancel:
        query.cancel();
        break;
    case NavigatorButton::Refresh:
        refreshQuery(query);
        break;
    }
}

} // namespace screens
