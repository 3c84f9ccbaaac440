#include "reports/print_table.h"

#include "reports/column_fit.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>

namespace reports {

namespace {

constexpr double kGapMm = 1.5; // between two columns
constexpr double kLargest = 9.0;
constexpr double kOneLineTitles = 7.0; // the smallest size before titles go on more lines
constexpr double kWrappedTitles = 8.5; // the largest size with titles on more lines
constexpr double kSmallest = 6.0;

QString cellText(const QStringList& row, int column)
{
    QString text = column < row.size() ? row[column] : QString();
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Whether a cell may go on more lines: a text cell may, but not one of the totals line.
bool wraps(const PrintTableSource& table, std::size_t row, std::size_t column)
{
    const bool totals = table.totals && row + 1 == table.rows.size();
    return !totals && column < table.wrappable.size() && table.wrappable[column];
}

// A cell of the totals line after an empty one: wider than its column, it reaches back over the
// empty cells before it, its text against its column's right edge.
bool reachesBack(const PrintTableSource& table, std::size_t row, int column)
{
    return table.totals && row + 1 == table.rows.size() && column > 0 && cellText(table.rows[row], column - 1).isEmpty()
        && !cellText(table.rows[row], column).isEmpty();
}

// Per column, the first column of its cell's room in the totals line: itself, or the first of
// the empty ones before it that it needs.
std::vector<int> totalsRoom(const PrintTableSource& table, const std::vector<double>& widths, const TextWidth& measure)
{
    std::vector<int> first(widths.size());
    for (int c = 0; c < int(widths.size()); ++c) {
        first[static_cast<std::size_t>(c)] = c;
        if (table.rows.empty() || !reachesBack(table, table.rows.size() - 1, c))
            continue;
        const QString text = cellText(table.rows.back(), c);
        double room = widths[static_cast<std::size_t>(c)];
        int& start = first[static_cast<std::size_t>(c)];
        while (room < measure(text) && start > 0 && cellText(table.rows.back(), start - 1).isEmpty()) {
            --start;
            room += widths[static_cast<std::size_t>(start)] + kGapMm;
        }
    }
    return first;
}

// Whether every cell of the totals line has the room it needs.
bool totalsFit(const PrintTableSource& table, const std::vector<double>& widths, const TextWidth& measure)
{
    if (!table.totals || table.rows.empty())
        return true;
    const std::vector<int> first = totalsRoom(table, widths, measure);
    for (int c = 0; c < int(widths.size()); ++c) {
        double room = kGapMm * double(c - first[static_cast<std::size_t>(c)]);
        for (int j = first[static_cast<std::size_t>(c)]; j <= c; ++j)
            room += widths[static_cast<std::size_t>(j)];
        if (measure(cellText(table.rows.back(), c)) > room + 1e-6)
            return false;
    }
    return true;
}

std::vector<ColumnExtent> extentsAt(const PrintTableSource& table, const TextWidth& measure)
{
    std::vector<ColumnExtent> extents;
    for (int c = 0; c < table.titles.size(); ++c) {
        double whole = 0;
        double word = 0; // the narrowest the cells go: their widest word, or whole where they do not wrap
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            if (reachesBack(table, r, c))
                continue; // its room is checked once the widths are known
            const QString text = cellText(table.rows[r], c);
            whole = std::max(whole, measure(text));
            word = std::max(
                word, wraps(table, r, static_cast<std::size_t>(c)) ? WidestWord(text, measure) : measure(text));
        }
        const double titleWord = WidestWord(table.titles[c], measure);
        extents.push_back(
            {std::max(whole, measure(table.titles[c])), std::max(whole, titleWord), std::max(word, titleWord)});
    }
    return extents;
}

double total(const std::vector<double>& widths)
{
    return std::accumulate(widths.begin(), widths.end(), 0.0) + kGapMm * double(std::max<std::size_t>(widths.size(), 1) - 1);
}

// The lines of one row: each cell broken into its column's width, the pieces side by side.
void appendRow(QStringList& lines, const std::vector<QStringList>& cells, const std::vector<bool>& right)
{
    std::size_t height = 1;
    for (const QStringList& pieces : cells)
        height = std::max(height, static_cast<std::size_t>(pieces.size()));
    for (std::size_t l = 0; l < height; ++l) {
        QString line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0 || (c < right.size() && right[c]))
                line += QLatin1Char('\t');
            if (l < static_cast<std::size_t>(cells[c].size()))
                line += cells[c][static_cast<qsizetype>(l)];
        }
        lines.append(line);
    }
}

// The totals line when a cell of it reaches back over empty ones: those cells and their tab
// stops left out, the cell's text against its column's right edge.
void reachBack(PrintedTable& printed, const QStringList& totals, const std::vector<std::optional<TabStop>>& stops,
    const std::vector<double>& edges, const std::vector<int>& first)
{
    std::vector<bool> covered(stops.size(), false);
    for (std::size_t c = 0; c < first.size(); ++c)
        for (int j = first[c]; j < int(c); ++j)
            covered[static_cast<std::size_t>(j)] = true;
    QString line;
    for (std::size_t c = 0; c < stops.size(); ++c) {
        if (covered[c])
            continue;
        if (first[c] < int(c))
            printed.totalsTabs.push_back({edges[c], true});
        else if (stops[c])
            printed.totalsTabs.push_back(*stops[c]);
        if (first[c] < int(c) || stops[c])
            line += QLatin1Char('\t');
        line += cellText(totals, int(c));
    }
    printed.lines.last() = line;
}

PrintedTable layOut(const PrintTableSource& table, const std::vector<double>& widths, const TextWidth& measure)
{
    PrintedTable printed;
    std::vector<bool> right = table.right;
    right.resize(widths.size(), false);
    std::vector<std::optional<TabStop>> stops(widths.size());
    std::vector<double> edges; // each column's right edge
    double x = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (right[c])
            stops[c] = TabStop {x + widths[c], true};
        else if (c > 0)
            stops[c] = TabStop {x, false};
        if (stops[c])
            printed.tabs.push_back(*stops[c]);
        edges.push_back(x + widths[c]);
        x += widths[c] + kGapMm;
    }
    printed.widthMm = x - kGapMm;
    auto wrapped = [&](const QStringList& row, const std::function<bool(std::size_t)>& wrapsAt) {
        std::vector<QStringList> cells;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const QString text = cellText(row, int(c));
            cells.push_back(wrapsAt(c) ? WrapAtBlanks(text, widths[c], measure) : QStringList {text});
        }
        return cells;
    };
    appendRow(printed.lines, wrapped(table.titles, [](std::size_t) { return true; }), right);
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        appendRow(printed.lines, wrapped(table.rows[r], [&](std::size_t c) { return wraps(table, r, c); }), right);
    if (table.totals && !table.rows.empty()) {
        const std::vector<int> first = totalsRoom(table, widths, measure);
        for (std::size_t c = 0; c < first.size(); ++c)
            if (first[c] < int(c)) {
                reachBack(printed, table.rows.back(), stops, edges, first);
                break;
            }
    }
    return printed;
}

} // namespace

PrintedTables LayOutPrintTables(const std::vector<PrintTableSource>& tables, const QString& fontFamily, double widthMm)
{
    // The room for the columns themselves, the gaps between them set aside.
    auto room = [widthMm](const PrintTableSource& table) {
        return widthMm - kGapMm * double(std::max<qsizetype>(table.titles.size(), 1) - 1);
    };
    auto attempt = [&](double size, bool oneLineTitles) -> std::optional<std::vector<std::vector<double>>> {
        const TextWidth measure = [&](const QString& text) { return TextWidthMm(text, fontFamily, size); };
        std::vector<std::vector<double>> widths;
        for (const PrintTableSource& table : tables) {
            const std::vector<ColumnExtent> extents = extentsAt(table, measure);
            std::vector<double> fitted;
            if (oneLineTitles) {
                for (const ColumnExtent& extent : extents)
                    fitted.push_back(extent.whole);
            } else {
                fitted = FitColumnWidths(extents, room(table));
            }
            if (total(fitted) > widthMm + 1e-6 || !totalsFit(table, fitted, measure))
                return std::nullopt;
            widths.push_back(std::move(fitted));
        }
        return widths;
    };
    std::optional<std::vector<std::vector<double>>> widths;
    double size = kLargest;
    for (; !widths && size >= kOneLineTitles - 1e-9; size -= 0.5)
        widths = attempt(size, true);
    if (!widths)
        for (size = kWrappedTitles; !widths && size >= kSmallest - 1e-9; size -= 0.5)
            widths = attempt(size, false);
    if (widths) {
        size += 0.5; // the loops stepped past the size that fitted
    } else {
        // Wider than the paper even at the smallest size: the narrowest form, cut at the edge.
        size = kSmallest;
        widths.emplace();
        const TextWidth measure = [&](const QString& text) { return TextWidthMm(text, fontFamily, size); };
        for (const PrintTableSource& table : tables)
            widths->push_back(FitColumnWidths(extentsAt(table, measure), room(table)));
    }
    PrintedTables result;
    result.fontSize = size;
    const TextWidth measure = [&](const QString& text) { return TextWidthMm(text, fontFamily, size); };
    for (std::size_t t = 0; t < tables.size(); ++t)
        result.tables.push_back(layOut(tables[t], (*widths)[t], measure));
    return result;
}

} // namespace reports
