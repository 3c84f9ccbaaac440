#include "reports/report_preview.h"

#include "system/error.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace reports {

ReportPreview::ReportPreview(const ReportEngine& engine, PreparedReport report, QWidget* parent)
    : QDialog(parent)
    , m_engine(engine)
    , m_report(std::move(report))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("frmReportPreview"));
    setWindowTitle(m_report.reportTemplate().title.isEmpty()
            ? QStringLiteral("Предварительный просмотр")
            : QStringLiteral("Предварительный просмотр - ") + m_report.reportTemplate().title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(820, 900);

    m_printer->setFullPage(true);
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("pvwReport"));
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paintRequested);
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &ReportPreview::updatePageLabel);

    auto* toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto add
        = [this, toolBar](const char* name, const QString& text, const QKeySequence& key, std::function<void()> work) {
              QAction* act = toolBar->addAction(text);
              act->setObjectName(QLatin1String(name));
              act->setShortcut(key);
              act->setToolTip(key.isEmpty() ? text : text + QStringLiteral(" (") + key.toString() + QLatin1Char(')'));
              connect(act, &QAction::triggered, this, [this, work = std::move(work)] { runGuarded(work); });
              return act;
          };
    add("pbZoomIn", QStringLiteral("Увеличить"), QKeySequence::ZoomIn, [this] { zoomIn(); });
    add("pbZoomOut", QStringLiteral("Уменьшить"), QKeySequence::ZoomOut, [this] { zoomOut(); });
    add("pbZoomWidth", QStringLiteral("По ширине"), QKeySequence(), [this] { fitWidth(); });
    add("pbZoomPage", QStringLiteral("Страница целиком"), QKeySequence(), [this] { fitPage(); });
    toolBar->addSeparator();
    add("pbLoad", QStringLiteral("Загрузить"), QKeySequence::Open, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Загрузить шаблон отчета"), QString(),
            QStringLiteral("Шаблоны отчетов (*.frf);;Все файлы (*)"));
        if (!path.isEmpty())
            loadTemplate(path);
    });
    add("pbSave", QStringLiteral("Сохранить"), QKeySequence::Save, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчет"),
            QStringLiteral("report.pdf"), QStringLiteral("Документы PDF (*.pdf)"));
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
    toolBar->addSeparator();
    m_pageLabel = new QLabel(toolBar);
    toolBar->addWidget(m_pageLabel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_preview, 1);
    m_preview->fitToWidth();
}

ReportPreview::~ReportPreview() = default;

QAction* ReportPreview::action(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

int ReportPreview::pageCount() const
{
    return m_preview->pageCount();
}

void ReportPreview::paintRequested(QPrinter* printer)
{
    runGuarded([this, printer] { m_report.print(*printer, m_findText); });
}

void ReportPreview::runGuarded(const std::function<void()>& work)
{
    // An error of a preview command or of drawing the pages is shown here and leaves the
    // preview open; nothing unwinds through Qt.
    QString message;
    try {
        work();
        return;
    } catch (const rulmo::Error& error) {
        message = error.message();
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Неизвестная ошибка");
    }
    QMessageBox::warning(this, QApplication::applicationName(), message);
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

void ReportPreview::loadTemplate(const QString& path)
{
    ReportEngine other;
    other.onGetValue = m_engine.onGetValue;
    other.loadFromFile(path);
    m_report = other.prepareReport();
    m_findText.clear();
    m_preview->updatePreview();
}

void ReportPreview::saveAsPdf(const QString& path)
{
    m_report.exportPdf(path);
}

void ReportPreview::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать отчета"));
    if (dialog.exec() == QDialog::Accepted)
        m_report.print(printer);
}

bool ReportPreview::find(const QString& text)
{
    const bool again = text.compare(m_findText, Qt::CaseInsensitive) == 0;
    m_findText = text;
    const auto layout = m_report.layOut(*m_printer);
    const std::vector<int> pages = m_report.pagesContaining(*layout, text);
    if (pages.empty()) {
        m_preview->updatePreview();
        return false;
    }
    // Pages count from 1 in the preview; a repeated search goes on after the current page.
    const int current = m_preview->currentPage() - 1;
    int target = pages.front();
    if (again) {
        for (int page : pages) {
            if (page > current) {
                target = page;
                break;
            }
        }
    }
    m_preview->updatePreview();
    m_preview->setCurrentPage(target + 1);
    return true;
}

void ReportPreview::showHelp()
{
    QMessageBox::information(this, QStringLiteral("Справка"),
        QStringLiteral("Увеличить, Уменьшить, По ширине, Страница целиком: масштаб просмотра.\n"
                       "Загрузить: показать отчет по другому шаблону (*.frf).\n"
                       "Сохранить: записать отчет в файл PDF.\n"
                       "Печать: напечатать отчет на выбранном принтере.\n"
                       "Найти: найти текст в отчете; повторный поиск ищет на следующих страницах.\n"
                       "Закрыть: закрыть окно просмотра."));
}

} // namespace reports
