/*
 * Shows a query's rows in a grid, with a navigator, a comment box and a picker for lookup columns.
 * A click or Enter puts the current row into edit state, the cell editor, comment box and picker
 * write into it, and leaving the row posts or cancels the edit. The query's cursor is the master
 * position: syncGridToCursor() brings the view to it, and gridRowChosen() moves it when the user
 * picks another row. m_syncing marks moves made by the page itself, so that the two do not answer
 * each other. Bound queries must outlive the page or be unbound first, since its destructor still
 * calls them.
 */
#include "screens/data_page.h"

#include "screens/data_navigator.h"
#include "screens/grid_delegate.h"
#include "screens/pick_list.h"
#include "screens/query_table_model.h"
#include "store/dataset_helpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace screens {

namespace {

// Each entry ties the shown name field to the field holding the id and to the name of the query
// that lists the choices. The list's query must be known by that name to the function given to
// setLookupLists().
constexpr std::array<LookupColumn, 6> kLookupColumns {{
    {"_metric", "mid", "qryMetric"},
    {"_place", "pid", "qryPlace"},
    {"_ptype", "ptid", "qryPlaceType"},
    {"_wtype", "wtid", "qryWorkType"},
    {"_work", "wid", "qryWork"},
    {"_trans", "trid", "qryTrans"},
}};

// A null query counts as not editing, so callers need no check of their own.
bool isEditing(const db::Query* query)
{
    return query && (query->state() == db::QueryState::Edit || query->state() == db::QueryState::Insert);
}

// Qt's codes for the two Enter keys differ from 13, so a plain character code is accepted as well.
bool isEnterKey(int key)
{
    return key == 13 || key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// The result points into the constant table and stays valid; null means the field is no lookup.
// Case is ignored in the comparison.
const LookupColumn* findLookupColumn(QStringView fieldName)
{
    for (const LookupColumn& column : kLookupColumns)
        if (fieldName.compare(QLatin1String(column.displayField), Qt::CaseInsensitive) == 0)
            return &column;
    return nullptr;
}

// The grid: Enter, Escape and Ctrl+Delete are the page's; a click on an empty grid starts a row.
class DataPage::GridView final : public QTableView
{
public:
    explicit GridView(DataPage& page)
        : QTableView(&page)
        , m_page(page)
    {
    }

    // state() is protected in Qt's view, so the page needs this way to ask whether a cell editor
    // is open.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

protected:
    // Keys handled here return without reaching the base class, which would otherwise act on them
    // too.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (isEnterKey(event->key())) {
            runGuarded(m_page.m_report, [this] { m_page.grdTableKeyDown(Qt::Key_Return); });
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            m_page.cancelCurrent();
            return;
        }
        // Plain Delete goes on to the view; other modifiers together with Ctrl do not matter.
        if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
            m_page.deleteCurrent();
            return;
        }
        // The modifiers must be none at all, so Alt+F4 keeps its usual meaning.
        if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) {
            m_page.openLookupOfCurrentCell();
            return;
        }
        // Remembered to see whether Tab really moved: at a place it cannot leave, no picker should
        // open.
        const QModelIndex before = currentIndex();
        QTableView::keyPressEvent(event);
        if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && currentIndex() != before)
            m_page.openLookupOfCurrentCell();
    }

    // Tab out of an open editor lands on the next cell with its editor open; on a lookup column
    // that editor takes no typing, so the picker opens there instead.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        // The base class moves to the next cell first; only then is the current cell the one whose
        // picker may be wanted.
        QTableView::closeEditor(editor, hint);
        if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem)
            m_page.openLookupOfCurrentCell();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // An empty grid still answers a click with a new row, as its empty row would.
        db::Query* query = m_page.gridQuery();
        if (model()->rowCount() == 0 && query && query->isActive() && event->button() == Qt::LeftButton) {
            const int column = columnAt(event->position().toPoint().x());
            QTableView::mousePressEvent(event);
            // A click beyond the last column gives -1 and stays an ordinary press.
            if (column < 0)
                return;
            runGuarded(m_page.m_report, [this, column] { m_page.grdTableCellClick(column); });
            // Beginning the row can fail; the model is then still empty and there is no cell to
            // edit.
            if (model()->rowCount() > 0) {
                const QModelIndex index = model()->index(0, column);
                setCurrentIndex(index);
                edit(index);
            }
            return;
        }
        QTableView::mousePressEvent(event);
    }

private:
    DataPage& m_page;
};

// Keeps memComment on the bound field of the current row; what is typed goes into the row at once.
class DataPage::CommentLink final : public db::QueryListener
{
public:
    explicit CommentLink(DataPage& page)
        : m_page(page)
    {
    }
    ~CommentLink() override
    {
        // Otherwise the query would go on notifying a listener that no longer exists.
        if (m_query)
            m_query->removeListener(this);
    }

    // Leaves the old query before joining the new one. A null query is allowed: load() then
    // empties the box and makes it read-only.
    void bind(db::Query* query, const QString& fieldName)
    {
        if (m_query)
            m_query->removeListener(this);
        m_query = query;
        m_fieldName = fieldName;
        if (m_query)
            m_query->addListener(this);
        load();
    }

    void load()
    {
        // Writing the typed text makes the query notify this listener; loading then would replace
        // the text under the user's cursor.
        if (m_storing)
            return;
        QString text;
        // Without an open query that has the field, the box is read-only. An open query with no
        // rows leaves it writable but empty.
        const bool active = m_query && m_query->isActive() && m_query->fieldIndex(m_fieldName) >= 0;
        if (active && !m_query->isEmpty())
            text = m_query->value(m_fieldName).toString();
        QPlainTextEdit* box = m_page.m_comment;
        box->setReadOnly(!active);
        // Setting equal text again would lose the cursor position and the undo history for
        // nothing.
        if (box->toPlainText() != text) {
            m_loading = true;
            box->setPlainText(text);
            m_loading = false;
        }
    }

    void store()
    {
        // Filling the box also emits textChanged; without this check, merely moving to another row
        // would begin an edit.
        if (m_loading || !m_query)
            return;
        m_storing = true;
        const bool stored = runGuarded(m_page.m_report, [this] {
            const int field = m_query->fieldByName(m_fieldName);
            // A row in Edit or Insert state takes the value as it is; a browsed one has to be put
            // into edit state first.
            if (m_query->state() == db::QueryState::Browse)
                m_query->edit();
            const QString text = m_page.m_comment->toPlainText();
            // An emptied box writes an empty QVariant, not an empty string.
            m_query->setValue(field, text.isEmpty() ? QVariant() : QVariant(text));
        });
        // Cleared before load(), which would return at once while it is set. After a failure the
        // box shows the row's value again.
        m_storing = false;
        if (!stored)
            load();
    }

private:
    void queryReset() override { load(); }
    void rowInserted(int) override { load(); }
    void rowChanged(int) override { load(); }
    void rowRemoved(int) override { load(); }
    void cursorMoved(int, int) override { load(); }
    void stateChanged(db::QueryState) override { load(); }

    DataPage& m_page;
    db::Query* m_query = nullptr;
    QString m_fieldName;
    bool m_loading = false;
    bool m_storing = false;
};

// Builds the children first and wires them afterwards. The comment box starts hidden and shows
// only through setCommentVisible().
DataPage::DataPage(QWidget* parent)
    : QWidget(parent)
    , m_navigator(new DataNavigator(this))
    , m_grid(new GridView(*this))
    , m_model(new QueryTableModel(this))
    , m_comment(new QPlainTextEdit(this))
    , m_lookup(new PickList(this))
    , m_gridMenu(new QMenu(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("Panel1"));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(2, 2, 2, 2);
    stripLayout->addWidget(m_navigator);
    layout->addWidget(strip);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_comment);

    m_comment->setObjectName(QStringLiteral("memComment"));
    m_comment->setFixedHeight(kCommentHeight);
    m_comment->hide();
    // Must exist before textChanged is connected, as the handler uses it without a check.
    m_commentLink = std::make_unique<CommentLink>(*this);
    connect(m_comment, &QPlainTextEdit::textChanged, this, [this] { m_commentLink->store(); });

    setUpLookup();
    m_grid->setObjectName(QStringLiteral("grdTable"));
    createGridMenu();
    connectModel();
    setUpGrid();

    m_navigator->setBeforeAction([this] { return commitEdits(); });
    // Connected after the navigator's own handler, so the row has been begun by then.
    connect(m_navigator->button(NavigatorButton::Insert), &QToolButton::clicked, this, [this] { focusNewRow(); });
    // The application's signal is used because focus can leave from any child of the page, not
    // just from the page widget.
    connect(qApp, &QApplication::focusChanged, this, &DataPage::focusChanged);
}

// The picker's signals run guarded, so an error from a pick goes to the reporter instead of
// escaping through Qt's event loop.
void DataPage::setUpLookup()
{
    m_lookup->setObjectName(QStringLiteral("cbxLookup"));
    m_lookup->setKeyHandling(true);
    // Only a first size; the place and width are set from the cell each time the picker opens.
    m_lookup->resize(kLookupHeight, kLookupHeight);
    connect(m_lookup, &PickList::cellClicked, this, [this] { runGuarded(m_report, [this] { cbxLookupCellClick(); }); });
    connect(m_lookup, &PickList::enterPressed, this,
        [this] { runGuarded(m_report, [this] { cbxLookupKeyDown(Qt::Key_Return); }); });
    connect(m_lookup, &PickList::characterTyped, this,
        [this](const QString& text) { runGuarded(m_report, [this, &text] { cbxLookupKeyPress(text); }); });
    connect(m_lookup, &PickList::focusLost, this, [this] { runGuarded(m_report, [this] { cbxLookupExit(); }); });
}

void DataPage::connectModel()
{
    // While the model announces a change the view may move its current cell on its own; the
    // query's cursor is what counts, so the view is put back on it afterwards.
    const auto hold = [this] { m_syncing = true; };
    const auto release = [this] {
        m_syncing = false;
        syncGridToCursor();
    };
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, hold);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, hold);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
    connect(m_model, &QAbstractItemModel::columnsAboutToBeInserted, this, hold);
    connect(m_model, &QAbstractItemModel::columnsAboutToBeRemoved, this, hold);
    // The place of this call matters: Qt runs slots in the order they were connected. The holds
    // above come before the view's own handlers, the releases below after them, when the view
    // already knows the new rows.
    m_grid->setModel(m_model);
    connect(m_model, &QAbstractItemModel::modelReset, this, release);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, release);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, release);
    connect(m_model, &QAbstractItemModel::columnsInserted, this, release);
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, release);
    connect(m_model, &QueryTableModel::currentRowMoved, this, [this] { syncGridToCursor(); });
    connect(
        m_model, &QAbstractItemModel::modelReset, this, [this] { applyColumnWidths(0, m_model->columnCount() - 1); });
    connect(m_model, &QAbstractItemModel::columnsInserted, this,
        [this](const QModelIndex&, int first, int last) { applyColumnWidths(first, last); });
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o, int first, int last) {
        if (o == Qt::Horizontal)
            applyColumnWidths(first, last);
    });
    // setModel() gives the view a new selection model, so this connection has to be made after it.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) { gridRowChosen(current); });
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        // If the row cannot be put into edit state, no cell editor opens.
        if (!runGuarded(m_report, [this, &index] { grdTableCellClick(index.column()); }))
            return;
        // A click edits at once: the cell editor opens (with its ellipsis on a lookup column).
        if (m_grid->isEnabled() && (index.flags() & Qt::ItemIsEditable) && !m_grid->isEditing())
            m_grid->edit(index);
    });
}

void DataPage::setUpGrid()
{
    GridDelegate::Hooks hooks;
    hooks.editButtonClick = [this] { runGuarded(m_report, [this] { grdTableEditButtonClick(); }); };
    hooks.enterPressed = [this] { runGuarded(m_report, [this] { grdTableKeyDown(Qt::Key_Return); }); };
    hooks.keyPress = [this](const QString& typed) { return grdTableKeyPress(typed); };
    // Typing can open an editor without a click, so the row is put into edit state here as well.
    // An empty query is left alone, as there is no row to edit.
    hooks.editorOpening = [this] {
        runGuarded(m_report, [this] {
            db::Query* query = gridQuery();
            if (query && query->isActive() && query->state() == db::QueryState::Browse && !query->isEmpty())
                query->edit();
        });
    };
    hooks.isLookup = [this](const QModelIndex& index) { return lookupOfColumn(index.column()) != nullptr; };
    hooks.report = [this](const rulmo::Error& e) {
        if (m_report)
            m_report(e);
    };
    m_delegate = new GridDelegate(std::move(hooks), this);
    // Looks up m_report when an error comes, so a reporter set later is used without wiring the
    // model again.
    m_model->setErrorReporter([this](const rulmo::Error& e) {
        if (m_report)
            m_report(e);
    });
    m_grid->setItemDelegate(m_delegate);
    // Clicks are left out on purpose of the triggers: the clicked handler opens the editor itself,
    // after the row has been put into edit state.
    m_grid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setTabKeyNavigation(true);
    m_grid->setShowGrid(true);
    m_grid->horizontalHeader()->setSectionsMovable(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setMinimumWidth(18);
    m_grid->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    QPalette p = m_grid->palette();
    // The current cell keeps its full colours while another window is the active one.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    m_grid->setPalette(p);
}

// Cuts the ties while the page is still whole: the child widgets are destroyed later, by the base
// class, when the members of this class are already gone.
DataPage::~DataPage()
{
    // Focus changes during destruction must not reach focusChanged(). qApp is null if the
    // application object went first.
    if (qApp)
        disconnect(qApp, nullptr, this, nullptr);
    // The textChanged handler uses the link that the next line destroys.
    disconnect(m_comment, nullptr, this, nullptr);
    m_commentLink.reset();
    m_model->setQuery(nullptr);
    m_navigator->setQuery(nullptr);
}

void DataPage::createGridMenu()
{
    m_gridMenu->setObjectName(QStringLiteral("pmnGrid"));
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // An empty menu is not shown. The position comes in viewport coordinates, hence the
        // mapping through the viewport rather than the grid.
        if (!m_gridMenu->isEmpty())
            m_gridMenu->popup(m_grid->viewport()->mapToGlobal(position));
    });
}

void DataPage::setErrorReporter(ErrorReporter report)
{
    // The page, the picker and the navigator each hold a copy; the model and the delegate ask the
    // page's copy through their hooks.
    m_report = report;
    m_lookup->setErrorReporter(report);
    m_navigator->setErrorReporter(std::move(report));
}

void DataPage::setConfirmDelete(std::function<bool()> confirm)
{
    // Kept here as well because Ctrl+Delete in the grid goes through deleteCurrent(), not through
    // the navigator.
    m_confirmDelete = confirm;
    m_navigator->setConfirmDelete(std::move(confirm));
}

// The function gets a list query's name from the lookup table; a null result makes opening the
// picker throw.
void DataPage::setLookupLists(std::function<db::Query*(const QString&)> lists)
{
    m_lookupLists = std::move(lists);
}

QTableView* DataPage::grid() const
{
    return m_grid;
}

db::Query* DataPage::gridQuery() const
{
    return m_model->query();
}

void DataPage::bindNavigator(db::Query* query)
{
    m_navigator->setQuery(query);
}

void DataPage::bindGrid(db::Query* query)
{
    // A picker left open would write its choice into the newly bound query.
    if (m_lookup->isVisible())
        closeLookup();
    // Bound again, the columns are built afresh from the query's fields.
    m_model->setQuery(query);
}

void DataPage::bindComment(db::Query* query, const QString& fieldName)
{
    m_commentLink->bind(query, fieldName);
}

void DataPage::setCommentVisible(bool visible)
{
    m_comment->setVisible(visible);
}

void DataPage::setCheckBoxField(int field)
{
    m_model->setButtonStyle(field, ButtonStyle::CheckBox);
}

// False means that the open editor's value was not taken; the navigator then stops its action and
// settle() aborts.
bool DataPage::commitEdits()
{
    return m_delegate->commitOpenEditor();
}

// Takes the open cell editor into the row first, then posts or drops the row's edit. The caller
// must expect db::Abort when the cell is not taken, and the error of a failed post.
void DataPage::settle()
{
    if (!commitEdits())
        throw db::Abort {};
    if (db::Query* query = gridQuery())
        settlePendingEdit(*query);
}

void DataPage::focusNewRow()
{
    db::Query* query = gridQuery();
    if (!query || !query->isActive() || query->state() != db::QueryState::Insert)
        return;
    const int row = query->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QHeaderView* header = m_grid->horizontalHeader();
    // Goes by visual order, since the user can move columns: the cell wanted is the leftmost one
    // that is shown and can be edited.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        const QModelIndex index = m_model->index(row, column);
        if (header->isSectionHidden(column) || !(index.flags() & Qt::ItemIsEditable))
            continue;
        // Keeps gridRowChosen() from taking this move for the user's choice of a row.
        m_syncing = true;
        m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_syncing = false;
        m_grid->scrollTo(index);
        m_grid->setFocus(Qt::OtherFocusReason);
        return;
    }
}

// Moves the view's current cell to the query's row and keeps its column. It never moves the query.
void DataPage::syncGridToCursor()
{
    if (m_syncing)
        return;
    db::Query* query = gridQuery();
    const int row = query && query->isActive() ? query->currentRow() : -1;
    const QModelIndex current = m_grid->currentIndex();
    if (row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0) {
        // With no current row the view loses its current cell too; a row the model does not hold
        // leaves the view as it is.
        if (row < 0 && current.isValid()) {
            m_syncing = true;
            m_grid->selectionModel()->clearCurrentIndex();
            m_syncing = false;
        }
        return;
    }
    if (current.isValid() && current.row() == row)
        return;
    const int column = current.isValid() ? current.column() : 0;
    m_syncing = true;
    // The remembered column may lie beyond the last one if the model now has fewer columns.
    const QModelIndex index = m_model->index(row, std::min(column, m_model->columnCount() - 1));
    m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_grid->scrollTo(index);
    m_syncing = false;
}

void DataPage::gridRowChosen(const QModelIndex& current)
{
    db::Query* query = gridQuery();
    // Moves made by the page itself and moves within the same row need no saving.
    if (m_syncing || !query || !query->isActive() || !current.isValid() || current.row() == query->currentRow())
        return;
    // Leaving a row saves it (or drops it when nothing was changed); a save that fails keeps
    // the row current, in its state.
    const QPersistentModelIndex target(current);
    // Settling can remove the row being left. If an untouched new row 1 is dropped, a target at
    // row 3 becomes row 2, which the persistent index follows; a plain row number would then be
    // one too far.
    const bool moved = runGuarded(m_report, [&] {
        settlePendingEdit(*query);
        if (target.isValid())
            query->moveTo(target.row());
    });
    // Queued, so that the selection model finishes the present change before the current cell is
    // put back on the query's row.
    if (!moved || !target.isValid())
        QMetaObject::invokeMethod(
            this, [this] { syncGridToCursor(); }, Qt::QueuedConnection);
}

void DataPage::applyColumnWidths(int first, int last)
{
    const QFontMetrics metrics(m_grid->font());
    const int charWidth = metrics.averageCharWidth();
    // For a model without columns `last` is -1 and nothing is done; a range beyond the columns is
    // cut off.
    for (int column = std::max(first, 0); column <= last && column < m_model->columnCount(); ++column) {
        const int chars = m_model->headerData(column, Qt::Horizontal, QueryTableModel::DisplayWidthRole).toInt();
        int width = 0;
        if (chars > 0) {
            // A width of 10 characters at 7 pixels each gives 10 * 7 + 8 = 78.
            width = chars * charWidth + 8;
        } else {
            // Natural width: room for the title and for a typical value of the field's kind.
            const QString title = m_model->headerData(column, Qt::Horizontal).toString();
            const auto kind = static_cast<db::ValueKind>(
                m_model->headerData(column, Qt::Horizontal, QueryTableModel::KindRole).toInt());
            int sample = 12;
            if (kind == db::ValueKind::Logical)
                sample = 6;
            else if (kind == db::ValueKind::Integer)
                sample = 8;
            // An integer field at 7 pixels a character needs 8 * 7 + 8 = 64; a title 60 wide needs
            // 76 and wins.
            width = std::max(metrics.horizontalAdvance(title) + 16, sample * charWidth + 8);
        }
        m_grid->setColumnWidth(column, width);
    }
}

const LookupColumn* DataPage::lookupOfColumn(int column) const
{
    db::Query* query = gridQuery();
    // The grid's column is translated into the query's field; a negative result means that no
    // field stands behind it.
    const int field = m_model->fieldOfColumn(column);
    if (!query || field < 0)
        return nullptr;
    return findLookupColumn(query->fieldInfo(field).name);
}

// Puts the row into edit state unless it is already being edited or inserted, and gives a lookup
// column its ellipsis button. Errors propagate, so callers run it guarded.
void DataPage::grdTableCellClick(int column)
{
    db::Query* query = gridQuery();
    if (!query || !query->isActive())
        return;
    if (!isEditing(query))
        query->edit();
    if (lookupOfColumn(column))
        m_model->setButtonStyle(m_model->fieldOfColumn(column), ButtonStyle::Ellipsis);
}

void DataPage::openLookupOfCurrentCell()
{
    const QModelIndex current = m_grid->currentIndex();
    // The grid is disabled while the picker is open; both checks keep a second opening from
    // starting over the first.
    if (!current.isValid() || !lookupOfColumn(current.column()) || m_lookup->isVisible() || !m_grid->isEnabled())
        return;
    runGuarded(m_report, [this, column = current.column()] {
        grdTableCellClick(column);
        grdTableEditButtonClick();
    });
}

void DataPage::grdTableKeyDown(int key)
{
    if (!isEnterKey(key))
        return;
    db::Query* query = gridQuery();
    if (!query || !query->isActive())
        return;
    const QModelIndex current = m_grid->currentIndex();
    // Without a current cell the first column stands in, so Enter can still begin a row in an
    // empty grid.
    grdTableCellClick(current.isValid() ? current.column() : 0);
    // Enter is a click: on a lookup column it opens the picker, as a click there does.
    if (current.isValid() && lookupOfColumn(current.column()) && !m_lookup->isVisible() && m_grid->isEnabled()) {
        grdTableEditButtonClick();
        return;
    }
    // Elsewhere Enter goes on to the row below, which saves the row it leaves.
    const int row = query->currentRow();
    // On the last row Enter goes nowhere, and the row stays in its edit state.
    if (row >= 0 && row + 1 < query->recordCount()) {
        commitEdits();
        settlePendingEdit(*query);
        // The count is read again because settling can drop an untouched new row: from row 2 of 4
        // the target is 3, but with 3 rows left it is held at 2.
        query->moveTo(std::min(row + 1, query->recordCount() - 1));
    }
}

// Text comes back unchanged unless an editor is open on a valid cell; then separatorRule() decides
// by the field's kind.
QString DataPage::grdTableKeyPress(const QString& typed) const
{
    if (!m_delegate->openEditor())
        return typed;
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return typed;
    const auto kind = static_cast<db::ValueKind>(current.data(QueryTableModel::KindRole).toInt());
    return separatorRule(kind, typed);
}

// Opens the picker at the current cell and points its list at the row's present value. Does
// nothing on an ordinary column; errors propagate to the guarded callers.
void DataPage::grdTableEditButtonClick()
{
    const QModelIndex current = m_grid->currentIndex();
    db::Query* query = gridQuery();
    if (!current.isValid() || !query)
        return;
    const QRect cell = m_grid->visualRect(current);
    const LookupColumn* lookup = lookupOfColumn(current.column());
    if (!lookup)
        return;
    db::Query* list = m_lookupLists ? m_lookupLists(QString::fromLatin1(lookup->listQuery)) : nullptr;
    // Reached both when no lookup function was set and when it does not know the name. Thrown
    // before the grid is disabled, so the grid stays usable.
    if (!list)
        throw std::runtime_error(std::string("No list for the lookup column ") + lookup->displayField);
    if (query->state() == db::QueryState::Browse)
        query->edit();

    // The cell's rectangle is in viewport coordinates, while the picker is a child of the page.
    const QPoint cellTopLeft = m_grid->viewport()->mapTo(this, cell.topLeft());
    const int gridBottom = m_grid->geometry().top() + m_grid->height();
    int top = cellTopLeft.y() + cell.height() + 1;
    // The picker goes above the cell when there is no room below: for a cell at 300 and 20 high it
    // starts at 321, or else ends at 299.
    if (top + kLookupHeight > gridBottom)
        top = cellTopLeft.y() - 1 - kLookupHeight;
    m_lookup->setGeometry(cellTopLeft.x(), top, cell.width(), kLookupHeight);

    // The open editor's value is taken while the grid is still enabled; closeLookup() enables the
    // grid again.
    commitEdits();
    m_grid->setEnabled(false);
    m_lookup->showPicker();

    m_lookup->setList(list);
    // The list may have an edit of its own pending, which must be settled before it is closed.
    // Opening it again reads its rows afresh, and only then can the row with the current id be
    // found.
    settlePendingEdit(*list);
    list->close();
    list->open();
    store::LocateByValue(*list, QStringLiteral("id"), query->value(QString::fromLatin1(lookup->idField)));
    window()->update();
}

void DataPage::cbxLookupCellClick()
{
    db::Query* query = gridQuery();
    db::Query* list = m_lookup->list();
    if (query && query->isActive() && list && list->isActive() && !list->isEmpty()) {
        const LookupColumn* lookup = nullptr;
        // The picker does not know which column it was opened for, so the entry is found from its
        // list: the first one whose name field is in the grid's query and whose list is the one
        // shown.
        for (const LookupColumn& column : kLookupColumns) {
            if (query->fieldIndex(QString::fromLatin1(column.displayField)) >= 0 && m_lookupLists
                && m_lookupLists(QString::fromLatin1(column.listQuery)) == list) {
                lookup = &column;
                break;
            }
        }
        if (lookup) {
            if (query->state() == db::QueryState::Browse)
                query->edit();
            // Both fields are written: the id is the link to the chosen record, and the name is
            // what the grid shows for it.
            query->setValue(QString::fromLatin1(lookup->idField), list->value(u"id"));
            query->setValue(QString::fromLatin1(lookup->displayField), list->value(u"name"));
        }
    }
    // Reached without a choice as well, so Enter on an empty list simply closes the picker.
    closeLookup();
}

void DataPage::cbxLookupKeyDown(int key)
{
    if (isEnterKey(key))
        cbxLookupCellClick();
}

void DataPage::cbxLookupKeyPress(const QString& typed)
{
    if (typed == QStringLiteral("\x1b"))
        m_lookup->hidePicker();
    // The picker loses the focus to the grid and closes through its exit; the character is
    // not passed on.
    m_grid->setEnabled(true);
    // The grid had to be enabled first, since a disabled widget does not take the focus.
    m_grid->setFocus(Qt::OtherFocusReason);
    // Closes the picker directly if the change of focus has not done so already.
    if (m_lookup->isVisible())
        cbxLookupExit();
}

void DataPage::cbxLookupExit()
{
    closeLookup();
}

void DataPage::closeLookup()
{
    // Hiding the picker can make it lose the focus, which leads back here through cbxLookupExit();
    // the flag ends that circle.
    if (m_closingLookup)
        return;
    m_closingLookup = true;
    m_lookup->hidePicker();
    m_grid->setEnabled(true);
    m_grid->setFocus(Qt::OtherFocusReason);
    m_closingLookup = false;
}

void DataPage::deleteCurrent()
{
    runGuarded(m_report, [this] {
        db::Query* query = gridQuery();
        if (!query)
            return;
        // An open editor is closed into the row first, so it does not outlive the row it belongs
        // to.
        commitEdits();
        deleteRecord(
            *query, m_confirmDelete ? m_confirmDelete : [this] { return askDeleteRecord(this); });
    });
}

void DataPage::cancelCurrent()
{
    runGuarded(m_report, [this] {
        db::Query* query = gridQuery();
        // Nothing happens while browsing. For a new row this drops the row, for an edited one its
        // changes.
        if (isEditing(query))
            query->cancel();
    });
}

void DataPage::focusChanged(QWidget* old, QWidget* now)
{
    // A new row left untouched is dropped when the focus leaves the data page for another
    // control of the window. The grid's own editor, the comment box and the lookup picker are
    // part of the page; a message box or another program is not a leave.
    if (!old || !now || now->window() != window())
        return;
    const auto inPage = [this](QWidget* w) { return w == this || isAncestorOf(w); };
    if (!inPage(old) || inPage(now))
        return;
    db::Query* query = gridQuery();
    // Only a new row without changes is dropped here; a changed row stays pending when the focus
    // leaves.
    if (query && query->isActive() && query->state() == db::QueryState::Insert && !query->isModified())
        runGuarded(m_report, [query] { query->cancel(); });
}

} // namespace screens
