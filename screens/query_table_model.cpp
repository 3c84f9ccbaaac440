/*
 * Presents a db::Query as a Qt table: records are rows, and the visible or fixed fields are
 * columns. The model listens to the query and turns its announcements into Qt's begin/end and
 * change signals. Columns and fields are numbered apart: m_columns maps a column to its field,
 * while m_styles, m_displays and m_fieldNames are indexed by field. The query has already changed
 * when it announces a row, so m_rowCount holds the count the views know and m_pending bridges the
 * difference until the signals are done. Whatever cannot be matched to a single change ends in
 * queryReset(), which rebuilds everything.
 */
#include "screens/query_table_model.h"

#include "store/value_format.h"

#include <QColor>

namespace screens {

namespace {

bool isNumeric(db::ValueKind kind)
{
    return kind == db::ValueKind::Integer || kind == db::ValueKind::Number;
}

} // namespace

QueryTableModel::QueryTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

QueryTableModel::~QueryTableModel()
{
    // Without this the query would go on calling a destroyed model.
    if (m_query)
        m_query->removeListener(this);
}

void QueryTableModel::setQuery(db::Query* query)
{
    beginResetModel();
    if (m_query)
        m_query->removeListener(this);
    m_query = query;
    if (m_query)
        m_query->addListener(this);
    // With the names gone, rebuild() sees new columns even if the next query has the same field
    // names, so styles set for the old query do not carry over.
    m_styles.clear();
    m_fieldNames.clear();
    rebuild();
    endResetModel();
}

void QueryTableModel::setFixedFields(const QStringList& fieldNames)
{
    beginResetModel();
    m_fixedFields = fieldNames;
    // Fixed fields make the model read-only, and a later call with an empty list does not undo
    // that.
    m_readOnly = !fieldNames.isEmpty() || m_readOnly;
    rebuild();
    endResetModel();
}

int QueryTableModel::fieldOfColumn(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return -1;
    return m_columns[static_cast<size_t>(column)];
}

int QueryTableModel::columnOfField(int field) const
{
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c] == field)
            return static_cast<int>(c);
    return -1;
}

// Styles exist per field of the open query: before the query is opened, or after it is closed,
// m_styles is empty and the call does nothing.
void QueryTableModel::setButtonStyle(int field, ButtonStyle style)
{
    if (field < 0 || field >= static_cast<int>(m_styles.size()))
        return;
    if (m_styles[static_cast<size_t>(field)] == style)
        return;
    m_styles[static_cast<size_t>(field)] = style;
    const int column = columnOfField(field);
    // No roles are named, so views reread all of them: a style decides the alignment and whether a
    // cell has text or a check mark.
    if (column >= 0 && m_rowCount > 0)
        Q_EMIT dataChanged(index(0, column), index(m_rowCount - 1, column));
}

ButtonStyle QueryTableModel::buttonStyle(int field) const
{
    if (field < 0 || field >= static_cast<int>(m_styles.size()))
        return ButtonStyle::None;
    return m_styles[static_cast<size_t>(field)];
}

QString QueryTableModel::rowIndicator(db::QueryState state)
{
    switch (state) {
    case db::QueryState::Browse:
        return QStringLiteral("\u25B6"); // ▶
    case db::QueryState::Edit:
        return QStringLiteral("\u270E"); // ✎
    case db::QueryState::Insert:
        return QStringLiteral("*");
    case db::QueryState::Inactive:
        break;
    }
    return {};
}

int QueryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int QueryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

// Translates a model row to the query's row while an insertion or removal is being announced; at
// other times they are equal. Returns -1 for a row the query no longer has.
int QueryTableModel::queryRow(int modelRow) const
{
    switch (m_pending) {
    case Pending::Insert:
        // The query already holds the new row and the model does not. With row 2 inserted, model
        // row 1 is still query row 1, but model row 3 is now query row 4.
        return modelRow >= m_pendingRow ? modelRow + 1 : modelRow;
    case Pending::Remove:
        if (modelRow == m_pendingRow)
            return -1;
        // The query has already closed the gap. With row 2 removed, model row 4 is now query row
        // 3, and row 2 itself has no data left.
        return modelRow > m_pendingRow ? modelRow - 1 : modelRow;
    case Pending::None:
        break;
    }
    return modelRow;
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const
{
    // checkIndex() also tests the row and column against the model's counts, which keeps the
    // lookup in m_columns below within range.
    if (!m_query || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int field = m_columns[static_cast<size_t>(index.column())];
    const db::FieldInfo& info = m_query->fieldInfo(field);
    const ButtonStyle style = m_styles[static_cast<size_t>(field)];
    switch (role) {
    case FieldRole:
        return field;
    case KindRole:
        return static_cast<int>(info.kind);
    case ButtonStyleRole:
        return static_cast<int>(style);
    case Qt::TextAlignmentRole:
        if (style == ButtonStyle::CheckBox)
            return QVariant::fromValue(Qt::AlignCenter);
        if (isNumeric(info.kind))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::CheckStateRole: {
        const int row = queryRow(index.row());
        if (row < 0 || row >= m_query->recordCount())
            return {};
        const QVariant value = m_query->valueAt(row, field);
        // A check box cell gives no text, so nothing is drawn beside the box; other cells give no
        // check state, so they get no box. A null value counts as unchecked.
        if (style == ButtonStyle::CheckBox) {
            if (role == Qt::CheckStateRole)
                return value.toBool() ? Qt::Checked : Qt::Unchecked;
            return {};
        }
        if (role == Qt::CheckStateRole)
            return {};
        return role == Qt::DisplayRole ? store::GridText(value, info) : store::EditText(value, info.kind);
    }
    default:
        break;
    }
    return {};
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_query)
        return {};
    if (orientation == Qt::Vertical) {
        if (role != Qt::DisplayRole || section < 0 || section >= m_rowCount)
            return {};
        // While a row is announced the cursor already counts the query's rows.
        if (m_pending == Pending::None && section == m_query->currentRow())
            return rowIndicator(m_query->state());
        return QString();
    }
    const int field = fieldOfColumn(section);
    if (field < 0)
        return {};
    const db::FieldInfo& info = m_query->fieldInfo(field);
    switch (role) {
    case Qt::DisplayRole:
        return info.display.title.isEmpty() ? info.name : info.display.title;
    case FieldRole:
        return field;
    case KindRole:
        return static_cast<int>(info.kind);
    case DisplayWidthRole:
        return info.display.displayWidth;
    default:
        break;
    }
    return {};
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_readOnly || !m_query || m_query->isReadOnly())
        return result;
    const int field = m_columns[static_cast<size_t>(index.column())];
    // A check box is toggled in place, so it is checkable but not editable and no text editor
    // opens over it.
    if (m_styles[static_cast<size_t>(field)] == ButtonStyle::CheckBox)
        return result | Qt::ItemIsUserCheckable;
    return result | Qt::ItemIsEditable;
}

bool QueryTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_query || m_readOnly
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const int field = m_columns[static_cast<size_t>(index.column())];
    const bool checkBox = m_styles[static_cast<size_t>(field)] == ButtonStyle::CheckBox;
    // Each style accepts one role: the check state for a check box, the edited text for other
    // cells.
    if (checkBox ? role != Qt::CheckStateRole : role != Qt::EditRole)
        return false;
    // A cell edits the current row: the view moves the cursor to a row before it edits it.
    if (index.row() != m_query->currentRow())
        return false;
    QVariant stored = value;
    // Qt::Checked (2) becomes true; Qt::Unchecked (0) and Qt::PartiallyChecked (1) become false.
    if (checkBox)
        stored = static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked;
    return runGuarded(m_report, [&] {
        // A browsed row must be put into editing first. In the Edit or Insert state the value
        // joins the changes already begun on the row.
        if (m_query->state() == db::QueryState::Browse)
            m_query->edit();
        m_query->setValue(field, stored);
    });
}

std::vector<int> QueryTableModel::visibleFields() const
{
    std::vector<int> result;
    if (!m_query || !m_query->isActive())
        return result;
    // Fixed fields keep the order given and ignore the visible flag; a name the query does not
    // have is skipped.
    if (!m_fixedFields.isEmpty()) {
        for (const QString& name : m_fixedFields) {
            const int field = m_query->fieldIndex(name);
            if (field >= 0)
                result.push_back(field);
        }
        return result;
    }
    for (int field = 0; field < m_query->fieldCount(); ++field)
        if (m_query->fieldInfo(field).display.visible)
            result.push_back(field);
    return result;
}

// Compares the names in order, so a changed count, a renamed field or a swapped pair counts as new
// columns. A closed or absent query also counts as changed, which makes rebuild() empty the
// styles.
bool QueryTableModel::fieldsChanged() const
{
    if (!m_query || !m_query->isActive())
        return true;
    if (m_query->fieldCount() != m_fieldNames.size())
        return true;
    for (int field = 0; field < m_query->fieldCount(); ++field)
        if (m_query->fieldInfo(field).name != m_fieldNames.at(field))
            return true;
    return false;
}

// Takes columns, styles, display settings and row count afresh from the query. Callers wrap it in
// beginResetModel() and endResetModel(), since it sends no signals of its own. If the field names
// are the same, the styles stay, so those set with setButtonStyle() survive a reset of an open
// query.
void QueryTableModel::rebuild()
{
    m_pending = Pending::None;
    m_columns = visibleFields();
    const bool active = m_query && m_query->isActive();
    const int fieldCount = active ? m_query->fieldCount() : 0;
    if (fieldsChanged()) {
        // New columns: every style starts from its field's kind.
        m_fieldNames.clear();
        m_styles.assign(static_cast<size_t>(fieldCount), ButtonStyle::None);
        for (int field = 0; field < fieldCount; ++field) {
            m_fieldNames.append(m_query->fieldInfo(field).name);
            if (m_query->fieldInfo(field).kind == db::ValueKind::Logical)
                m_styles[static_cast<size_t>(field)] = ButtonStyle::CheckBox;
        }
    }
    // This copy of the settings is what fieldDisplayChanged() compares with to find out what
    // changed.
    m_displays.clear();
    for (int field = 0; field < fieldCount; ++field)
        m_displays.push_back(m_query->fieldInfo(field).display);
    m_rowCount = active ? m_query->recordCount() : 0;
}

void QueryTableModel::queryReset()
{
    beginResetModel();
    if (!m_query->isActive()) {
        // A closed query has no columns; reopened, they are built afresh.
        m_fieldNames.clear();
        m_styles.clear();
    }
    rebuild();
    endResetModel();
}

void QueryTableModel::rowInserted(int row)
{
    // A row equal to m_rowCount is an append. The query must hold exactly one record more than the
    // model, 6 against 5 for example; any other difference means changes were missed, and the
    // model starts over.
    if (row < 0 || row > m_rowCount || m_query->recordCount() != m_rowCount + 1) {
        queryReset();
        return;
    }
    // beginInsertRows() signals the views, which may read cells at once, so the row translation
    // has to be in place before it.
    m_pending = Pending::Insert;
    m_pendingRow = row;
    beginInsertRows({}, row, row);
    m_pending = Pending::None;
    ++m_rowCount;
    endInsertRows();
}

void QueryTableModel::rowChanged(int row)
{
    // Without columns the last index would be column -1.
    if (row < 0 || row >= m_rowCount || m_columns.empty())
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, static_cast<int>(m_columns.size()) - 1));
}

void QueryTableModel::rowRemoved(int row)
{
    // Here the query must already hold exactly one record less than the model, such as 4 against
    // 5.
    if (row < 0 || row >= m_rowCount || m_query->recordCount() != m_rowCount - 1) {
        queryReset();
        return;
    }
    m_pending = Pending::Remove;
    m_pendingRow = row;
    beginRemoveRows({}, row, row);
    m_pending = Pending::None;
    --m_rowCount;
    endRemoveRows();
}

void QueryTableModel::cursorMoved(int oldRow, int newRow)
{
    if (oldRow >= 0 && oldRow < m_rowCount && oldRow != newRow)
        Q_EMIT headerDataChanged(Qt::Vertical, oldRow, oldRow);
    if (newRow >= 0 && newRow < m_rowCount)
        Q_EMIT headerDataChanged(Qt::Vertical, newRow, newRow);
    // Sent even when newRow is outside the rows, so that a follower can drop its current row.
    Q_EMIT currentRowMoved(newRow);
}

void QueryTableModel::stateChanged(db::QueryState state)
{
    // The indicator of the current row depends on the state, so its header is repainted, for
    // example from ▶ to ✎ when editing begins.
    const int row = m_query->currentRow();
    if (row >= 0 && row < m_rowCount)
        Q_EMIT headerDataChanged(Qt::Vertical, row, row);
    Q_EMIT queryStateChanged(state);
}

void QueryTableModel::fieldDisplayChanged(int field)
{
    if (field < 0 || field >= static_cast<int>(m_displays.size()) || field >= m_query->fieldCount()) {
        queryReset();
        return;
    }
    const db::FieldDisplay now = m_query->fieldInfo(field).display;
    // Copied before the stored settings are overwritten on the next line.
    const db::FieldDisplay before = m_displays[static_cast<size_t>(field)];
    m_displays[static_cast<size_t>(field)] = now;
    if (!m_fixedFields.isEmpty())
        return;
    const int oldColumn = columnOfField(field);
    if (before.visible != now.visible) {
        // m_columns may change only between the begin and end calls, so the new set is prepared
        // here and assigned there.
        const std::vector<int> columns = visibleFields();
        if (oldColumn >= 0) {
            beginRemoveColumns({}, oldColumn, oldColumn);
            m_columns = columns;
            endRemoveColumns();
        } else {
            int newColumn = 0;
            // The place of the new column is looked up in the new set. With fields 0 to 3 and
            // field 1 hidden, m_columns is {0, 2, 3}; showing it gives {0, 1, 2, 3}, so column 1
            // is inserted.
            while (newColumn < static_cast<int>(columns.size()) && columns[static_cast<size_t>(newColumn)] != field)
                ++newColumn;
            beginInsertColumns({}, newColumn, newColumn);
            m_columns = columns;
            endInsertColumns();
        }
        return;
    }
    if (oldColumn < 0)
        return;
    if (before.title != now.title || before.displayWidth != now.displayWidth)
        Q_EMIT headerDataChanged(Qt::Horizontal, oldColumn, oldColumn);
    // The format affects the displayed text alone; the edit text is made from the value and its
    // kind.
    if (before.displayFormat != now.displayFormat && m_rowCount > 0)
        Q_EMIT dataChanged(index(0, oldColumn), index(m_rowCount - 1, oldColumn), {Qt::DisplayRole});
}

} // namespace screens
