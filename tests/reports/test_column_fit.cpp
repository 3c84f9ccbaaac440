// Fitting table columns into a width, on the screen and on paper: whole columns when they fit,
// then titles and then text cells on more lines, the widest giving up width first; and the
// printed tables of the insight pages laid out at tab stops in the largest font that fits.

#include "reports/column_fit.h"
#include "reports/print_table.h"
#include "reports/report_engine.h"
#include "tests/support/test_main.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <numeric>

namespace {

using namespace Qt::StringLiterals;
using reports::ColumnExtent;

double sum(const std::vector<double>& widths)
{
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

TEST(FitColumnWidths, EachFormInTurnAndTheWidestGiveUpWidthFirst)
{
    // {whole, title wrapped, cells wrapped}
    const std::vector<ColumnExtent> columns {{100, 60, 40}, {50, 50, 50}, {200, 120, 80}};
    struct Case
    {
        double available;
        std::vector<double> widths;
    };
    const Case cases[] = {
        {400, {100, 50, 200}}, // room for all: whole
        {350, {100, 50, 200}}, // exactly
        {300, {100, 50, 150}}, // only the widest title wraps
        {230, {60, 50, 120}}, // every title wrapped: the narrowest without wrapping cells
        {210, {60, 50, 100}}, // text cells of the widest wrap first
        {170, {40, 50, 80}}, // the narrowest of all
        {100, {40, 50, 80}}, // wider than the room: the narrowest, the caller scrolls
    };
    for (const Case& c : cases) {
        const std::vector<double> widths = reports::FitColumnWidths(columns, c.available);
        ASSERT_EQ(widths.size(), 3u) << c.available;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(widths[i], c.widths[i], 0.01) << c.available << " column " << i;
        if (c.available >= 170) {
            EXPECT_LE(sum(widths), c.available + 0.01) << c.available;
        }
    }
    EXPECT_TRUE(reports::FitColumnWidths({}, 100).empty());
}

TEST(WrapAtBlanks, BreaksBetweenWordsAndKeepsALongWordWhole)
{
    const reports::TextWidth letters = [](const QString& text) { return double(text.size()); };
    EXPECT_EQ(reports::WrapAtBlanks(u"Пройдено с тех пор (км)"_s, 12, letters),
        (QStringList {u"Пройдено с"_s, u"тех пор (км)"_s}));
    EXPECT_EQ(reports::WrapAtBlanks(u"Пройдено с тех пор (км)"_s, 100, letters), QStringList {u"Пройдено с тех пор (км)"_s});
    EXPECT_EQ(reports::WrapAtBlanks(u"Техническое обслуживание"_s, 5, letters),
        (QStringList {u"Техническое"_s, u"обслуживание"_s}));
    EXPECT_EQ(reports::WrapAtBlanks(QString(), 5, letters), QStringList {QString()});
    EXPECT_EQ(reports::WidestWord(u"Осталось  дней"_s, letters), 8);
}

// Every line of a printed table, drawn in the chosen font at its tab stops, ends inside the width.
void expectLinesInside(const reports::PrintedTables& printed, double width)
{
    for (const reports::PrintedTable& table : printed.tables) {
        EXPECT_LE(table.widthMm, width + 0.01);
        double last = 0;
        for (const reports::TabStop& stop : table.tabs) {
            EXPECT_GT(stop.position, last) << "tab stops go left to right";
            EXPECT_LE(stop.position, width + 0.01);
            last = stop.position;
        }
    }
}

reports::PrintTableSource maintenanceLike(const QString& job, const QString& kind)
{
    reports::PrintTableSource table;
    table.titles = {u"Работа"_s, u"Вид работы"_s, u"Транспорт"_s, u"Интервал (км)"_s, u"Интервал (лет)"_s,
        u"Выполнена"_s, u"Пробег тогда (км)"_s, u"Пройдено с тех пор (км)"_s, u"Осталось (км)"_s, u"Срок"_s,
        u"Осталось дней"_s, u"Состояние"_s};
    table.rows = {{job, kind, u"Лада Гранта"_s, u"10000"_s, u"1,00"_s, u"12.10.2026"_s, u"78933"_s, u"3098"_s,
                      u"6902"_s, u"12.10.2027"_s, u"282"_s, u"в норме"_s},
        {u"Итого: 1"_s, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, u"просрочено: 0, скоро: 0"_s}};
    for (int c = 0; c < table.titles.size(); ++c) {
        const bool text = c < 3 || c == 11;
        table.right.push_back(!text);
        table.wrappable.push_back(text);
    }
    return table;
}

TEST(PrintTables, TheLargestFontThatFitsAndLinesAtTabStops)
{
    const QString family = u"DejaVu Sans"_s;
    // A narrow table: the largest font, titles on one line, one tab per column after the first
    // (and one before a first column of numbers).
    reports::PrintTableSource small;
    small.titles = {u"Вид места"_s, u"Всего (руб)"_s};
    small.rows = {{u"АЗС"_s, u"62 520,27"_s}};
    small.right = {false, true};
    small.wrappable = {true, false};
    const reports::PrintedTables one = reports::LayOutPrintTables({small}, family, 273);
    EXPECT_EQ(one.fontSize, 9);
    ASSERT_EQ(one.tables.size(), 1u);
    EXPECT_EQ(one.tables[0].lines, (QStringList {u"Вид места\tВсего (руб)"_s, u"АЗС\t62 520,27"_s}));
    ASSERT_EQ(one.tables[0].tabs.size(), 1u);
    EXPECT_TRUE(one.tables[0].tabs[0].right);
    expectLinesInside(one, 273);

    // The maintenance table with long names on a landscape page: it fits, in no less than 7.5
    // points, and its totals line holds the states whole.
    const reports::PrintedTables wide
        = reports::LayOutPrintTables({maintenanceLike(u"Замена ремня ГРМ и помпы"_s, u"Техническое обслуживание"_s), small}, family, 273);
    EXPECT_GE(wide.fontSize, 7.5);
    expectLinesInside(wide, 273);
    EXPECT_TRUE(wide.tables[0].lines.last().endsWith(u"\tпросрочено: 0, скоро: 0"_s)) << wide.tables[0].lines.last().toStdString();
    for (const QString& line : wide.tables[0].lines) {
        EXPECT_EQ(line.count(u'\t'), 11) << line.toStdString();
    }

    // A page a third as wide: titles and text cells go on more lines and the font gets smaller,
    // not below 6 points.
    const reports::PrintedTables narrow
        = reports::LayOutPrintTables({maintenanceLike(u"Замена ремня ГРМ и помпы"_s, u"Техническое обслуживание"_s)}, family, 140);
    EXPECT_LT(narrow.fontSize, wide.fontSize);
    EXPECT_GE(narrow.fontSize, 6);
    EXPECT_GT(narrow.tables[0].lines.size(), wide.tables[0].lines.size());
}

// The totals line of a table whose last column is narrower than its totals: the totals reach
// back over the empty cells before them, against the table's right edge, on one line, in the
// largest font; with no room to reach back into they stay whole in a smaller font.
TEST(PrintTables, ATotalsCellReachesBackOverTheEmptyCellsBeforeIt)
{
    const QString family = u"DejaVu Sans"_s;
    const QString states = u"просрочено: 10, скоро: 20"_s;
    reports::PrintTableSource table;
    table.titles = {u"Работа"_s, u"Срок"_s, u"Прогноз"_s, u"Состояние"_s};
    table.rows = {{u"Замена масла"_s, u"12.10.2027"_s, u"29.06.2027"_s, u"в норме"_s}, {u"Итого: 1"_s, {}, {}, states}};
    table.right = {false, true, true, false};
    table.wrappable = {true, false, false, true};
    table.totals = true;
    const reports::PrintedTables wide = reports::LayOutPrintTables({table}, family, 273);
    EXPECT_EQ(wide.fontSize, 9);
    const reports::PrintedTable& printed = wide.tables[0];
    EXPECT_EQ(printed.lines.last(), u"Итого: 1\t"_s + states);
    ASSERT_EQ(printed.totalsTabs.size(), 1u);
    EXPECT_TRUE(printed.totalsTabs[0].right);
    EXPECT_NEAR(printed.totalsTabs[0].position, printed.widthMm, 0.01);
    // The state column itself is narrower than the totals, and the other lines keep every tab.
    ASSERT_EQ(printed.tabs.size(), 3u);
    EXPECT_LT(printed.widthMm - printed.tabs.back().position, reports::TextWidthMm(states, family, 9));
    for (qsizetype l = 0; l + 1 < printed.lines.size(); ++l)
        EXPECT_EQ(printed.lines[l].count(u'\t'), 3) << printed.lines[l].toStdString();

    // The cells before the totals filled: nothing to reach back into.
    table.rows.back() = {u"Итого: 1"_s, u"1"_s, u"2"_s, states};
    const reports::PrintedTables full = reports::LayOutPrintTables({table}, family, 90);
    EXPECT_LT(full.fontSize, 9);
    EXPECT_TRUE(full.tables[0].lines.last().endsWith(u"\t"_s + states)) << full.tables[0].lines.last().toStdString();
    EXPECT_TRUE(full.tables[0].totalsTabs.empty());
    expectLinesInside(full, 90);
    EXPECT_LE(reports::TextWidthMm(states, family, full.fontSize),
        full.tables[0].widthMm - full.tables[0].tabs.back().position + 0.01);
}

TEST(TextWidthMm, GrowsWithTheTextAndTheFont)
{
    const double short8 = reports::TextWidthMm(u"Итого"_s, u"DejaVu Sans"_s, 8);
    EXPECT_GT(short8, 0);
    EXPECT_GT(reports::TextWidthMm(u"Итого: 12"_s, u"DejaVu Sans"_s, 8), short8);
    EXPECT_NEAR(reports::TextWidthMm(u"Итого"_s, u"DejaVu Sans"_s, 16), 2 * short8, 0.1 * short8);
    // 10 points are 3.53 mm; a word of five letters is a few of them.
    EXPECT_GT(short8, 5);
    EXPECT_LT(short8, 15);
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QApplication>(argc, argv);
}
