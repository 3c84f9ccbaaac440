#include "app/main_window.h"

#include "insights/insight_pages.h"
#include "insights/maintenance_due.h"
#include "screens/insight_page.h"
#include "store/data_module.h"
#include "store/program_state.h"

#include <QAction>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

// The insight pages ("Анализ - Обслуживание", "Расход", "Места", "Стоимость владения"): an action
// each (actInsightMaintenance, ...), its button in the report group (btnInsightMaintenance, ...),
// its page (pgMaintenance, ...); all four recomputed by the refresh (actRefresh), those out of
// sight when they are shown.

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

// The caption on the page's button in the report group: the 76-pixel button holds no more than
// about nine letters a line, so the long names go on two lines, "Обслуживание" hyphenated.
QString insightButtonText(insights::InsightKind kind)
{
    switch (kind) {
    case insights::InsightKind::Maintenance:
        return QStringLiteral("Обслужи-\nвание");
    case insights::InsightKind::Economy:
        return QStringLiteral("Расход");
    case insights::InsightKind::Places:
        return QStringLiteral("Места");
    case insights::InsightKind::Ownership:
        break;
    }
    return QStringLiteral("Стоимость\nвладения");
}

// A larger desktop font would cut the caption again: the font steps down until every line fits
// inside the button's frame (and stops at a size still readable).
void fitCaption(QToolButton* button)
{
    constexpr int kFrame = 3; // pixels of frame and padding on each side
    constexpr double kSmallest = 6.5;
    QFont font = button->font();
    const QStringList lines = button->text().split(QLatin1Char('\n'));
    auto fits = [&](const QFont& candidate) {
        const QFontMetrics metrics(candidate);
        int widest = 0;
        for (const QString& line : lines) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        return widest <= button->width() - 2 * kFrame
            && metrics.lineSpacing() * lines.size() <= button->height() - 2 * kFrame;
    };
    while (!fits(font) && font.pointSizeF() - 0.5 >= kSmallest) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    button->setFont(font);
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
        m_insightActions[i]->setIconText(insightButtonText(insights::kInsightKinds[i]));
        QToolButton* button = pictureButton(reportGroup, name.constData(), m_insightActions[i], top);
        fitCaption(button);
        m_insightButtons << button;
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
    // A page the refresh left to compute when shown shows the tables as they were at the refresh:
    // before anything changes them, it is computed.
    m_data->connODBC.setBeforeChange([this] { computePendingInsightPages(); });
}

void MainWindow::computePendingInsightPages()
{
    for (reports::InsightPage* page : std::as_const(m_insightPages)) {
        try {
            page->computePending();
        } catch (const std::exception&) {
            // The change goes ahead; the page says what failed when it is opened.
        }
    }
}

bool MainWindow::insightPageShown() const
{
    return std::any_of(m_insightPages.begin(), m_insightPages.end(),
        [this](const reports::InsightPage* page) { return page == ntbMain->currentWidget(); });
}

void MainWindow::showInsightPage(reports::InsightPage* page)
{
    page->ensureFilled();
    showPage(scrReport, page, page->title());
}

void MainWindow::refreshInsightPages()
{
    const insights::InsightInput input {m_state.periodStart.date(), m_state.periodEnd.date(), m_state.selectedVehicle};
    int overdue = 0;
    for (reports::InsightPage* page : std::as_const(m_insightPages)) {
        // A page out of sight is computed when it is shown; the maintenance page's overdue jobs,
        // which the log names, at once.
        if (page == ntbMain->currentWidget())
            page->refresh(m_data->connODBC, input, edtTrans->text());
        else
            page->refreshWhenShown(m_data->connODBC, input, edtTrans->text());
        if (page->kind() == insights::InsightKind::Maintenance)
            overdue += page->overdueCount();
    }
    if (overdue > 0) {
        log(insights::OverdueLogLine(overdue));
    }
}

} // namespace app
