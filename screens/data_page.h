#pragma once
// The data page shared by the eight table screens: the navigator nvgTable, the grid grdTable
// over the screen query, the comment box memComment and the lookup picker cbxLookup, with the
// grid's editing rules (cell click, Enter, typed separators, the ellipsis of lookup columns).

#include "db/query/query.h"
#include "screens/error_guard.h"

#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QPlainTextEdit;
class QTableView;

namespace screens {

class DataNavigator;
class GridDelegate;
class PickList;
class QueryTableModel;

// A grid column showing the name of a linked row: the record's id field receives the chosen
// row's id, and the picker lists the named list query.
struct LookupColumn
{
    const char* displayField;
    const char* idField;
    const char* listQuery;
};
// The lookup column of a field name (letter case ignored), or nullptr.
const LookupColumn* findLookupColumn(QStringView fieldName);

class DataPage final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLookupHeight = 128;
    static constexpr int kCommentHeight = 55;

    explicit DataPage(QWidget* parent = nullptr);
    ~DataPage() override;

    // Where errors of the page's handlers go (the window's general error display).
    void setErrorReporter(ErrorReporter report);
    // Asked before a row is deleted from the grid or the navigator; by default a Yes/No box.
    void setConfirmDelete(std::function<bool()> confirm);
    // The list queries of the lookup columns by query name ("qryPlace", "qryTrans", ...).
    void setLookupLists(std::function<db::Query*(const QString& queryName)> lists);

    DataNavigator* navigator() const { return m_navigator; }
    QTableView* grid() const;
    QPlainTextEdit* comment() const { return m_comment; }
    PickList* lookup() const { return m_lookup; }
    QueryTableModel* gridModel() const { return m_model; }
    db::Query* gridQuery() const;
    // The grid's context menu pmnGrid, empty until the window puts its commands for the shown
    // screen there; it opens where the grid is right-clicked.
    QMenu* gridMenu() const { return m_gridMenu; }

    // The bindings a screen makes.
    void bindNavigator(db::Query* query);
    void bindGrid(db::Query* query);
    void bindComment(db::Query* query, const QString& fieldName);
    void setCommentVisible(bool visible);
    void setCheckBoxField(int field);

    // Takes what the open cell editor holds into the row; false when the text was refused.
    bool commitEdits();
    // commitEdits, then posts a pending edit of the grid's query that changed something and
    // cancels one that did not. A failed post propagates; the row keeps its state.
    void settle();

    // grdTableCellClick: the current row goes into edit (an empty query appends); a lookup
    // column gets its ellipsis button.
    void grdTableCellClick(int column);
    // grdTableKeyDown: Enter does the cell click for the selected column and moves to the row
    // below; the other keys are the grid's.
    void grdTableKeyDown(int key);
    // grdTableKeyPress: the separator rule for the field of the current column.
    QString grdTableKeyPress(const QString& typed) const;
    // grdTableEditButtonClick: opens the lookup picker below the current cell, or above it when
    // the picker would reach below the grid.
    void grdTableEditButtonClick();
    // cbxLookupCellClick (and Enter in the picker): the chosen row's id and name go into the
    // record; the picker closes.
    void cbxLookupCellClick();
    void cbxLookupKeyDown(int key);
    // Escape closes the picker; any typed character returns to the grid without choosing.
    void cbxLookupKeyPress(const QString& typed);
    void cbxLookupExit();

private:
    class GridView;
    class CommentLink;

    void createGridMenu();
    // Parts of the constructor: the lookup list, the model's signals, the grid's delegate and looks.
    void setUpLookup();
    void connectModel();
    void setUpGrid();
    void syncGridToCursor();
    // After "+": the new row's first editable cell, in the order the columns are shown, takes the focus.
    void focusNewRow();
    // Tab, Shift+Tab or F4 onto a lookup column: its picker opens, as the ellipsis opens it.
    void openLookupOfCurrentCell();
    void gridRowChosen(const QModelIndex& current);
    void applyColumnWidths(int first, int last);
    void focusChanged(QWidget* old, QWidget* now);
    void deleteCurrent();
    void cancelCurrent();
    const LookupColumn* lookupOfColumn(int column) const;
    void closeLookup();

    DataNavigator* m_navigator;
    GridView* m_grid;
    QueryTableModel* m_model;
    GridDelegate* m_delegate;
    QPlainTextEdit* m_comment;
    PickList* m_lookup;
    QMenu* m_gridMenu;
    std::unique_ptr<CommentLink> m_commentLink;
    ErrorReporter m_report;
    std::function<bool()> m_confirmDelete;
    std::function<db::Query*(const QString&)> m_lookupLists;
    bool m_syncing = false;
    bool m_closingLookup = false;
};

} // namespace screens
