#pragma once
// BarChart: the bar chart of the charts page, drawn by Qt Charts. It has the operations the
// charts use: a caption, removing all bars, and adding a bar with a label, an integer value and
// a colour; the bars stand in the order in which they were added. Values are 64-bit; numbers are
// written in digit groups; a value that does not fit inside its bar is written above it; month
// labels thin out when they would run into each other; an empty chart says so.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <vector>

class QBarCategoryAxis;
class QBarSet;
class QCategoryAxis;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QStackedBarSeries;

namespace reports {

// A colour as the number 0x00BBGGRR (blue in the high byte, red in the low one): 255 is pure red.
using ColorRef = std::uint32_t;
inline constexpr ColorRef kRed = 255;

class BarChart final : public QWidget
{
    Q_OBJECT
public:
    struct Bar
    {
        QString label;
        std::int64_t value = 0;
        ColorRef color = kRed;
    };

    explicit BarChart(QWidget* parent = nullptr);
    ~BarChart() override;

    QString caption() const;
    void setCaption(const QString& caption);
    void clear();
    void addBar(const QString& label, std::int64_t value, ColorRef color);
    // The title of the value axis: its unit ("руб", "км").
    void setValueTitle(const QString& title);
    // Bar values counted in 10^-decimals of the unit (7,8 l with 1 decimal is the value 78): the
    // chart writes them with that many decimals. 0 (whole numbers) unless set.
    void setValueDecimals(int decimals);
    // A value as the chart writes it: digit groups, and the decimals set.
    QString valueText(std::int64_t value) const;

    // "3 000 000 000": whole numbers in groups of three digits, as the report writes amounts.
    static QString groupedNumber(std::int64_t value);
    inline static const QString kNoDataText = QStringLiteral("Нет данных за период");

    // What is written on the chart now, for the window and its tests: the value of each bar (empty
    // when it is not written), whether it stands outside its bar, and the month labels shown.
    struct ValueLabel
    {
        QString text;
        bool outside = false;
        bool visible = false;
    };
    std::vector<ValueLabel> valueLabels() const;
    QStringList shownMonthLabels() const;
    bool showsNoData() const;

    const std::vector<Bar>& bars() const { return m_bars; }
    QChartView* chartView() const { return m_view; }

    // The Qt colour of a colour number.
    static QColor toColor(ColorRef color);

Q_SIGNALS:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The chart's background, texts and lines in the widget's palette.
    void applyPalette();
    void showHoverValue(bool entered, int index);
    QBarSet* setForColor(ColorRef color);
    void updateAxes();
    void updateCategories(int every);
    // Places the value labels and thins the month labels for the plot area's present size.
    void placeLabels();

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QStackedBarSeries* m_series = nullptr;
    QBarCategoryAxis* m_categories = nullptr;
    QCategoryAxis* m_values = nullptr;
    QGraphicsSimpleTextItem* m_noData = nullptr;
    std::vector<QGraphicsSimpleTextItem*> m_valueLabels; // one per bar, children of the chart
    std::vector<bool> m_labelOutside;
    int m_monthLabelEvery = 1;
    int m_valueDecimals = 0;
    bool m_placing = false;
    std::vector<Bar> m_bars;
    std::vector<std::pair<ColorRef, QBarSet*>> m_sets; // one set per colour, in order of first use
};

} // namespace reports
