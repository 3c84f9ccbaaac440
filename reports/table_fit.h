#pragma once
// TableFit: keeps the columns of a table view inside the view's width (see column_fit.h), so
// that every column, the last one too, shows without scrolling: titles go on two or more lines,
// then text cells wrap, before the table scrolls. A totals row under the table (a table view of
// one row) counts in the widths and keeps its columns under the table's. It refits when the view
// changes size and when told that the rows changed.

#include <QObject>
#include <QStringList>

#include <vector>

class QTableView;

namespace reports {

class TableFit final : public QObject
{
public:
    explicit TableFit(QTableView* view, QTableView* totals = nullptr);

    // The titles of the columns, whole (the fit puts them into the model's header, broken into
    // lines where it must), and which columns hold text that may wrap.
    void setColumns(const QStringList& titles, const std::vector<bool>& wrappable);
    // After the rows changed.
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void measureTitlePadding();

    QTableView* m_view;
    QTableView* m_totals;
    QStringList m_titles;
    std::vector<bool> m_wrappable;
    std::vector<int> m_titlePadding; // the header section's width beyond its title's text
    bool m_fitting = false;
};

} // namespace reports
