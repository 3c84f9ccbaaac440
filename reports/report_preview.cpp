/*
 * Shows a prepared report in a dialog built over Qt's print preview widget and runs its toolbar
 * commands. The widget asks for its pages through paintRequested, which prints m_report with the
 * current search text marked, so a change of report or search text shows only after updatePreview.
 * Toolbar commands and painting go through runGuarded, which turns a failure into a message box;
 * the public command methods called directly let their exceptions out. The page label is refreshed
 * on preview changes, on scrolling and after a jump.
 */
#include "reports/report_preview.h"

#include "system/error_guard.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace reports {

// Keeps a reference to `engine`, not a copy, and loadTemplate reads its value callback later, so
// the engine must outlive the dialog.
ReportPreview::ReportPreview(const ReportEngine& engine, PreparedReport report, QWidget* parent)
    : QDialog(parent)
    , m_engine(engine)
    , m_report(std::move(report))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("frmReportPreview"));
    updateTitle();
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    // Full-page mode puts the painter's origin at the paper's corner instead of the printable
    // area's; it is set before the preview first asks for pages.
    m_printer->setFullPage(true);
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("pvwReport"));
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paintRequested);
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &ReportPreview::updatePageLabel);

    auto* toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Builds one toolbar command: the object name is what action() looks up, and the work runs
    // guarded, so a throwing command ends in a message.
    auto add
        = [this, toolBar](const char* name, const QString& text, const QKeySequence& key, std::function<void()> work) {
              QAction* act = toolBar->addAction(text);
              act->setObjectName(QLatin1String(name));
              act->setShortcut(key);
              // With Ctrl+S as the key, the tip for "Сохранить" reads "Сохранить (Ctrl+S)"; a
              // command without a key shows its bare text.
              act->setToolTip(key.isEmpty() ? text : text + QStringLiteral(" (") + key.toString() + QLatin1Char(')'));
              connect(act, &QAction::triggered, this, [this, work = std::move(work)] { runGuarded(work); });
              return act;
          };
    add("pbZoomIn", QStringLiteral("Крупнее"), QKeySequence::ZoomIn, [this] { zoomIn(); });
    add("pbZoomOut", QStringLiteral("Мельче"), QKeySequence::ZoomOut, [this] { zoomOut(); });
    add("pbZoomWidth", QStringLiteral("По ширине"), QKeySequence(), [this] { fitWidth(); });
    add("pbZoomPage", QStringLiteral("Вся страница"), QKeySequence(), [this] { fitPage(); });
    toolBar->addSeparator();
    add("pbLoad", QStringLiteral("Загрузить"), QKeySequence::Open, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Загрузить шаблон отчета"), QString(),
            QStringLiteral("Шаблоны отчетов (*.frf);;Все файлы (*)"));
        if (!path.isEmpty())
            loadTemplate(path);
    });
    add("pbSave", QStringLiteral("Сохранить"), QKeySequence::Save, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчет"),
            defaultSavePath(), QStringLiteral("Документы PDF (*.pdf)"));
        // An empty path means the dialog was cancelled. "trip" is saved as "trip.pdf", while
        // "TRIP.PDF" keeps its name.
        if (!path.isEmpty())
            saveAsPdf(
                path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf"));
    });
    add("pbPrint", QStringLiteral("Печать"), QKeySequence::Print, [this] { printReport(); });
    add("pbFind", QStringLiteral("Найти"), QKeySequence::Find, [this] {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, QStringLiteral("Поиск"), QStringLiteral("Найти текст:"), QLineEdit::Normal, m_findText, &ok);
        if (ok && !text.isEmpty() && !find(text))
            QMessageBox::information(
                this, QStringLiteral("Поиск"), QStringLiteral("Текст \"%1\" не найден.").arg(text));
    });
    add("pbHelp", QStringLiteral("Справка"), QKeySequence::HelpContents, [this] { showHelp(); });
    add("pbExit", QStringLiteral("Закрыть"), QKeySequence(Qt::Key_Escape), [this] { reject(); });
    // The page counter stands under the pages, so that the toolbar keeps to the commands.
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("lblPage"));
    m_pageLabel->setContentsMargins(6, 2, 6, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_preview, 1);
    layout->addWidget(m_pageLabel);

    // The page counter follows the page scrolled to, not only the commands.
    if (auto* view = m_preview->findChild<QGraphicsView*>())
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReportPreview::updatePageLabel);

    // As wide as the toolbar needs, never larger than the screen's free area.
    const QRect screenArea = (parent ? parent->screen() : screen())->availableGeometry();
    const QSize wanted(std::max(820, toolBar->sizeHint().width()), 900);
    const QSize frame = frameSize() - size(); // the title bar and borders, once known
    // Before the window is shown its frame may measure 0, so at least 16 x 40 is set aside. A free
    // area of 1366 x 728 then allows 1350 x 688, and a wanted 820 x 900 becomes 820 x 688.
    resize(wanted.boundedTo(screenArea.size() - frame.expandedTo(QSize(16, 40))));
    m_preview->fitToWidth();
}

// Falls back to a bare file name when the system reports no documents folder.
QString ReportPreview::defaultSavePath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QStringLiteral("report.pdf") : QDir(documents).filePath(QStringLiteral("report.pdf"));
}

void ReportPreview::updateTitle()
{
    const QString title = m_report.reportTemplate().title;
    setWindowTitle(title.isEmpty() ? QStringLiteral("Предварительный просмотр")
                                   : QStringLiteral("Предварительный просмотр - ") + title);
}

// Defined here because the header only forward-declares QPrinter, and destroying the unique_ptr
// needs the complete type.
ReportPreview::~ReportPreview() = default;

// Searches the dialog's children at every depth, since the actions belong to the toolbar; an
// unknown name gives null.
QAction* ReportPreview::action(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

int ReportPreview::pageCount() const
{
    return m_preview->pageCount();
}

// m_shownPages is replaced only once print has returned, so a failed painting leaves the lines of
// the last successful one.
void ReportPreview::paintRequested(QPrinter* printer)
{
    runGuarded([this, printer] { m_shownPages = m_report.print(*printer, m_findText); });
}

// The call below must stay qualified with rulmo::, as the plain name would find this method and
// recurse.
void ReportPreview::runGuarded(const std::function<void()>& work)
{
    // An error of a preview command or of drawing the pages is shown here and leaves the
    // preview open; nothing unwinds through Qt.
    const rulmo::GuardOutcome outcome = rulmo::runGuarded(work);
    if (outcome.failed())
        QMessageBox::warning(this, QApplication::applicationName(), outcome.message);
}

QString ReportPreview::pageLabelText() const
{
    return m_pageLabel->text().trimmed();
}

void ReportPreview::updatePageLabel()
{
    m_pageLabel->setText(
        QStringLiteral("  Страница %1 из %2").arg(m_preview->currentPage()).arg(m_preview->pageCount()));
}

void ReportPreview::zoomIn()
{
    m_preview->zoomIn();
}

void ReportPreview::zoomOut()
{
    m_preview->zoomOut();
}

void ReportPreview::fitWidth()
{
    m_preview->fitToWidth();
}

void ReportPreview::fitPage()
{
    m_preview->fitInView();
}

// Loads and prepares in a separate engine that borrows only the value callback, so m_engine keeps
// its own template. Both steps that can throw on a bad file come before the first change to the
// dialog. The search text is cleared before the repaint, or the new report would be painted with
// the old search marked.
void ReportPreview::loadTemplate(const QString& path)
{
    ReportEngine other;
    other.onGetValue = m_engine.onGetValue;
    other.loadFromFile(path);
    m_report = other.prepareReport();
    m_findText.clear();
    updateTitle();
    m_preview->updatePreview();
    updatePageLabel();
}

void ReportPreview::saveAsPdf(const QString& path)
{
    m_report.exportPdf(path);
}

// Uses its own printer, so choices made in the dialog do not alter the one behind the preview. No
// search text is passed, which keeps the marks off the paper.
void ReportPreview::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать отчета"));
    if (dialog.exec() == QDialog::Accepted)
        m_report.print(printer);
}

// The text is remembered even when it is not found: the repaint then removes the marks of the
// previous search. Repeating the text in another letter case still counts as the same search.
bool ReportPreview::find(const QString& text)
{
    const bool again = text.compare(m_findText, Qt::CaseInsensitive) == 0;
    m_findText = text;
    const auto layout = m_report.layOut();
    const std::vector<int> pages = m_report.pagesContaining(*layout, text);
    if (pages.empty()) {
        m_preview->updatePreview();
        return false;
    }
    // Pages count from 1 in the preview; a repeated search goes on after the current page.
    const int current = m_preview->currentPage() - 1;
    // A new text starts at the first page holding it; a repeated one takes the next such page and
    // wraps to the first. With hits on pages 0 and 2, repeating from preview page 1 goes to page
    // 3, and repeating from there returns to page 1.
    int target = pages.front();
    if (again) {
        for (int page : pages) {
            if (page > current) {
                target = page;
                break;
            }
        }
    }
    // The repaint rebuilds the pages with the new marks, so the jump comes after it.
    m_preview->updatePreview();
    m_preview->setCurrentPage(target + 1);
    updatePageLabel();
    return true;
}

void ReportPreview::showHelp()
{
    QMessageBox::information(this, QStringLiteral("Справка"),
        QStringLiteral("Крупнее, Мельче, По ширине, Вся страница: масштаб просмотра.\n"
                       "Загрузить: показать отчет по другому шаблону (*.frf).\n"
                       "Сохранить: записать отчет в файл PDF.\n"
                       "Печать: напечатать отчет на выбранном принтере.\n"
                       "Найти: найти текст в отчете; повторный поиск ищет на следующих страницах.\n"
                       "Закрыть: закрыть окно просмотра."));
}

} // namespace reports
