#pragma once
// BarChart: the bar chart of the charts page, drawn by Qt Charts. It has the operations the
// charts use: a caption, removing all bars, and adding a bar with a label, an integer value and
// a colour; the bars stand in the order in which they were added.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QBarCategoryAxis;
class QBarSet;
class QChart;
class QChartView;
class QStackedBarSeries;
class QValueAxis;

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
        int value = 0;
        ColorRef color = kRed;
    };

    explicit BarChart(QWidget* parent = nullptr);
    ~BarChart() override;

    QString caption() const;
    void setCaption(const QString& caption);
    void clear();
    void addBar(const QString& label, int value, ColorRef color);

    const std::vector<Bar>& bars() const { return m_bars; }
    QChartView* chartView() const { return m_view; }

    // The Qt colour of a colour number.
    static QColor toColor(ColorRef color);

Q_SIGNALS:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHoverValue(bool entered, int index);
    QBarSet* setForColor(ColorRef color);
    void updateAxes();

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QStackedBarSeries* m_series = nullptr;
    QBarCategoryAxis* m_categories = nullptr;
    QValueAxis* m_values = nullptr;
    std::vector<Bar> m_bars;
    std::vector<std::pair<ColorRef, QBarSet*>> m_sets; // one set per colour, in order of first use
};

} // namespace reports
