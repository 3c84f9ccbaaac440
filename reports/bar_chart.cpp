#include "reports/bar_chart.h"

#include "system/regional.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

// Beyond this many bars the month labels stand upright so that they do not run into each other.
constexpr int kUprightLabelsFrom = 12;
constexpr double kBarWidth = 0.8; // of a month's slot
constexpr qreal kLabelGap = 3; // pixels between a value and the end of its bar

// An axis category must be unique: a month label shown blank, or repeated, gets invisible padding.
QString uniqueCategory(QString category, const QStringList& taken)
{
    while (taken.contains(category))
        category += QChar(0x200B);
    return category;
}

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

    // The values are written by placeLabels, which can set a label above a bar it does not fit in.
    m_series = new QStackedBarSeries(m_chart);
    m_series->setBarWidth(kBarWidth);
    m_series->setLabelsVisible(false);
    m_chart->addSeries(m_series);

    m_categories = new QBarCategoryAxis(m_chart);
    m_values = new QCategoryAxis(m_chart);
    m_values->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_categories->setTruncateLabels(false);
    m_chart->addAxis(m_categories, Qt::AlignBottom);
    m_chart->addAxis(m_values, Qt::AlignLeft);
    m_series->attachAxis(m_categories);
    m_series->attachAxis(m_values);

    m_noData = new QGraphicsSimpleTextItem(kNoDataText, m_chart);
    QFont noDataFont = m_noData->font();
    noDataFont.setPointSizeF(noDataFont.pointSizeF() * 1.2);
    m_noData->setFont(noDataFont);
    m_noData->setZValue(10);
    updateAxes();

    connect(m_series, &QAbstractBarSeries::hovered, this,
        [this](bool status, int index, QBarSet*) { showHoverValue(status, index); });
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { placeLabels(); });

    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    applyPalette();
}

void BarChart::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyPalette();
    QWidget::changeEvent(event);
}

void BarChart::applyPalette()
{
    // Qt Charts paints white with black text whatever the application's style: in a dark style
    // that is a white block. The chart takes the window's colours instead.
    const QPalette& colours = palette();
    const QColor text = colours.color(QPalette::Text);
    m_chart->setBackgroundBrush(colours.brush(QPalette::Base));
    m_chart->setBackgroundPen(Qt::NoPen);
    m_chart->setTitleBrush(text);
    m_view->setBackgroundBrush(colours.brush(QPalette::Base));
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(m_categories), static_cast<QAbstractAxis*>(m_values)}) {
        axis->setLabelsBrush(text);
        axis->setTitleBrush(text);
        axis->setLinePenColor(colours.color(QPalette::Mid));
        axis->setGridLineColor(colours.color(QPalette::Midlight));
    }
    m_noData->setBrush(text);
    placeLabels();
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

void BarChart::setValueTitle(const QString& title)
{
    m_values->setTitleText(title);
}

void BarChart::setValueDecimals(int decimals)
{
    m_valueDecimals = std::clamp(decimals, 0, 6);
}

QString BarChart::valueText(std::int64_t value) const
{
    if (m_valueDecimals == 0)
        return groupedNumber(value);
    std::int64_t scale = 1;
    for (int i = 0; i < m_valueDecimals; ++i)
        scale *= 10;
    const std::int64_t fraction = value % scale;
    const QString whole = groupedNumber(value / scale);
    return (value < 0 && value / scale == 0 ? QStringLiteral("-") : QString()) + whole + rulmo::sys::decimalSeparator()
        + QString::number(fraction < 0 ? -fraction : fraction).rightJustified(m_valueDecimals, u'0');
}

QString BarChart::groupedNumber(std::int64_t value)
{
    const bool negative = value < 0;
    // The magnitude as unsigned, so that the lowest 64-bit value is written too.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    QString digits = QString::number(magnitude);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return negative ? QStringLiteral("-") + digits : digits;
}

void BarChart::clear()
{
    m_placing = true;
    m_bars.clear();
    for (auto& entry : m_sets)
        m_series->remove(entry.second); // deletes the set
    m_sets.clear();
    m_categories->clear();
    for (QGraphicsSimpleTextItem* label : m_valueLabels)
        delete label; // a child of the chart, not owned by a Qt parent object
    m_valueLabels.clear();
    m_labelOutside.clear();
    m_monthLabelEvery = 1;
    m_placing = false;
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
    for (std::size_t i = 0; i + 1 < m_bars.size(); ++i)
        set->append(0.0);
    m_series->append(set);
    m_sets.emplace_back(color, set);
    return set;
}

void BarChart::addBar(const QString& label, std::int64_t value, ColorRef color)
{
    // The axes lay the chart out anew while the bar is being added; the labels are placed once
    // it is whole.
    m_placing = true;
    m_bars.push_back(Bar {label, value, color});
    QBarSet* own = setForColor(color);
    for (auto& entry : m_sets) {
        if (entry.second->count() < static_cast<int>(m_bars.size()))
            entry.second->append(entry.second == own ? static_cast<double>(value) : 0.0);
    }
    m_categories->append(uniqueCategory(label, m_categories->categories()));
    auto* text = new QGraphicsSimpleTextItem(valueText(value), m_chart);
    text->setZValue(5);
    m_valueLabels.push_back(text);
    m_labelOutside.push_back(false);
    m_placing = false;
    updateAxes();
}

void BarChart::updateAxes()
{
    std::int64_t low = 0;
    std::int64_t high = 0;
    for (const Bar& bar : m_bars) {
        low = std::min(low, bar.value);
        high = std::max(high, bar.value);
    }
    // Bar values are whole numbers, so the axis steps by a whole number too (1, 2 or 5 times a
    // power of ten); a fractional step would print the same integer label several times.
    // Room beyond the highest (and the lowest) bar for a value written above (below) it.
    const double bare = std::max(static_cast<double>(high) - static_cast<double>(low), 1.0);
    const double highEnd = static_cast<double>(high) + (high > 0 ? bare * 0.12 : 0.0);
    const double lowEnd = static_cast<double>(low) - (low < 0 ? bare * 0.12 : 0.0);
    const double span = std::max(highEnd - lowEnd, 1.0);
    static constexpr double kNextStep[] = {2, 2.5, 2}; // 1, 2, 5, 10, 20, 50, ...
    double step = 1;
    for (int i = 0; span / step > 8; ++i)
        step *= kNextStep[i % 3];
    const double bottom = std::floor(lowEnd / step) * step;
    const double top = std::max(std::ceil(highEnd / step) * step, step);
    m_values->setTickType(QValueAxis::TicksDynamic);
    m_values->setTickAnchor(0);
    m_values->setTickInterval(step);

    // The axis numbers are written by the program, in digit groups; the lowest one stands on a
    // category too narrow to see, as the axis writes a number at the upper end of each category.
    for (const QString& old : m_values->categoriesLabels())
        m_values->remove(old);
    m_values->setStartValue(bottom - step * 1e-6);
    for (double tick = bottom; tick <= top + step / 2; tick += step)
        m_values->append(valueText(static_cast<std::int64_t>(std::llround(tick))), tick);
    m_values->setRange(bottom, top);

    const bool upright = static_cast<int>(m_bars.size()) >= kUprightLabelsFrom;
    m_categories->setLabelsAngle(upright ? -90 : 0);
    const bool empty = m_bars.empty();
    m_values->setVisible(!empty);
    m_categories->setVisible(!empty);
    m_noData->setVisible(empty);
    placeLabels();
}

void BarChart::updateCategories(int every)
{
    QStringList categories;
    for (std::size_t i = 0; i < m_bars.size(); ++i) {
        const bool shown = i % static_cast<std::size_t>(every) == 0;
        categories.append(uniqueCategory(shown ? m_bars[i].label : QString(), categories));
    }
    if (categories != m_categories->categories()) {
        m_categories->setCategories(categories);
    }
    m_monthLabelEvery = every;
}

void BarChart::placeLabels()
{
    if (m_placing)
        return;
    m_placing = true;
    const QRectF plot = m_chart->plotArea();
    m_noData->setPos(plot.center() - m_noData->boundingRect().center());

    const int count = static_cast<int>(m_bars.size());
    const bool upright = count >= kUprightLabelsFrom;
    const qreal slot = count > 0 ? plot.width() / count : plot.width();

    // Month labels: every k-th one, so that upright labels keep a line's height between them and
    // level ones keep their width plus a blank.
    const QFontMetricsF monthMetrics(m_categories->labelsFont());
    qreal monthRoom = monthMetrics.height();
    if (!upright) {
        for (const Bar& bar : m_bars)
            monthRoom = std::max(monthRoom, monthMetrics.horizontalAdvance(bar.label + QStringLiteral("  ")));
    }
    const int every = slot > 0 ? std::max(1, static_cast<int>(std::ceil(monthRoom / slot))) : 1;
    if (every != m_monthLabelEvery || m_categories->count() != count)
        updateCategories(every);

    // Value labels: inside the end of the bar when they fit there, otherwise beyond its end; none
    // when even the slot is too narrow for the text's thickness (the hover still tells the value).
    for (int i = 0; i < count; ++i) {
        QGraphicsSimpleTextItem* text = m_valueLabels[static_cast<std::size_t>(i)];
        const Bar& bar = m_bars[static_cast<std::size_t>(i)];
        const QRectF box = text->boundingRect();
        const qreal length = upright ? box.width() : box.height();
        const qreal across = upright ? box.height() : box.width();
        const QPointF end = m_chart->mapToPosition(QPointF(i, static_cast<double>(bar.value)), m_series);
        const QPointF base = m_chart->mapToPosition(QPointF(i, 0), m_series);
        const qreal barLength = std::abs(base.y() - end.y());
        const bool fitsSlot = across <= slot - 2;
        const bool inside = fitsSlot && across <= slot * kBarWidth - 2 && length + 2 * kLabelGap <= barLength;
        const bool up = bar.value >= 0;
        text->setVisible(fitsSlot && !plot.isEmpty());
        m_labelOutside[static_cast<std::size_t>(i)] = !inside;
        const QColor barColor = toColor(bar.color);
        text->setBrush(inside ? (barColor.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white))
                              : palette().color(QPalette::Text));
        text->setRotation(upright ? -90 : 0);
        // The upper edge of the text: inside the bar's end, or beyond it.
        qreal top = 0;
        if (up)
            top = inside ? end.y() + kLabelGap : end.y() - kLabelGap - length;
        else
            top = inside ? end.y() - kLabelGap - length : end.y() + kLabelGap;
        if (upright) // rotated: the box runs upwards from its position, its height to the right
            text->setPos(end.x() - box.height() / 2, top + length);
        else
            text->setPos(end.x() - box.width() / 2, top);
    }
    m_placing = false;
}

std::vector<BarChart::ValueLabel> BarChart::valueLabels() const
{
    std::vector<ValueLabel> labels;
    for (std::size_t i = 0; i < m_valueLabels.size(); ++i)
        labels.push_back(ValueLabel {m_valueLabels[i]->text(), m_labelOutside[i], m_valueLabels[i]->isVisible()});
    return labels;
}

QStringList BarChart::shownMonthLabels() const
{
    QStringList shown;
    for (const QString& category : m_categories->categories()) {
        QString text = category;
        text.remove(QChar(0x200B));
        if (!text.isEmpty())
            shown.append(text);
    }
    return shown;
}

bool BarChart::showsNoData() const
{
    return m_noData->isVisible();
}

void BarChart::showHoverValue(bool entered, int index)
{
    if (!entered || index < 0 || index >= static_cast<int>(m_bars.size())) {
        QToolTip::hideText();
        return;
    }
    const Bar& bar = m_bars[static_cast<std::size_t>(index)];
    QToolTip::showText(QCursor::pos(), bar.label + QStringLiteral(": ")
            + (m_valueDecimals == 0 ? QString::number(bar.value) : valueText(bar.value)),
        m_view);
}

bool BarChart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease)
        Q_EMIT clicked();
    return QWidget::eventFilter(watched, event);
}

} // namespace reports
