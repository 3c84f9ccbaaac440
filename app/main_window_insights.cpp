#include "app/main_window.h"

#include "insights/insight_pages.h"
#include "insights/maintenance_due.h"
#include "screens/insight_page.h"
#include "store/data_module.h"
#include "store/program_state.h"

#include <QAction>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>

// The insight pages ("Анализ - Обслуживание", "Расход", "Места", "Стоимость владения"): an action
// each (actInsightMaintenance, ...), its button in the report group (btnInsightMaintenance, ...),
// its page (pgMaintenance, ...); all four recomputed by the refresh (actRefresh).

namespace app {

namespace {

// The action's name after its page's name: pgMaintenance -> actInsightMaintenance.
QString insightName(const char* prefix, insights::InsightKind kind)
{
    return QLatin1String(prefix) + reports::InsightPage::pageObjectName(kind).mid(2);
}

// The pictures of the data the pages look at: work, fuel, place, purchase.
int insightPicture(insights::InsightKind kind)
{
    switch (kind) {
    case insights::InsightKind::Maintenance:
        return 9;
    case insights::InsightKind::Economy:
        return 0;
    case insights::InsightKind::Places:
        return 7;
    case insights::InsightKind::Ownership:
        break;
    }
    return 2;
}

} // namespace

void MainWindow::createInsightActions()
{
    for (const insights::InsightKind kind : insights::kInsightKinds) {
        const QByteArray name = insightName("actInsight", kind).toLatin1();
        m_insightActions << makeAction(name.constData(), insights::InsightCaption(kind), insightPicture(kind));
    }
}

void MainWindow::createInsightButtons(QWidget* reportGroup, int firstTop)
{
    int top = firstTop;
    for (qsizetype i = 0; i < m_insightActions.size(); ++i) {
        const QByteArray name = insightName("btnInsight", insights::kInsightKinds[i]).toLatin1();
        m_insightButtons << pictureButton(reportGroup, name.constData(), m_insightActions[i], top);
        top += 40;
    }
}

void MainWindow::createInsightPages()
{
    for (const insights::InsightKind kind : insights::kInsightKinds) {
        auto* page = new reports::InsightPage(kind, ntbMain);
        ntbMain->addTab(page, QStringLiteral("Анализ"));
        m_insightPages << page;
    }
}

void MainWindow::connectInsights()
{
    for (qsizetype i = 0; i < m_insightPages.size(); ++i) {
        reports::InsightPage* page = m_insightPages[i];
        connectAction(m_insightActions[i], [this, page] { showInsightPage(page); });
        // The page's print and CSV buttons report their errors in the general error display.
        page->setGuard([this](const std::function<void()>& work) { runHandler(work); });
    }
}

void MainWindow::showInsightPage(reports::InsightPage* page)
{
    showPage(scrReport, page, page->title());
}

void MainWindow::refreshInsightPages()
{
    const insights::InsightInput input {m_state.periodStart.date(), m_state.periodEnd.date(), m_state.selectedVehicle};
    int overdue = 0;
    for (reports::InsightPage* page : std::as_const(m_insightPages)) {
        page->refresh(m_data->connODBC, input, edtTrans->text());
        overdue += page->overdueCount();
    }
    if (overdue > 0) {
        log(insights::OverdueLogLine(overdue));
    }
}

} // namespace app
