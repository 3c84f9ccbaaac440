#pragma once
// The data navigator nvgTable: ten buttons over the bound query (first, prior, next, last,
// insert, delete, edit, post, cancel, refresh), each enabled only when its action makes sense.

#include "db/query/query.h"
#include "screens/error_guard.h"

#include <QWidget>

#include <array>
#include <functional>

class QToolButton;

namespace screens {

enum class NavigatorButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
inline constexpr int kNavigatorButtonCount = 10;

// Posts a pending edit that changed something, cancels one that did not; browsing or an
// inactive query is left alone. A failed post propagates with the row still in its state.
void settlePendingEdit(db::Query& query);

// Deletes the current row after `confirm` said yes: a new row is only cancelled, an edited row
// loses its changes and is deleted. The record rules decide; an error leaves the row.
void deleteRecord(db::Query& query, const std::function<bool()>& confirm);
// The question asked before a delete, owned by `parent`'s window.
bool askDeleteRecord(QWidget* parent);

// Closes and opens the query and makes the row with the same "id" current again (the first row
// when it is gone, or when the query has no "id"). A pending edit is settled first.
void refreshQuery(db::Query& query);

class DataNavigator final : public QWidget, private db::QueryListener
{
    Q_OBJECT
public:
    explicit DataNavigator(QWidget* parent = nullptr);
    ~DataNavigator() override;

    void setQuery(db::Query* query);
    db::Query* query() const { return m_query; }

    QToolButton* button(NavigatorButton which) const;
    static QString hint(NavigatorButton which);

    void setErrorReporter(ErrorReporter report) { m_report = std::move(report); }
    // Runs before every action: takes what an open cell editor or the comment box holds into the
    // row. Returning false stops the action.
    void setBeforeAction(std::function<bool()> beforeAction) { m_beforeAction = std::move(beforeAction); }
    // Asked before a delete; by default the question "Удалить запись?" with Yes and No.
    void setConfirmDelete(std::function<bool()> confirm) { m_confirmDelete = std::move(confirm); }

    // The action of a button; errors propagate (a click runs it guarded).
    void doAction(NavigatorButton which);

private:
    void updateButtons();
    void queryReset() override { updateButtons(); }
    void rowInserted(int) override { updateButtons(); }
    void rowRemoved(int) override { updateButtons(); }
    void cursorMoved(int, int) override { updateButtons(); }
    void stateChanged(db::QueryState) override { updateButtons(); }

    db::Query* m_query = nullptr;
    std::array<QToolButton*, kNavigatorButtonCount> m_buttons {};
    ErrorReporter m_report;
    std::function<bool()> m_beforeAction;
    std::function<bool()> m_confirmDelete;
};

} // namespace screens
