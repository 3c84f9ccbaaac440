#pragma once
// TableFit: keeps the columns of a table view inside the view's width (see column_fit.h), so
// that every column, the last one too, shows without scrolling: titles go on two or more lines,
// then text cells wrap, then the font gets smaller by half points down to four fifths of the
// desktop's, and only then the table scrolls, a column kept in view beside the first one. A
// totals row under the table (a table view of one row) counts in the widths and keeps its
// columns under the table's. It refits when the view changes size and when told that the rows
// changed.

#include "reports/column_fit.h"

#include <QFont>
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
    // A column that must show without scrolling: where the table scrolls even in the smallest
    // font, it stands beside the first column (-1: none).
    void keepInView(int column);
    // After the rows changed.
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void measureTitlePadding();
    std::vector<ColumnExtent> measure(std::vector<double>& cellWhole);
    void setFontSteps(int steps);
    void placeKept(bool beside);
    void apply(const std::vector<double>& widths, const std::vector<double>& cellWhole);

    QTableView* m_view;
    QTableView* m_totals;
    QStringList m_titles;
    std::vector<bool> m_wrappable;
    std::vector<int> m_titlePadding; // the header section's width beyond its title's text
    QFont m_viewFont;
    QFont m_totalsFont;
    int m_kept = -1;
    int m_fontSteps = 0; // half points below the desktop's font
    bool m_fitting = false;
};

} // namespace reports
