/*
 * Runs the navigation panel, in which three header buttons each open one scrollable body. Header
 * clicks and showPage both go through ShowMenuGroup to scrButtonMenuResize, which rebuilds the
 * stack and hides the bodies that are not chosen. Which group is open is kept only in the
 * visibility of the bodies, and openGroup reads it back from there.
 */
#include "app/main_window.h"

#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The navigation panel's handlers: the three group headers (btnData, btnReport, btnDiagram)
// open their group; every page switch goes through showPage.

namespace app {

void MainWindow::connectNavigation()
{
    connect(btnData, &QToolButton::clicked, this, guarded(this, &MainWindow::btnDataClick));
    connect(btnReport, &QToolButton::clicked, this, guarded(this, &MainWindow::btnReportClick));
    connect(btnDiagram, &QToolButton::clicked, this, guarded(this, &MainWindow::btnDiagramClick));
}

void MainWindow::ShowMenuGroup(QWidget* group)
{
    scrButtonMenuResize(group);
}

void MainWindow::scrButtonMenuResize(QWidget* sender)
{
    // Painting stays off until the end, because all three bodies are visible for a moment while
    // the stack is rebuilt.
    scrButtonMenu->setUpdatesEnabled(false);
    auto* stack = static_cast<QVBoxLayout*>(scrButtonMenu->layout());
    const QList<QWidget*> order {btnData, scrData, btnReport, scrReport, btnDiagram, scrDiagram};
    for (QWidget* body :
        {static_cast<QWidget*>(scrData), static_cast<QWidget*>(scrReport), static_cast<QWidget*>(scrDiagram)}) {
        body->setVisible(true);
    }
    // The parts always stack in the same order; only the open body takes the free height.
    for (QWidget* part : order) {
        stack->removeWidget(part);
    }
    // Adding each part again with stretch 0 also clears the factor 1 that an earlier call gave to
    // the body open then.
    for (QWidget* part : order) {
        stack->addWidget(part, 0);
    }
    // The group is matched by object name, not by pointer. A null sender or another name leaves
    // `open` null, and then all three bodies stay visible without stretch.
    const QString name = sender != nullptr ? sender->objectName() : QString();
    QWidget* open = nullptr;
    if (name == QLatin1String("scrData")) {
        open = scrData;
    } else if (name == QLatin1String("scrReport")) {
        open = scrReport;
    } else if (name == QLatin1String("scrDiagram")) {
        open = scrDiagram;
    }
    if (open != nullptr) {
        for (QWidget* body :
            {static_cast<QWidget*>(scrData), static_cast<QWidget*>(scrReport), static_cast<QWidget*>(scrDiagram)}) {
            body->setVisible(body == open);
        }
        stack->setStretchFactor(open, 1);
    }
    stack->activate();
    scrButtonMenu->setUpdatesEnabled(true);
}

QWidget* MainWindow::openGroup() const
{
    for (QWidget* body :
        {static_cast<QWidget*>(scrData), static_cast<QWidget*>(scrReport), static_cast<QWidget*>(scrDiagram)}) {
        // isHidden tests the widget's own flag, so the answer also holds while the window itself
        // is not on screen. With several bodies shown, the first in this order wins.
        if (!body->isHidden()) {
            return body;
        }
    }
    return nullptr;
}

void MainWindow::showPage(QWidget* group, QWidget* page, const QString& title)
{
    ShowMenuGroup(group);
    ntbMain->setCurrentWidget(page);
    pnlHeader->setText(title);
}

QString MainWindow::activePageCaption() const
{
    // The tab texts remain readable although FormCreate hides the tab bar; the refresh passes this
    // caption to the report.
    return ntbMain->tabText(ntbMain->currentIndex());
}

void MainWindow::btnDataClick()
{
    ShowMenuGroup(scrData);
    update();
}

void MainWindow::btnReportClick()
{
    ShowMenuGroup(scrReport);
}

void MainWindow::btnDiagramClick()
{
    ShowMenuGroup(scrDiagram);
}

} // namespace app
