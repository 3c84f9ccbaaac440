/*
 * Shares out a table's width among its columns and breaks text at blanks. FitColumnWidths tries
 * three forms from the widest to the narrowest; when the room falls between two of them, capWidest
 * looks for widths in between. The text functions measure through the caller's function, so its
 * unit must be that of the width passed in.
 */
#include "reports/column_fit.h"

#include <algorithm>
#include <numeric>

namespace reports {

namespace {

double sum(const std::vector<double>& widths)
{
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

// Each column between its narrow and its wide form, the widest capped at one common width so that
// the table takes just `available`: the widest give up width first, and alike.
std::vector<double> capWidest(const std::vector<double>& narrow, const std::vector<double>& wide, double available)
{
    // The sum never falls as the cap rises, which the halving below relies on. The std::max keeps
    // clamp's upper bound from dropping below its lower one, which would be undefined.
    auto widths = [&](double cap) {
        std::vector<double> result(narrow.size());
        for (std::size_t i = 0; i < narrow.size(); ++i)
            result[i] = std::clamp(cap, narrow[i], std::max(narrow[i], wide[i]));
        return result;
    };
    double low = 0;
    // Needs at least one column; FitColumnWidths returns early when there are none.
    double high = *std::max_element(wide.begin(), wide.end());
    // With narrow {10, 10}, wide {40, 20} and 45 available, the caps tried are 20 (sum 40), 30
    // (sum 50) and 25 (sum 45), giving {25, 20}.
    for (int step = 0; step < 60; ++step) {
        const double cap = (low + high) / 2;
        (sum(widths(cap)) > available ? high : low) = cap;
    }
    // The low end is the cap that did not exceed the room; the high end may overshoot it.
    return widths(low);
}

} // namespace

std::vector<double> FitColumnWidths(const std::vector<ColumnExtent>& columns, double available)
{
    if (columns.empty())
        return {};
    std::vector<double> whole;
    std::vector<double> titleWrapped;
    std::vector<double> cellsWrapped;
    for (const ColumnExtent& column : columns) {
        whole.push_back(column.whole);
        // The minimums keep each form no wider than the one before it, whatever extents are
        // passed.
        titleWrapped.push_back(std::min(column.titleWrapped, column.whole));
        cellsWrapped.push_back(std::min(column.cellsWrapped, titleWrapped.back()));
    }
    if (sum(whole) <= available)
        return whole;
    if (sum(titleWrapped) <= available)
        return capWidest(titleWrapped, whole, available);
    if (sum(cellsWrapped) <= available)
        return capWidest(cellsWrapped, titleWrapped, available);
    return cellsWrapped;
}

QStringList WrapAtBlanks(const QString& text, double width, const TextWidth& measure)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    QString line;
    for (const QString& word : words) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || measure(longer) <= width) {
            line = longer;
        } else {
            lines.append(line);
            line = word;
        }
    }
    // Empty or all-blank text still gives one empty line, so the result always has a line.
    if (!line.isEmpty() || lines.isEmpty())
        lines.append(line);
    return lines;
}

double WidestWord(const QString& text, const TextWidth& measure)
{
    double widest = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, measure(word));
    return widest;
}

} // namespace reports
