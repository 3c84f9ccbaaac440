#include "reports/print_table.h"

#include "reports/column_fit.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace reports {

namespace {

constexpr double kGapMm = 1.5; // between two columns
constexpr double kLargest = 9.0;
constexpr double kOneLineTitles = 7.5; // the smallest size before titles go on more lines
constexpr double kWrappedTitles = 8.5; // the largest size with titles on more lines
constexpr double kSmallest = 6.0;

QString cellText(const QStringList& row, int column)
{
    QString text = column < row.size() ? row[column] : QString();
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

std::vector<ColumnExtent> extentsAt(const PrintTableSource& table, const TextWidth& measure)
{
    std::vector<ColumnExtent> extents;
    for (int c = 0; c < table.titles.size(); ++c) {
        double whole = 0;
        double word = 0;
        for (const QStringList& row : table.rows) {
            const QString text = cellText(row, c);
            whole = std::max(whole, measure(text));
            word = std::max(word, WidestWord(text, measure));
        }
        const bool wraps = static_cast<std::size_t>(c) < table.wrappable.size() && table.wrappable[static_cast<std::size_t>(c)];
        const double titleWord = WidestWord(table.titles[c], measure);
        extents.push_back({std::max(whole, measure(table.titles[c])), std::max(whole, titleWord),
            std::max(wraps ? word : whole, titleWord)});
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

PrintedTable layOut(const PrintTableSource& table, const std::vector<double>& widths, const TextWidth& measure)
{
    PrintedTable printed;
    std::vector<bool> right = table.right;
    right.resize(widths.size(), false);
    double x = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (right[c])
            printed.tabs.push_back({x + widths[c], true});
        else if (c > 0)
            printed.tabs.push_back({x, false});
        x += widths[c] + kGapMm;
    }
    printed.widthMm = x - kGapMm;
    auto wrapped = [&](const QStringList& row, bool titles) {
        std::vector<QStringList> cells;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const QString text = cellText(row, int(c));
            const bool wraps = titles || (c < table.wrappable.size() && table.wrappable[c]);
            cells.push_back(wraps ? WrapAtBlanks(text, widths[c], measure) : QStringList {text});
        }
        return cells;
    };
    appendRow(printed.lines, wrapped(table.titles, true), right);
    for (const QStringList& row : table.rows)
        appendRow(printed.lines, wrapped(row, false), right);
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
            if (total(fitted) > widthMm + 1e-6)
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
