#pragma once
// InsightPage: one insight page of the main window ("Анализ - ..."): its tables, sortable, each
// with its totals row under it; overdue rows in red and those due soon in amber; the consumption
// chart on the "Расход" page; printing (preview, printer, PDF) through the report engine, and the
// export of the tables as a CSV file. The window creates one per kind, puts title() into the
// header and calls refresh() with the header's period and vehicle.

#include "insights/insight_input.h"
#include "insights/insight_pages.h"
#include "reports/report_engine.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QStandardItemModel;
class QTableView;

namespace db {
class Connection;
}

namespace reports {

class BarChart;

class InsightPage final : public QWidget
{
    Q_OBJECT
public:
    // Object names: "pgMaintenance", "pgEconomy", "pgPlaces", "pgOwnership"; the tables carry the
    // names of their InsightTable ("tblMaintenance", ...) and their totals rows the same + "Totals";
    // the chart is "barEconomy", the buttons "btnInsightPrint" and "btnInsightCsv", and on the
    // maintenance page "btnInsightCalendar".
    explicit InsightPage(insights::InsightKind kind, QWidget* parent = nullptr);
    ~InsightPage() override;

    insights::InsightKind kind() const { return m_kind; }
    QString title() const; // "Анализ - Обслуживание", ...
    static QString pageObjectName(insights::InsightKind kind);

    // Computes the page anew over the data source for the period and vehicle (its name goes on
    // the printout). An error of the data source propagates and leaves the page as it was.
    void refresh(db::Connection& connection, const insights::InsightInput& input, const QString& vehicleName);
    // The same for a page out of sight: its tables and chart are filled with the figures when the
    // page is shown (or ensureFilled() is called, or its tables are read), not before: thousands of
    // rows put into a table nobody looks at cost the window's start more than computing them.
    void refreshOutOfSight(db::Connection& connection, const insights::InsightInput& input, const QString& vehicleName);
    // The same, computed late as well: the figures of this refresh (its period, vehicle and day)
    // are computed over the connection when the page is shown, its figures or tables are read, or
    // computePending() is called, not before: a page nobody opens costs the refresh nothing. The
    // connection must stay until then; one whose tables are about to change calls
    // computePending() first, so that the page shows the tables as they were at the refresh. The
    // maintenance page computes its jobs' states at once (overdueCount() tells them without
    // computing the rest), their forecasts and order late.
    void refreshWhenShown(db::Connection& connection, const insights::InsightInput& input, const QString& vehicleName);
    bool isComputePending() const { return m_pending.has_value(); }
    // Computes the figures put off by refreshWhenShown(); an error of the data source propagates
    // and leaves them to be computed at the next call.
    void computePending() const;
    void ensureFilled() const;
    const insights::InsightResult& result() const;
    int overdueCount() const; // the maintenance page only

    // The printout of the page as shown (its tables in their present order).
    PreparedReport preparedReport() const;
    void exportPdf(const QString& path) const; // throws rulmo::FileError
    void exportCsv(const QString& path) const; // throws rulmo::FileError
    // The maintenance page's due dates as an iCalendar file (see insights/due_calendar.h).
    void exportCalendar(const QString& path) const; // throws rulmo::FileError
    // Each table as shown, sorted as the user sorted it: header, rows, totals.
    std::vector<std::vector<QStringList>> shownTables() const;

    // Runs the buttons' work, so that an error reaches the window's error display; without one
    // the page shows the error's message itself.
    using Guard = std::function<void(const std::function<void()>&)>;
    void setGuard(Guard guard) { m_guard = std::move(guard); }

    // The buttons' work, also for the window's menu: the preview with printing and saving as PDF,
    // and the CSV file chosen in a save dialog.
    void print();
    void saveCsv();
    void saveCalendar();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TableView;
    void makeContent();
    void compute(db::Connection& connection, const insights::InsightInput& input, const QString& vehicleName);
    void compute(db::Connection& connection, const insights::InsightInput& input, const QString& vehicleName,
        const QDate& today);
    void settle(insights::InsightResult result, const insights::InsightInput& input, const QString& vehicleName,
        const QDate& today);
    void fillAll();
    using CellText = QString (*)(const QVariant&, insights::ColumnKind);
    std::vector<std::vector<QStringList>> tablesAs(CellText cellText) const;
    TableView makeTableView(const QString& name, QWidget* parent);
    void addEconomyChart(QSplitter* splitter);
    QHBoxLayout* makeButtons();
    void fill(TableView& view, const insights::InsightTable& table);
    void guarded(const std::function<void()>& work);

    insights::InsightKind m_kind;
    insights::InsightInput m_input;
    QDate m_today; // the day of the last refresh, which the forecast counted from
    QString m_vehicleName;
    insights::InsightResult m_result;
    bool m_fillPending = false; // the result is not yet in the tables and the chart
    struct Pending
    {
        db::Connection* connection = nullptr;
        insights::InsightInput input;
        QString vehicleName;
        QDate today;
        std::optional<std::vector<insights::MaintenanceRow>> due; // the maintenance page's states
    };
    std::optional<Pending> m_pending; // what the result is to be computed for, until it is
    std::vector<TableView> m_views;
    BarChart* m_chart = nullptr;
    QLabel* m_period = nullptr;
    ReportEngine m_engine; // no template: the printout is laid out by the page
    Guard m_guard;
};

} // namespace reports
