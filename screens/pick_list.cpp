/*
 * Shows the NAME field of a list query as a single column and ties the view's current row to the
 * query's cursor in both directions. A row chosen in the view goes to moveTo(); a cursor move
 * comes back through the model's currentRowMoved to followCursor(), and m_syncing stops either
 * from setting off the other. While the picker is open, an application-wide event filter catches
 * clicks elsewhere in the same window and reports them as focusLost; hiding is left to the owner,
 * through hidePicker().
 */
#include "screens/pick_list.h"

#include "db/query/query.h"
#include "screens/query_table_model.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace screens {

PickList::PickList(QWidget* parent)
    : QTableView(parent)
    , m_model(new QueryTableModel(this))
{
    m_model->setFixedFields({QStringLiteral("NAME")});
    setModel(m_model);
    setFrameShape(QFrame::NoFrame);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setShowGrid(false);
    // The selection stays visible when the list is not focused.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
    hide();

    connect(m_model, &QueryTableModel::currentRowMoved, this, &PickList::followCursor);
    // setModel() has already connected the view's own reset, so that runs first and drops the
    // current index; this then selects the cursor's row again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (list())
            followCursor(list()->currentRow());
    });
    // The selection model was made by setModel(), so this connection has to come after it.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        db::Query* query = list();
        if (m_syncing || !query || !current.isValid() || current.row() == query->currentRow())
            return;
        m_syncing = true;
        runGuarded(m_report, [query, &current] { query->moveTo(current.row()); });
        m_syncing = false;
    });
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT cellClicked();
    });
}

PickList::~PickList()
{
    if (m_watching)
        qApp->removeEventFilter(this);
}

void PickList::setList(db::Query* list)
{
    // Setting the same query again would reset the model and lose the view's selection for
    // nothing.
    if (m_model->query() != list)
        m_model->setQuery(list);
}

db::Query* PickList::list() const
{
    return m_model->query();
}

void PickList::followCursor(int row)
{
    if (m_syncing)
        return;
    // Moving the current index emits currentRowChanged, which without this flag would send the row
    // back to the query.
    m_syncing = true;
    if (row >= 0 && row < m_model->rowCount()) {
        const QModelIndex index = m_model->index(row, 0);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clearCurrentIndex();
    }
    m_syncing = false;
}

void PickList::showPicker()
{
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    // After a click outside, the filter can still be installed, waiting for the release; reopening
    // the list then keeps it.
    if (!m_watching) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
}

void PickList::hidePicker()
{
    // Closed by a click outside: the filter stays until that click's release has been held back.
    if (!m_swallowRelease)
        stopWatching();
    hide();
}

void PickList::keyPressEvent(QKeyEvent* event)
{
    if (m_keyHandling) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            Q_EMIT enterPressed();
            return;
        }
        // Tab produces the text "\t", so it is excluded by its key and goes to the base class.
        // Arrow keys have no text and get there too, moving the current row and with it the
        // query's cursor.
        if (!event->text().isEmpty() && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
            Q_EMIT characterTyped(event->text());
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void PickList::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    // Switching to another program or opening a menu does not close the list.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Hiding the list can take its focus away as well; by then it is not visible and reports
    // nothing.
    if (isVisible())
        Q_EMIT focusLost();
}

bool PickList::eventFilter(QObject* object, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && object->isWidgetType()
        && isVisible()) {
        auto* widget = static_cast<QWidget*>(object);
        // The viewport and the scroll bars are children of the list, so clicks on them pass, as do
        // clicks in other top-level windows.
        if (widget != this && !isAncestorOf(widget) && widget->window() == window()) {
            // The click only closes the list: were it passed on, the grid would move to another
            // row under it and save the row being made. Its release is held back too.
            m_swallowRelease = true;
            Q_EMIT focusLost();
            return true;
        }
    }
    if (m_swallowRelease && (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)) {
        if (type == QEvent::MouseButtonRelease) {
            m_swallowRelease = false;
            if (!isVisible())
                stopWatching();
        }
        return true;
    }
    return QTableView::eventFilter(object, event);
}

void PickList::stopWatching()
{
    if (m_watching) {
        qApp->removeEventFilter(this);
        m_watching = false;
    }
}

} // namespace screens
