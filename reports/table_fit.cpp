/*
 * Fits a table's columns to its viewport by trial: fit() sets a font size, measures the forms of
 * the columns in it, and goes half a point smaller until the sum of the narrowest forms fits or
 * the size limit is reached. It then places the kept column and has apply() write widths, broken
 * titles and row heights to the view and the totals row. setColumns() must come first, since
 * without titles fit() returns at once. measure() fills m_titlePadding, which apply() reads, so
 * the two must work in the same font.
 */
#include "reports/table_fit.h"

#include "reports/column_fit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

// Pixel widths of a column's cells: `whole` with the text on one line, `word` the least width at
// which no word is cut.
struct CellWidths
{
    double whole = 0;
    double word = 0;
};

// The widest cell of a column in a view, and its widest word, in pixels with the cell's margins.
CellWidths cellWidths(const QTableView& view, int column)
{
    const QFontMetrics metrics(view.font());
    // Focus frame margin and one pixel on both sides, a pixel for the grid line if drawn, and two
    // to spare: a margin of 2 with a grid gives 2 * 3 + 1 + 2 = 9.
    const int margin = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1)
        + (view.showGrid() ? 1 : 0) + 2;
    const TextWidth measure = [&metrics](const QString& text) { return double(metrics.horizontalAdvance(text)); };
    CellWidths widths;
    const QAbstractItemModel* model = view.model();
    // Reads every row, and fit() repeats this for each font size it tries. With no rows both
    // widths end as the bare margin.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString text = model->index(row, column).data().toString();
        widths.whole = std::max(widths.whole, measure(text));
        widths.word = std::max(widths.word, WidestWord(text, measure));
    }
    widths.whole += margin;
    widths.word += margin;
    return widths;
}

} // namespace

// Made a child of `view`, so it goes when the view goes. `totals` may be null, and its uses below
// check for that.
TableFit::TableFit(QTableView* view, QTableView* totals)
    : QObject(view)
    , m_view(view)
    , m_totals(totals)
{
    // The fonts the views have of their own (the totals' is bold): a smaller size goes on top.
    m_viewFont = m_view->testAttribute(Qt::WA_SetFont) ? m_view->font() : QFont();
    // Without WA_SetFont the font is inherited; a default QFont has nothing set, so giving it back
    // later lets the view inherit again.
    if (m_totals)
        m_totalsFont = m_totals->testAttribute(Qt::WA_SetFont) ? m_totals->font() : QFont();
    // The viewport is watched because its width is what the columns can use; it also changes when
    // a vertical scroll bar comes or goes.
    m_view->viewport()->installEventFilter(this);
    // The sorted column shows an arrow beside its title and needs the room for it.
    connect(m_view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] { fit(); });
    m_view->setWordWrap(true);
    m_view->setTextElideMode(Qt::ElideNone);
    if (m_totals) {
        m_totals->setWordWrap(true);
        m_totals->setTextElideMode(Qt::ElideNone);
    }
}

// Keeps the whole titles apart from the model, whose header later holds the broken ones. It does
// not refit; the caller runs fit() afterwards.
void TableFit::setColumns(const QStringList& titles, const std::vector<bool>& wrappable)
{
    m_titles = titles;
    m_wrappable = wrappable;
    // One flag per title, so measure() can index it: missing flags count as not wrappable, surplus
    // ones are dropped.
    m_wrappable.resize(static_cast<std::size_t>(titles.size()), false);
    QAbstractItemModel* model = m_view->model();
    for (int c = 0; c < titles.size() && c < model->columnCount(); ++c)
        model->setHeaderData(c, Qt::Horizontal, titles[c]);
}

// A section's width beyond its title: its margins, and room for the sort arrow only in the column
// sorted by (the others draw none).
void TableFit::measureTitlePadding()
{
    QHeaderView* header = m_view->horizontalHeader();
    QAbstractItemModel* model = m_view->model();
    const QFontMetrics metrics(header->font());
    const bool arrows = header->isSortIndicatorShown();
    std::vector<int> withArrow;
    for (int c = 0; c < m_titles.size() && c < model->columnCount(); ++c) {
        // An earlier fit may have left line breaks in the header, and the size hint would then be
        // that of the broken title.
        model->setHeaderData(c, Qt::Horizontal, m_titles[c]);
        withArrow.push_back(header->sectionSizeHint(c));
    }
    // While the indicator is shown, the size hint leaves room for it in every section, so the
    // hints are taken a second time without it. The old setting is put back at the end.
    header->setSortIndicatorShown(false);
    m_titlePadding.assign(static_cast<std::size_t>(m_titles.size()), 0);
    for (int c = 0; c < int(withArrow.size()); ++c) {
        const bool sorted = arrows && header->sortIndicatorSection() == c;
        const int hint = sorted ? withArrow[static_cast<std::size_t>(c)] : header->sectionSizeHint(c);
        // Hint less text, never below 0, plus two pixels to spare: a hint of 70 for a title 50
        // wide gives 22.
        m_titlePadding[static_cast<std::size_t>(c)] = std::max(0, hint - metrics.horizontalAdvance(m_titles[c])) + 2;
    }
    header->setSortIndicatorShown(arrows);
}

// The columns' three forms in the views' present fonts, and each column's widest cell.
std::vector<ColumnExtent> TableFit::measure(std::vector<double>& cellWhole)
{
    // Must run first: it puts the whole titles back and computes the padding in the present font,
    // which the widths below use.
    measureTitlePadding();
    const QFontMetrics titleMetrics(m_view->horizontalHeader()->font());
    const TextWidth titleWidth = [&titleMetrics](const QString& text) { return double(titleMetrics.horizontalAdvance(text)); };
    const int columns = std::min<int>(m_view->model()->columnCount(), int(m_titles.size()));
    std::vector<ColumnExtent> extents;
    cellWhole.clear();
    for (int c = 0; c < columns; ++c) {
        const auto i = static_cast<std::size_t>(c);
        CellWidths cells = cellWidths(*m_view, c);
        // The totals row may have fewer columns than the table; a wider total widens the column in
        // both.
        if (m_totals && c < m_totals->model()->columnCount()) {
            const CellWidths totals = cellWidths(*m_totals, c);
            cells.whole = std::max(cells.whole, totals.whole);
            cells.word = std::max(cells.word, totals.word);
        }
        const double padding = m_titlePadding[i];
        ColumnExtent extent;
        // Example: cells 60 wide with a widest word of 30, title 80 with a widest word of 25,
        // padding 20. Whole is max(60, 100) = 100, titles wrapped max(60, 45) = 60, and cells
        // wrapped max(30, 45) = 45 if the column may wrap, else 60.
        extent.whole = std::max(cells.whole, titleWidth(m_titles[c]) + padding);
        extent.titleWrapped = std::max(cells.whole, WidestWord(m_titles[c], titleWidth) + padding);
        extent.cellsWrapped
            = std::max(m_wrappable[i] ? cells.word : cells.whole, WidestWord(m_titles[c], titleWidth) + padding);
        extents.push_back(extent);
        cellWhole.push_back(cells.whole);
    }
    return extents;
}

// The views' fonts `steps` half points below the desktop's (0: the desktop's own).
void TableFit::setFontSteps(int steps)
{
    if (steps == m_fontSteps)
        return;
    m_fontSteps = steps;
    // The size counts down from the inherited font, while bold and other traits of the view's own
    // font stay. A font sized in pixels has no point size and is left as it is.
    auto smaller = [steps](QFont font, const QFont& inherited) {
        if (steps > 0 && inherited.pointSizeF() > 0)
            font.setPointSizeF(inherited.pointSizeF() - 0.5 * steps);
        return font;
    };
    const QFont inherited = m_view->parentWidget() ? m_view->parentWidget()->font() : QApplication::font();
    m_view->setFont(smaller(m_viewFont, inherited));
    if (m_totals)
        m_totals->setFont(smaller(m_totalsFont, inherited));
}

void TableFit::keepInView(int column)
{
    // The old kept column goes back to its own place before it is forgotten; otherwise it would
    // stay moved. The new one takes effect at the next fit.
    placeKept(false);
    m_kept = column;
}

// The kept column beside the first one while the table scrolls, else at its own place.
void TableFit::placeKept(bool beside)
{
    if (m_kept < 0 || m_kept >= m_view->model()->columnCount())
        return;
    // Both views move the section alike, or the totals would stand under the wrong columns.
    for (QTableView* view : {m_view, m_totals}) {
        if (!view)
            continue;
        QHeaderView* header = view->horizontalHeader();
        // Column 5 goes to place 1, while column 0 stays at 0. Its own place is the one equal to
        // its index.
        const int to = beside ? std::min(1, m_kept) : m_kept;
        if (header->visualIndex(m_kept) != to)
            header->moveSection(header->visualIndex(m_kept), to);
    }
}

void TableFit::fit()
{
    QAbstractItemModel* model = m_view->model();
    const int columns = std::min<int>(model->columnCount(), int(m_titles.size()));
    // Setting fonts and row heights can resize the viewport and call fit() again through the event
    // filter; the flag turns such a nested call away.
    if (columns == 0 || m_fitting)
        return;
    m_fitting = true;
    // The desktop's font where the narrowest form fits; else smaller by half points, down to
    // four fifths of it, before the table scrolls.
    const QFont inherited = m_view->parentWidget() ? m_view->parentWidget()->font() : QApplication::font();
    // A 10 point font allows 4 steps, down to 8; 9 points allow 3, down to 7.5. A pixel-sized font
    // gives 0, so the loop runs once.
    const int mostSteps = inherited.pointSizeF() > 0 ? int(std::floor(inherited.pointSizeF() * 0.2 / 0.5)) : 0;
    const double available = m_view->viewport()->width();
    std::vector<double> cellWhole;
    std::vector<ColumnExtent> extents;
    bool fits = false;
    for (int steps = 0; steps <= mostSteps && !fits; ++steps) {
        setFontSteps(steps);
        extents = measure(cellWhole);
        double narrowest = 0;
        for (const ColumnExtent& extent : extents)
            narrowest += std::min({extent.whole, extent.titleWrapped, extent.cellsWrapped});
        fits = narrowest <= available;
    }
    placeKept(!fits);
    // If no size was enough, the extents are those of the last and smallest one tried.
    apply(FitColumnWidths(extents, available), cellWhole);
    m_fitting = false;
}

void TableFit::apply(const std::vector<double>& widths, const std::vector<double>& cellWhole)
{
    QAbstractItemModel* model = m_view->model();
    const QFontMetrics titleMetrics(m_view->horizontalHeader()->font());
    const TextWidth titleWidth = [&titleMetrics](const QString& text) { return double(titleMetrics.horizontalAdvance(text)); };
    bool cellsWrap = false;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const int c = int(i);
        // Rounded down, so the whole-pixel widths never add up to more than the widths given.
        const int width = int(std::floor(widths[i]));
        const QStringList lines = WrapAtBlanks(m_titles[c], width - m_titlePadding[i], titleWidth);
        model->setHeaderData(c, Qt::Horizontal, lines.join(QLatin1Char('\n')));
        m_view->setColumnWidth(c, width);
        if (m_totals)
            m_totals->setColumnWidth(c, width);
        // One column narrower than its widest cell is enough to make the rows need measuring.
        cellsWrap = cellsWrap || width < cellWhole[i];
    }
    // Wrapped cells need rows of more than one line; rows of one line keep the default height.
    if (cellsWrap) {
        m_view->resizeRowsToContents();
    } else {
        // Rows made taller by an earlier fit go back to one line here.
        for (int row = 0; row < model->rowCount(); ++row)
            m_view->setRowHeight(row, m_view->verticalHeader()->defaultSectionSize());
    }
    if (m_totals && m_totals->model()->rowCount() > 0) {
        m_totals->resizeRowToContents(0);
        // The row's height plus the frame above and below, so the totals view shows its row
        // without spare space.
        m_totals->setFixedHeight(m_totals->rowHeight(0) + 2 * m_totals->frameWidth());
    }
}

bool TableFit::eventFilter(QObject* watched, QEvent* event)
{
    // The event is not consumed; the viewport still handles its own resize.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        fit();
    return QObject::eventFilter(watched, event);
}

} // namespace reports
