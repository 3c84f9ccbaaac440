#pragma once
// The list of a picker: a borderless grid without titles or row indicator that shows the "name"
// column of a list query, never edits it, and keeps its current row and the query's cursor
// together. It tells its owner of a click on a cell, of keys and of leaving.

#include "screens/error_guard.h"

#include <QTableView>

namespace db {
class Query;
}

namespace screens {

class QueryTableModel;

class PickList final : public QTableView
{
    Q_OBJECT
public:
    explicit PickList(QWidget* parent = nullptr);
    ~PickList() override;

    void setList(db::Query* list);
    db::Query* list() const;

    // Where an error of following a chosen row to the list query goes (the owner's display).
    void setErrorReporter(ErrorReporter report) { m_report = std::move(report); }

    // With key handling on, Enter and typed characters are reported instead of searching the list.
    void setKeyHandling(bool on) { m_keyHandling = on; }

    // Shows, raises and focuses; until hidden, a click outside the list closes it and goes no further.
    void showPicker();
    void hidePicker();

Q_SIGNALS:
    void cellClicked();
    void enterPressed();
    void characterTyped(const QString& text); // Escape included
    void focusLost(); // the focus went elsewhere, or a click fell outside the list

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void followCursor(int row);
    void stopWatching();
    QueryTableModel* m_model;
    ErrorReporter m_report;
    bool m_keyHandling = false;
    bool m_syncing = false;
    bool m_watching = false;
    bool m_swallowRelease = false;
};

} // namespace screens
