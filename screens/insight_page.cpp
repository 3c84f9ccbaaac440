/*
 * Shows one kind of insight as sortable tables with totals, and prints or exports them. refresh()
 * computes and fills at once, refreshOutOfSight() puts off the filling, refreshWhenShown() the
 * computation too, except the due part of maintenance. m_pending and m_fillPending record what is
 * owed; computePending() and ensureFilled() catch up when a result, an export or the page is
 * wanted. m_views matches m_result.tables by position, and printing and CSV read the rows through
 * the sort proxy, in the order on screen. A connection given to refreshWhenShown() must live until
 * the computation has run.
 */
#include "screens/insight_page.h"

#include "insights/due_calendar.h"
#include "reports/bar_chart.h"
#include "reports/print_table.h"
#include "reports/report_preview.h"
#include "reports/table_fit.h"
#include "transfer/csv_writer.h"
#include "system/error.h"
#include "system/regional.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

const QColor kOverdueColor(255, 190, 190);
const QColor kSoonColor(255, 221, 150);

// What a cell sorts by: numbers and dates as themselves, a blank below every value.
QVariant sortKey(const QVariant& value, insights::ColumnKind kind)
{
    // A blank gets a key of the same type as the other cells of its column: an empty string stands
    // before "20080315", and -1e300 below any ordinary amount.
    if (value.isNull() || !value.isValid())
        return kind == insights::ColumnKind::Text || kind == insights::ColumnKind::Date ? QVariant(QString())
                                                                                       : QVariant(-1e300);
    switch (kind) {
    case insights::ColumnKind::Integer:
    case insights::ColumnKind::Money:
    case insights::ColumnKind::Decimal:
        return value.toDouble();
    case insights::ColumnKind::Date:
        // Year first makes the order of the texts the order of the dates: "20071231" stands before
        // "20080315".
        return value.toDate().toString(u"yyyyMMdd"_s);
    case insights::ColumnKind::Text:
        break;
    }
    return value.toString();
}

// The names must follow the order of the result's tables, since fillAll() pairs the two by
// position.
std::vector<QString> tableNames(insights::InsightKind kind)
{
    switch (kind) {
    case insights::InsightKind::Maintenance:
        return {u"tblMaintenance"_s};
    case insights::InsightKind::Economy:
        return {u"tblEconomy"_s};
    case insights::InsightKind::Places:
        return {u"tblPlaces"_s, u"tblPlaceKinds"_s};
    case insights::InsightKind::Ownership:
        break;
    }
    return {u"tblOwnership"_s};
}

} // namespace

// The label, the views, the models and the proxy belong to their Qt parents, so copying this
// struct copies pointers only. `table` keeps the computed cells behind the shown texts; tablesAs()
// goes back to them by source row number.
struct InsightPage::TableView
{
    QLabel* caption = nullptr;
    QTableView* view = nullptr;
    QTableView* totals = nullptr;
    QStandardItemModel* model = nullptr;
    QStandardItemModel* totalsModel = nullptr;
    QSortFilterProxyModel* proxy = nullptr;
    TableFit* fit = nullptr; // every column inside the page's width, the state column too
    insights::InsightTable table;
};

InsightPage::InsightPage(insights::InsightKind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setObjectName(pageObjectName(kind));
    auto* layout = new QVBoxLayout(this);
    // The period line is the one part made at once: settle() writes into it even when the tables
    // do not exist yet.
    m_period = new QLabel(this);
    m_period->setObjectName(u"lblInsightPeriod"_s);
    layout->addWidget(m_period);
}

// The tables, the chart and the buttons are made when the page is first filled or shown: a page
// nobody opens costs the window's start nothing.
void InsightPage::makeContent()
{
    // A filled m_views is the sign that the content exists, so ensureFilled() and fillAll() can
    // both call this and only the first call builds.
    if (!m_views.empty())
        return;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // New children go to the end of children(), so the parts made below are those from this index
    // on. The economy page's splitter leaves the list again when the scroll area takes it over.
    const int before = static_cast<int>(children().size());
    auto* splitter = new QSplitter(Qt::Vertical, this);
    if (m_kind == insights::InsightKind::Economy) {
        // The table and the chart need more height than the window has at its first size: the
        // page scrolls there rather than squash the chart or make the window taller.
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(u"scrEconomy"_s);
        scroll->setFrameShape(QFrame::NoFrame);
        // The splitter follows the size of the scroll area down to its own minimum height, which
        // comes from the minimums set in addEconomyChart(); below that the page scrolls.
        scroll->setWidgetResizable(true);
        scroll->setWidget(splitter);
        layout->addWidget(scroll, 1);
    } else {
        layout->addWidget(splitter, 1);
    }
    for (const QString& name : tableNames(m_kind))
        m_views.push_back(makeTableView(name, splitter));
    // Runs after the tables are made: addEconomyChart() takes the splitter's first widget for the
    // table and adds the chart as the second.
    if (m_kind == insights::InsightKind::Economy)
        addEconomyChart(splitter);
    layout->addLayout(makeButtons());
    // Made while the page is being shown, the new parts are shown with it.
    if (isVisible()) {
        const QObjectList made = children().mid(before);
        // The layout of the buttons can be among the children as well; only widgets can be shown.
        for (QObject* part : made)
            if (part->isWidgetType())
                static_cast<QWidget*>(part)->show();
    }
}

// One table of the page: its caption, the sortable table and the totals row kept under its columns.
InsightPage::TableView InsightPage::makeTableView(const QString& name, QWidget* parent)
{
    // Caption, table and totals share one box, so the splitter sizes them as one part.
    auto* box = new QWidget(parent);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    TableView view;
    view.caption = new QLabel(box);
    view.caption->setObjectName(name + u"Caption"_s);
    view.caption->hide();
    boxLayout->addWidget(view.caption);
    view.model = new QStandardItemModel(box);
    view.proxy = new QSortFilterProxyModel(box);
    view.proxy->setSourceModel(view.model);
    // Sorting goes by the keys that fill() stores under this role, not by the shown text, in which
    // "10" would stand before "9".
    view.proxy->setSortRole(Qt::UserRole);
    view.proxy->setSortLocaleAware(true);
    view.view = new QTableView(box);
    view.view->setObjectName(name);
    view.view->setModel(view.proxy);
    view.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view.view->verticalHeader()->hide();
    // Section -1 means that no column is sorted. It is set before sorting is enabled, because
    // enabling sorts at once by the indicator's column and the rows would lose the order they were
    // computed in.
    view.view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view.view->setSortingEnabled(true);
    boxLayout->addWidget(view.view, 1);
    view.totalsModel = new QStandardItemModel(box);
    view.totals = new QTableView(box);
    view.totals->setObjectName(name + u"Totals"_s);
    view.totals->setModel(view.totalsModel);
    view.totals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.totals->horizontalHeader()->hide();
    view.totals->verticalHeader()->hide();
    view.totals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.totals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.totals->setFixedHeight(view.totals->verticalHeader()->defaultSectionSize() + 4);
    QFont bold = view.totals->font();
    bold.setBold(true);
    view.totals->setFont(bold);
    // The totals stay under their columns.
    QTableView* totals = view.totals;
    // The lambda holds the widget's pointer, as `view` is a local struct that is gone after the
    // return; with `totals` as the context, the connection ends when that widget is destroyed.
    connect(view.view->horizontalHeader(), &QHeaderView::sectionResized, totals,
        [totals](int section, int, int size) { totals->setColumnWidth(section, size); });
    // The totals' own scroll bar is hidden but still moves its view, so the row follows the table
    // sideways.
    connect(view.view->horizontalScrollBar(), &QAbstractSlider::valueChanged, totals->horizontalScrollBar(),
        &QAbstractSlider::setValue);
    boxLayout->addWidget(view.totals);
    view.fit = new TableFit(view.view, view.totals);
    return view;
}

// The economy page's chart of litres per 100 km, under its table.
void InsightPage::addEconomyChart(QSplitter* splitter)
{
    m_chart = new BarChart(splitter);
    m_chart->setObjectName(u"barEconomy"_s);
    m_chart->setCaption(u"Расход топлива (л/100 км)"_s);
    m_chart->setValueTitle(u"л/100 км"_s);
    // fillAll() hands the chart tenths of a litre, so this one decimal and its factor of 10 must
    // change together.
    m_chart->setValueDecimals(1);
    // Below about sixteen lines of text the chart has no room for its value axis and writes
    // "…" for its labels and its title; the table above scrolls instead.
    m_chart->setMinimumHeight(fontMetrics().height() * 16);
    splitter->widget(0)->setMinimumHeight(fontMetrics().height() * 10);
    // A splitter otherwise lets the user drag a part down to nothing, whatever its minimum height.
    splitter->setChildrenCollapsible(false);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
}

// "Печать", "Экспорт в CSV" and, on the maintenance page, "Календарь…", at the page's right.
QHBoxLayout* InsightPage::makeButtons()
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* print = new QPushButton(u"Печать"_s, this);
    print->setObjectName(u"btnInsightPrint"_s);
    // The local button hides the method of the same name, hence the call through `this`.
    connect(print, &QPushButton::clicked, this, [this] { guarded([this] { this->print(); }); });
    auto* csv = new QPushButton(u"Экспорт в CSV"_s, this);
    csv->setObjectName(u"btnInsightCsv"_s);
    connect(csv, &QPushButton::clicked, this, [this] { guarded([this] { saveCsv(); }); });
    buttons->addWidget(print);
    buttons->addWidget(csv);
    if (m_kind == insights::InsightKind::Maintenance) {
        auto* calendar = new QPushButton(u"Календарь…"_s, this);
        calendar->setObjectName(u"btnInsightCalendar"_s);
        calendar->setToolTip(u"Сроки работ - файлом для программы-календаря (iCalendar)"_s);
        connect(calendar, &QPushButton::clicked, this, [this] { guarded([this] { saveCalendar(); }); });
        buttons->addWidget(calendar);
    }
    return buttons;
}

// Destroying m_views needs the complete TableView, which is defined above in this source and not
// in the header.
InsightPage::~InsightPage() = default;

QString InsightPage::title() const
{
    return insights::InsightTitle(m_kind);
}

QString InsightPage::pageObjectName(insights::InsightKind kind)
{
    switch (kind) {
    case insights::InsightKind::Maintenance:
        return u"pgMaintenance"_s;
    case insights::InsightKind::Economy:
        return u"pgEconomy"_s;
    case insights::InsightKind::Places:
        return u"pgPlaces"_s;
    case insights::InsightKind::Ownership:
        break;
    }
    return u"pgOwnership"_s;
}

void InsightPage::refresh(db::Connection& connection, const insights::InsightInput& input, const QString& vehicleName)
{
    compute(connection, input, vehicleName);
    fillAll();
}

void InsightPage::refreshOutOfSight(
    db::Connection& connection, const insights::InsightInput& input, const QString& vehicleName)
{
    compute(connection, input, vehicleName);
    // Until ensureFilled() acts on this flag, the tables keep the rows of the refresh before.
    m_fillPending = true;
}

void InsightPage::refreshWhenShown(
    db::Connection& connection, const insights::InsightInput& input, const QString& vehicleName)
{
    // The forecast counts from the day of the refresh, also when the page is opened days later.
    Pending pending {&connection, input, vehicleName, QDate::currentDate(), std::nullopt};
    // overdueCount() must answer without the page being opened, so the due part of maintenance is
    // computed at once; the rest waits in computePending().
    if (m_kind == insights::InsightKind::Maintenance)
        pending.due = insights::ComputeMaintenanceDue(connection, input);
    // A newer refresh replaces one still waiting, which is then not computed at all.
    m_pending = std::move(pending);
}

// Reading a result from a const method may have to compute it first, so the members are changed
// through const_cast; the page itself must therefore not be a const object.
void InsightPage::computePending() const
{
    if (!m_pending)
        return;
    // Works on a copy: settle() resets m_pending and reads the input, the name and the day after
    // that, so references into m_pending would dangle. If the computation throws, m_pending is
    // still there and the next call tries again.
    Pending pending = *m_pending;
    auto* self = const_cast<InsightPage*>(this);
    if (pending.due) {
        insights::CompleteMaintenance(*pending.connection, *pending.due, pending.today);
        self->settle(
            insights::MaintenanceResult(std::move(*pending.due)), pending.input, pending.vehicleName, pending.today);
    } else {
        self->compute(*pending.connection, pending.input, pending.vehicleName, pending.today);
    }
    self->m_fillPending = true;
}

int InsightPage::overdueCount() const
{
    // Counts from the part computed at the refresh, which leaves the rest waiting; in all other
    // cases result() runs what is pending first.
    if (m_pending && m_pending->due)
        return insights::OverdueJobCount(*m_pending->due);
    return result().overdue;
}

const insights::InsightResult& InsightPage::result() const
{
    computePending();
    return m_result;
}

void InsightPage::ensureFilled() const
{
    computePending();
    // Called even when no filling is due, so a page shown before its first refresh still has its
    // tables and buttons.
    const_cast<InsightPage*>(this)->makeContent();
    // What the tables show was fixed by the refresh; filling them late changes nothing of it.
    if (m_fillPending)
        const_cast<InsightPage*>(this)->fillAll();
}

void InsightPage::showEvent(QShowEvent* event)
{
    // The window computes a page before it shows it; shown some other way, the page reports an
    // error of the data source here rather than let it leave the event.
    guarded([this] { ensureFilled(); });
    QWidget::showEvent(event);
}

void InsightPage::compute(db::Connection& connection, const insights::InsightInput& input, const QString& vehicleName)
{
    compute(connection, input, vehicleName, QDate::currentDate());
}

void InsightPage::compute(
    db::Connection& connection, const insights::InsightInput& input, const QString& vehicleName, const QDate& today)
{
    settle(insights::ComputeInsight(m_kind, connection, input, today), input, vehicleName, today);
}

void InsightPage::settle(
    insights::InsightResult result, const insights::InsightInput& input, const QString& vehicleName, const QDate& today)
{
    m_result = std::move(result);
    // A refresh still waiting is older than this result and must not overwrite it later.
    m_pending.reset();
    // Kept with the result for exportCalendar(), since the day of the refresh may be past by then.
    m_today = today;
    m_input = input;
    m_vehicleName = vehicleName;
    // preparedReport() prints this label's text, so the period on paper is the one the result was
    // computed for.
    m_period->setText(u"Период: с %1 по %2, транспорт: %3"_s.arg(rulmo::sys::formatShortDate(input.periodStart),
        rulmo::sys::formatShortDate(input.periodEnd), vehicleName));
}

void InsightPage::fillAll()
{
    makeContent();
    m_fillPending = false;
    // Stops at the shorter of the two lists: a result with fewer tables leaves the remaining views
    // as they were.
    for (std::size_t i = 0; i < m_views.size() && i < m_result.tables.size(); ++i)
        fill(m_views[i], m_result.tables[i]);
    if (m_chart) {
        m_chart->clear();
        // The chart takes whole numbers, so tenths are passed: 8.34 becomes 83.4 and is rounded to
        // 83, which stands for 8.3.
        for (const insights::EconomyBar& bar : m_result.bars)
            m_chart->addBar(bar.label, std::llround(bar.litresPer100 * 10), kRed);
    }
}

void InsightPage::fill(TableView& view, const insights::InsightTable& table)
{
    // This copy must match the model row for row, because tablesAs() uses a model row number as an
    // index into it.
    view.table = table;
    view.caption->setText(table.caption);
    view.caption->setVisible(!table.caption.isEmpty());
    const int columns = static_cast<int>(table.columns.size());
    // clear() removes the columns and the headers along with the rows, so both are set anew for
    // each table.
    view.model->clear();
    view.model->setColumnCount(columns);
    view.model->setHorizontalHeaderLabels(insights::ColumnTitles(table));
    for (const insights::Row& row : table.rows) {
        QList<QStandardItem*> items;
        for (int c = 0; c < columns; ++c) {
            const auto kind = table.columns[static_cast<std::size_t>(c)].kind;
            // A row may be shorter than the table: with 3 cells in 5 columns, columns 3 and 4
            // (counted from 0) get an invalid value, which sortKey() puts below the others.
            const QVariant value = static_cast<std::size_t>(c) < row.cells.size() ? row.cells[static_cast<std::size_t>(c)] : QVariant();
            auto* item = new QStandardItem(insights::DisplayText(value, kind)); // owned by the model
            item->setData(sortKey(value, kind), Qt::UserRole);
            if (kind != insights::ColumnKind::Text)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (row.mark == insights::RowMark::Overdue)
                item->setBackground(kOverdueColor);
            else if (row.mark == insights::RowMark::Soon)
                item->setBackground(kSoonColor);
            items.append(item);
        }
        view.model->appendRow(items);
    }
    // The totals live in a model of their own, so sorting the table cannot move them in among the
    // rows.
    view.totalsModel->clear();
    view.totalsModel->setColumnCount(columns);
    view.totals->setVisible(table.hasTotals());
    if (table.hasTotals()) {
        QList<QStandardItem*> items;
        for (int c = 0; c < columns; ++c) {
            const auto kind = table.columns[static_cast<std::size_t>(c)].kind;
            auto* item = new QStandardItem(insights::DisplayText(table.totals.cells[static_cast<std::size_t>(c)], kind));
            if (kind != insights::ColumnKind::Text)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items.append(item);
        }
        view.totalsModel->appendRow(items);
    }
    // Each column as wide as its widest cell, of the rows or of the totals, where the page is
    // wide enough; else titles and then text cells go on more lines.
    std::vector<bool> wrappable;
    for (const insights::Column& column : table.columns)
        wrappable.push_back(column.kind == insights::ColumnKind::Text);
    view.fit->setColumns(insights::ColumnTitles(table), wrappable);
    // The state, what the maintenance page is for, shows even when the table must scroll.
    view.fit->keepInView(m_kind == insights::InsightKind::Maintenance ? columns - 1 : -1);
    // Comes last, when the rows and totals are in their models and the columns have been
    // described.
    view.fit->fit();
}

std::vector<std::vector<QStringList>> InsightPage::shownTables() const
{
    return tablesAs(insights::PlainText);
}

std::vector<std::vector<QStringList>> InsightPage::tablesAs(CellText cellText) const
{
    // The proxy has rows only after the filling, so a page that was never opened is built and
    // filled here before an export.
    ensureFilled();
    std::vector<std::vector<QStringList>> tables;
    for (const TableView& view : m_views) {
        // Callers count on this order: the titles first, then the rows, then one row of totals
        // when the table has them.
        std::vector<QStringList> rows {insights::ColumnTitles(view.table)};
        const int columns = static_cast<int>(view.table.columns.size());
        for (int r = 0; r < view.proxy->rowCount(); ++r) {
            // Walking the proxy gives the order the user sorted by, and the source index leads
            // back to the computed cells: when source row 4 is shown on top, proxy row 0 reads
            // view.table.rows[4].
            const QModelIndex source = view.proxy->mapToSource(view.proxy->index(r, 0));
            const insights::Row& row = view.table.rows[static_cast<std::size_t>(source.row())];
            QStringList cells;
            for (int c = 0; c < columns; ++c)
                cells.append(cellText(row.cells[static_cast<std::size_t>(c)], view.table.columns[static_cast<std::size_t>(c)].kind));
            rows.push_back(cells);
        }
        if (view.table.hasTotals()) {
            QStringList cells;
            for (int c = 0; c < columns; ++c)
                cells.append(cellText(view.table.totals.cells[static_cast<std::size_t>(c)], view.table.columns[static_cast<std::size_t>(c)].kind));
            rows.push_back(cells);
        }
        tables.push_back(std::move(rows));
    }
    return tables;
}

PreparedReport InsightPage::preparedReport() const
{
    // A proportional font, as large as lets the widest table fit across the landscape page.
    const QString family = u"DejaVu Sans"_s;
    ReportTemplate layout;
    layout.title = title();
    layout.landscape = true;
    layout.margins = {12, 12, 12, 12};
    // The left and right margins of 12 are taken off 297, which leaves 273 for the widest table.
    const double width = 297 - 24;
    auto text = [&](QRectF rect, const QString& content, double size, bool bold) {
        TemplateItem item;
        item.rect = rect;
        item.text = content;
        item.fontFamily = family;
        item.fontSize = size;
        item.bold = bold;
        item.wrap = false;
        return item;
    };
    // The bracketed names are the keys of `values` at the end of this method; a renamed key must
    // change in both places.
    layout.items.push_back(text({0, 0, width, 8}, u"[Title]"_s, 13, true));
    layout.items.push_back(text({0, 9, width, 6}, u"[Period]"_s, 9, false));

    // The printout writes amounts as the page shows them, in digit groups.
    const auto tables = tablesAs(insights::DisplayText);
    std::vector<PrintTableSource> sources;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        PrintTableSource source;
        source.titles = tables[i].front();
        source.rows.assign(tables[i].begin() + 1, tables[i].end());
        // The totals stay in source.rows as the last row; the flag marks that row as totals.
        source.totals = m_views[i].table.hasTotals();
        for (const insights::Column& column : m_views[i].table.columns) {
            source.right.push_back(column.kind != insights::ColumnKind::Text);
            source.wrappable.push_back(column.kind == insights::ColumnKind::Text);
        }
        sources.push_back(std::move(source));
    }
    const PrintedTables printed = LayOutPrintTables(sources, family, width);
    // `lines` and `tabs` run in step, one list of tab stops for each line, so whatever is added to
    // one needs its match in the other, or all later lines get the wrong stops. A second table
    // with a caption and 10 lines adds 12 to both: the blank line, the caption and the 10.
    QStringList lines;
    std::vector<std::vector<TabStop>> tabs;
    for (std::size_t i = 0; i < printed.tables.size(); ++i) {
        if (i > 0) {
            lines.append(QString());
            tabs.emplace_back();
        }
        if (!m_views[i].table.caption.isEmpty()) {
            lines.append(m_views[i].table.caption);
            tabs.emplace_back();
        }
        lines.append(printed.tables[i].lines);
        tabs.insert(tabs.end(), static_cast<std::size_t>(printed.tables[i].lines.size()), printed.tables[i].tabs);
        // The totals are the last line of their table, so the entry added last is theirs and is
        // replaced by their own stops.
        if (!printed.tables[i].totalsTabs.empty())
            tabs.back() = printed.tables[i].totalsTabs;
    }
    // The body starts at 17 and is 210 - 24 - 24 = 162 high, so it ends at 179, above the footer
    // at 181. It takes the font size chosen by LayOutPrintTables(), for which the lines and tab
    // stops were worked out.
    TemplateItem body = text({0, 17, width, 210 - 24 - 24}, u"[Body]"_s, printed.fontSize, false);
    body.continueOnNextPages = true;
    body.paragraphTabs = std::move(tabs);
    layout.items.push_back(body);
    TemplateItem footer = text({0, 210 - 24 - 5, width, 5}, u"Страница [PAGE#] из [TOTALPAGES]"_s, 8, false);
    footer.alignment = Qt::AlignRight | Qt::AlignTop;
    footer.everyPage = true;
    layout.items.push_back(footer);

    QHash<QString, QString> values;
    values.insert(u"Title"_s, title());
    values.insert(u"Period"_s, m_period->text());
    values.insert(u"Body"_s, lines.join(u'\n'));
    return PreparedReport(layout, values);
}

void InsightPage::exportPdf(const QString& path) const
{
    preparedReport().exportPdf(path);
}

void InsightPage::exportCsv(const QString& path) const
{
    std::vector<QStringList> rows;
    const auto tables = shownTables();
    for (std::size_t i = 0; i < tables.size(); ++i) {
        // An empty row parts two tables; the first table starts the file without one.
        if (i > 0)
            rows.push_back({});
        if (!m_views[i].table.caption.isEmpty())
            rows.push_back({m_views[i].table.caption});
        rows.insert(rows.end(), tables[i].begin(), tables[i].end());
    }
    store::WriteCsvFile(path, rows);
}

void InsightPage::exportCalendar(const QString& path) const
{
    insights::WriteDueCalendar(path, result().maintenance, m_today, QDateTime::currentDateTimeUtc());
}

void InsightPage::print()
{
    // exec() returns when the dialog is closed, so the preview can be a local object.
    ReportPreview preview(m_engine, preparedReport(), this);
    preview.exec();
}

void InsightPage::saveCsv()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = folder + u"/"_s + insights::InsightCommandName(m_kind) + u".csv"_s;
    const QString path = QFileDialog::getSaveFileName(this, u"Экспорт в CSV"_s, suggested, u"CSV (*.csv)"_s);
    // The path is empty when the user cancels the dialog; nothing is written then.
    if (!path.isEmpty())
        exportCsv(path);
}

void InsightPage::saveCalendar()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(
        this, u"Календарь"_s, folder + u"/rulmo-maintenance.ics"_s, u"iCalendar (*.ics)"_s);
    if (!path.isEmpty())
        exportCalendar(path);
}

void InsightPage::guarded(const std::function<void()>& work)
{
    // A guard that was handed in is called outside the try block below, so it has to keep
    // exceptions from leaving by itself.
    if (m_guard) {
        m_guard(work);
        return;
    }
    // No exception may leave a Qt slot.
    try {
        work();
    } catch (const std::exception& error) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(error.what()));
    } catch (...) {
        // Catches what is not derived from std::exception and so brings no text to show.
        QMessageBox::warning(this, windowTitle(), u"Неизвестная ошибка"_s);
    }
}

} // namespace reports
