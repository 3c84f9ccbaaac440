#pragma once
// The grid model over a Query: one column per visible field in select-list order, one row per
// row that passes the query's filter, the row indicator in the vertical header. It follows the
// query through its listener and formats a value only when a view asks for that cell.

#include "db/query/query.h"
#include "screens/error_guard.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace screens {

// How a grid column edits: a plain cell editor, a cell editor with an ellipsis button that
// opens the lookup picker, or a check box.
enum class ButtonStyle { None, Ellipsis, CheckBox };

class QueryTableModel final : public QAbstractTableModel, private db::QueryListener
{
    Q_OBJECT
public:
    enum Role {
        FieldRole = Qt::UserRole + 1, // index of the column's field in the query
        KindRole, // int(db::ValueKind), also of a horizontal header section
        DisplayWidthRole, // horizontal header: display width in characters, 0 for natural width
        ButtonStyleRole, // int(ButtonStyle)
    };

    explicit QueryTableModel(QObject* parent = nullptr);
    ~QueryTableModel() override;

    // The bound query (nullptr: none). The model listens to it until it is rebound.
    void setQuery(db::Query* query);
    db::Query* query() const { return m_query; }

    // Pickers show these fields alone, whatever their display settings say, and never edit.
    void setFixedFields(const QStringList& fieldNames);
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    void setErrorReporter(ErrorReporter report) { m_report = std::move(report); }

    int fieldOfColumn(int column) const; // -1 when out of range
    int columnOfField(int field) const; // -1 when the field has no visible column

    // Lasts until the columns are rebuilt (another query bound, the query closed, its fields
    // changed); logical fields start as check boxes.
    void setButtonStyle(int field, ButtonStyle style);
    ButtonStyle buttonStyle(int field) const;

    // The marker of the current row in the vertical header for a state.
    static QString rowIndicator(db::QueryState state);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void currentRowMoved(int row);
    void queryStateChanged(db::QueryState state);

private:
    void queryReset() override;
    void rowInserted(int row) override;
    void rowChanged(int row) override;
    void rowRemoved(int row) override;
    void cursorMoved(int oldRow, int newRow) override;
    void stateChanged(db::QueryState state) override;
    void fieldDisplayChanged(int field) override;

    std::vector<int> visibleFields() const;
    void rebuild();
    int queryRow(int modelRow) const;
    bool fieldsChanged() const;

    db::Query* m_query = nullptr;
    QStringList m_fixedFields;
    bool m_readOnly = false;
    ErrorReporter m_report;

    std::vector<int> m_columns; // field of each column
    std::vector<db::FieldDisplay> m_displays; // per field, as last seen
    std::vector<ButtonStyle> m_styles; // per field
    QStringList m_fieldNames; // as last seen, to tell a refilter from new fields
    int m_rowCount = 0;
    // While a row is being announced the query already holds the change; rows are mapped so
    // that the model still shows the old rows until the announcement ends.
    enum class Pending { None, Insert, Remove } m_pending = Pending::None;
    int m_pendingRow = -1;
};

} // namespace screens
