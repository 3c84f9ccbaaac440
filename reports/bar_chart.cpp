#include "reports/bar_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QEvent>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

// Beyond this many bars the month labels stand upright so that they do not run into each other.
constexpr int kUprightLabelsFrom = 12;

} // namespace

BarChart::BarChart(QWidget* parent)
    : QWidget(parent)
    , m_chart(new QChart)
{
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    QFont titleFont = m_chart->titleFont();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_chart->setTitleFont(titleFont);

    m_series = new QStackedBarSeries(m_chart);
    m_series->setBarWidth(0.8);
    m_series->setLabelsVisible(true);
    m_series->setLabelsFormat(QStringLiteral("@value"));
    m_series->setLabelsPrecision(12);
    m_series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    m_chart->addSeries(m_series);

    m_categories = new QBarCategoryAxis(m_chart);
    m_values = new QValueAxis(m_chart);
    m_values->setLabelFormat(QStringLiteral("%d"));
    m_categories->setTruncateLabels(false);
    m_chart->addAxis(m_categories, Qt::AlignBottom);
    m_chart->addAxis(m_values, Qt::AlignLeft);
    m_series->attachAxis(m_categories);
    m_series->attachAxis(m_values);
    updateAxes();

    connect(m_series, &QAbstractBarSeries::hovered, this,
        [this](bool status, int index, QBarSet*) { showHoverValue(status, index); });

    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

BarChart::~BarChart() = default;

QString BarChart::caption() const
{
    return m_chart->title();
}

void BarChart::setCaption(const QString& caption)
{
    m_chart->setTitle(caption);
}

void BarChart::clear()
{
    m_bars.clear();
    for (auto& entry : m_sets)
        m_series->remove(entry.second); // deletes the set
    m_sets.clear();
    m_categories->clear();
    updateAxes();
}

QColor BarChart::toColor(ColorRef color)
{
    return QColor(static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
        static_cast<int>((color >> 16) & 0xFFu));
}

QBarSet* BarChart::setForColor(ColorRef color)
{
    auto found
        = std::find_if(m_sets.begin(), m_sets.end(), [color](const auto& entry) { return entry.first == color; });
    if (found != m_sets.end())
        return found->second;

    // A new colour gets its own stacked set, empty under the bars added before it.
    auto* set = new QBarSet(QString());
    const QColor qcolor = toColor(color);
    set->setColor(qcolor);
    set->setBorderColor(qcolor.darker(130));
    set->setLabelColor(qcolor.lightnessF() > 0.6 ? Qt::black : Qt::white);
    for (std::size_t i = 0; i + 1 < m_bars.size(); ++i)
        set->append(0.0);
    m_series->append(set);
    m_sets.emplace_back(color, set);
    return set;
}

void BarChart::addBar(const QString& label, int value, ColorRef color)
{
    m_bars.push_back(Bar {label, value, color});
    QBarSet* own = setForColor(color);
    for (auto& entry : m_sets) {
        if (entry.second->count() < static_cast<int>(m_bars.size()))
            entry.second->append(entry.second == own ? static_cast<double>(value) : 0.0);
    }
    // Two months never share a label, but an axis category must be unique: a repeated label
    // gets invisible padding so that its bar still stands on its own.
    QString category = label;
    while (m_categories->categories().contains(category))
        category += QChar(0x200B);
    m_categories->append(category);
    updateAxes();
}

void BarChart::updateAxes()
{
    int low = 0;
    int high = 0;
    for (const Bar& bar : m_bars) {
        low = std::min(low, bar.value);
        high = std::max(high, bar.value);
    }
    // Bar values are whole numbers, so the axis steps by a whole number too (1, 2 or 5 times a
    // power of ten); a fractional step would print the same integer label several times.
    const double span = std::max(high - low, 1);
    static constexpr double kNextStep[] = {2, 2.5, 2}; // 1, 2, 5, 10, 20, 50, ...
    double step = 1;
    for (int i = 0; span / step > 8; ++i)
        step *= kNextStep[i % 3];
    m_values->setTickType(QValueAxis::TicksDynamic);
    m_values->setTickAnchor(0);
    m_values->setTickInterval(step);
    m_values->setRange(std::floor(low / step) * step, std::max(std::ceil(high / step) * step, step));
    const bool upright = static_cast<int>(m_bars.size()) >= kUprightLabelsFrom;
    m_categories->setLabelsAngle(upright ? -90 : 0);
    m_series->setLabelsAngle(upright ? -90 : 0);
}

void BarChart::showHoverValue(bool entered, int index)
{
    if (!entered || index < 0 || index >= static_cast<int>(m_bars.size())) {
        QToolTip::hideText();
        return;
    }
    const Bar& bar = m_bars[static_cast<std::size_t>(index)];
    QToolTip::showText(QCursor::pos(), bar.label + QStringLiteral(": ") + QString::number(bar.value), m_view);
}

bool BarChart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease)
        Q_EMIT clicked();
    return QWidget::eventFilter(watched, event);
}

} // namespace reports
