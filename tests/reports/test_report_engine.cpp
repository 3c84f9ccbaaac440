// The printed report: template file, the four values the program gives, PDF output checked with
// pdftotext, and the preview window's commands.

#include "reports/report_actions.h"
#include "reports/report_engine.h"
#include "reports/report_preview.h"
#include "system/error.h"
#include "tests/support/test_files.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Follows the printed report from the template file to the finished page. An engine loads a
// template, asks onGetValue for the names it finds in square brackets, and prepares a report that
// can be exported, printed or shown in a preview. The tests check what is drawn in two ways: by
// the page lines that exporting and printing return, and by reading the PDF back as text. The last
// part drives the print button and the preview window, where a modal window has to be closed from
// a timer. The expected texts are Russian and partly depend on the locale.
const QString kShippedTemplate = QStringLiteral(RULMO_SOURCE_DIR "/assets/reports/main.frf");

// Makes text from a PDF comparable with the text put in: no-break spaces become blanks, and any
// run of white space, a wrapped line's break included, becomes one blank.
QString normalised(QString text)
{
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text.simplified();
}

QString pdfText(const QString& pdfPath)
{
    // Looked up first so that a machine without the tool gives a clear failure instead of an empty
    // text that fails somewhere later. ADD_FAILURE is used because FAIL returns without a value.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext (poppler-utils) is not installed";
        return {};
    }
    QProcess process;
    // The last argument sends the text to the standard output instead of a file beside the PDF.
    process.start(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

using testsupport::writeFile;

// Ready-made lines, as the engine takes the report text as it is and computes none of these
// figures. The job line is long, so it may wrap on the page, which is why the tests normalise
// before they search.
const QStringList kReportLines {
    QStringLiteral("Итого пробег (км): 15320, за период: 1320"),
    QStringLiteral("Первая покупка: 15.03.2005 (Масло моторное)"),
    QStringLiteral("Время владения: 3 г 1 м 2 д (1143 д)"),
    QStringLiteral("Итого затрат (руб): 123 456,50, за период: 4 500,00"),
    QStringLiteral("Итого затрат на бензин (руб): 98 000,00, за период: 3 200,00 (160,00 л.)"),
    QStringLiteral("Средний расход топлива на 100 км (л): 8,12, за период: 12,12"),
    QStringLiteral("Работа \"Замена масла\" была выполнена последний раз 01.02.2008 на пробеге 14900, остался пробег: "
                   "9580, осталось лет: 1"),
    QStringLiteral("Итого заправок: 120, в среднем объем (л): 40,00, в среднем сумма (руб): 816,67"),
    QStringLiteral("Заправок за период: 4, в среднем объем (л): 40,00, в среднем сумма (руб): 800,00"),
};

// The nine lines travel as one value with line breaks in it, since the template has a single name
// for the whole text.
reports::ReportHeaderValues sampleValues()
{
    return reports::ReportHeaderValues {
        QDate(2008, 3, 1), QDate(2008, 4, 17), QStringLiteral("Лада 2107"), kReportLines.join(QLatin1Char('\n'))};
}

TEST(RepMainGetValue, AnswersTheFourNamesExactly)
{
    // The default locale belongs to the whole process and stays set for the tests that run after
    // this one.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const reports::ReportHeaderValues values = sampleValues();
    struct Case
    {
        const char* name;
        QVariant expected;
    };
    // A mark put in before each call. A name the program does not know must leave the value alone,
    // so that the engine can treat it as unanswered; finding the mark again proves it was not
    // overwritten, not even with an empty text.
    const QVariant untouched(QStringLiteral("engine's own"));
    const Case cases[] = {
        {"DateBegin", QStringLiteral("01.03.2008")},
        {"DateEnd", QStringLiteral("17.04.2008")},
        {"Trans", QStringLiteral("Лада 2107")},
        {"lblRun", values.reportText},
        {"datebegin", untouched}, // letter case differs: no value from the program
        {"TRANS", untouched},
        {"LblRun", untouched},
        {"Page", untouched},
    };
    for (const Case& c : cases) {
        QVariant value = untouched;
        reports::repMainGetValue(values, QString::fromLatin1(c.name), value);
        EXPECT_EQ(value, c.expected) << c.name;
    }
}

// Tests that the four names are contained, not that they are the only ones, so the template may
// use further variables.
TEST(ReportTemplate, ShippedTemplateUsesTheFourValues)
{
    const reports::ReportTemplate reportTemplate = reports::ReportTemplate::load(kShippedTemplate);
    const QStringList names = reports::TemplateVariables(reportTemplate);
    for (const char* name : {"DateBegin", "DateEnd", "Trans", "lblRun"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    EXPECT_FALSE(reportTemplate.landscape);
}

TEST(ReportTemplate, MissingFileIsAFileError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reports/main.frf"));
    try {
        reports::ReportTemplate::load(path);
        // Reached when load() accepts the missing file, so silence counts as a failure.
        FAIL() << "no error";
    } catch (const rulmo::FileError& error) {
        EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
    }
}

TEST(ReportTemplate, DamagedFilesAreFileErrorsNamingTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.frf"));
    // Each content breaks one rule and keeps to the others: not JSON, a foreign format name,
    // another version, no item list, an unknown page size, an unknown item type, a text without
    // its size, and a width that is not a number.
    const QByteArray contents[] = {
        "not json at all",
        R"({"format": "something-else", "version": 1, "items": []})",
        R"({"format": "rulmo-report-template", "version": 2, "items": []})",
        R"({"format": "rulmo-report-template", "version": 1})",
        R"({"format": "rulmo-report-template", "version": 1, "page": {"size": "A3"}, "items": []})",
        R"({"format": "rulmo-report-template", "version": 1, "items": [{"type": "circle"}]})",
        R"({"format": "rulmo-report-template", "version": 1, "items": [{"type": "text", "x": 0, "y": 0}]})",
        R"({"format": "rulmo-report-template", "version": 1, "items": [{"type": "text", "width": "wide", "height": 5}]})",
    };
    for (const QByteArray& content : contents) {
        writeFile(path, content);
        try {
            reports::ReportTemplate::load(path);
            // Unlike FAIL, this does not leave the test, so the remaining contents are still
            // tried.
            ADD_FAILURE() << "accepted: " << content.toStdString();
        } catch (const rulmo::FileError& error) {
            EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
        }
    }
}

TEST(ReportEngine, AsksOnlyForTheTemplatesNamesAndLeavesOthersToTheEngine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.frf"));
    writeFile(path, R"({"format": "rulmo-report-template", "version": 1, "items": [
        {"type": "text", "x": 0, "y": 0, "width": 100, "height": 10, "text": "Без значений [Unknown] [trans]"}]})");
    reports::ReportEngine engine;
    engine.loadFromFile(path);
    QStringList asked;
    engine.onGetValue = [&asked](const QString& name, QVariant& value) {
        asked.append(name);
        reports::repMainGetValue(sampleValues(), name, value);
    };
    const reports::PreparedReport report = engine.prepareReport();
    // The names are asked for in the order of the text, and the program's other names are not
    // asked for at all. The lower-case trans reaches the handler as written and gets no answer
    // there.
    EXPECT_EQ(asked, (QStringList {QStringLiteral("Unknown"), QStringLiteral("trans")}));
    // Both names are unanswered and become empty. What remains is the blank before the first and
    // the blank between them, hence two at the end.
    EXPECT_EQ(report.itemText(report.reportTemplate().items.front()), QStringLiteral("Без значений  "));
}

// Replacement goes over the template's text once. A value that looks like a variable must come out
// as typed; otherwise a payment's name with brackets in it could change the report or pull in
// other values.
TEST(ReportEngine, ValuesAreNotSearchedForVariables)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.frf"));
    writeFile(path, R"({"format": "rulmo-report-template", "version": 1, "items": [
        {"type": "text", "x": 0, "y": 0, "width": 100, "height": 10, "text": "[lblRun]|[Trans]"}]})");
    reports::ReportEngine engine;
    engine.loadFromFile(path);
    engine.onGetValue = [](const QString& name, QVariant& value) {
        if (name == QLatin1String("lblRun"))
            value = QStringLiteral("[Trans] [PAGE#]");
        if (name == QLatin1String("Trans"))
            value = QStringLiteral("Газель");
    };
    const reports::PreparedReport report = engine.prepareReport();
    EXPECT_EQ(report.itemText(report.reportTemplate().items.front()), QStringLiteral("[Trans] [PAGE#]|Газель"));
}

// The new file has to be read completely before it takes the place of the old template, so that a
// failed load leaves an engine that can still print.
TEST(ReportEngine, FailedLoadKeepsTheTemplateLoadedBefore)
{
    reports::ReportEngine engine;
    engine.loadFromFile(kShippedTemplate);
    EXPECT_THROW(engine.loadFromFile(QStringLiteral("/nonexistent/main.frf")), rulmo::FileError);
    EXPECT_TRUE(engine.hasTemplate());
    EXPECT_EQ(engine.reportTemplate().path, kShippedTemplate);
}

TEST(PrintedReport, PdfHoldsPeriodVehicleAndEveryLine)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir dir;
    reports::ReportEngine engine;
    engine.loadFromFile(kShippedTemplate);
    const reports::ReportHeaderValues values = sampleValues();
    // The values are captured by reference and have to outlive the calls the engine makes while it
    // prepares the report.
    engine.onGetValue
        = [&values](const QString& name, QVariant& value) { reports::repMainGetValue(values, name, value); };
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    engine.prepareReport().exportPdf(pdf);

    const QString text = normalised(pdfText(pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("01.03.2008"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("17.04.2008")));
    EXPECT_TRUE(text.contains(QStringLiteral("Лада 2107")));
    for (const QString& line : kReportLines)
        EXPECT_TRUE(text.contains(normalised(line))) << line.toStdString() << "\n in: " << text.toStdString();
    // The sample text fits one page, so the counter also shows that no empty second page is added.
    EXPECT_TRUE(text.contains(QStringLiteral("Страница 1 из 1")));
}

// A hundred and fifty lines do not fit one page. Each of them has to turn up somewhere, so none
// may be lost where one page ends and the next begins.
TEST(PrintedReport, LongTextGoesOnToFurtherPages)
{
    QTemporaryDir dir;
    reports::ReportEngine engine;
    engine.loadFromFile(kShippedTemplate);
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines.append(QStringLiteral("Строка отчета номер %1").arg(i));
    engine.onGetValue = [&lines](const QString& name, QVariant& value) {
        reports::repMainGetValue(reports::ReportHeaderValues {QDate(2008, 1, 1), QDate(2008, 12, 31),
                                     QStringLiteral("Все"), lines.join(QLatin1Char('\n'))},
            name, value);
    };
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    const reports::PreparedReport report = engine.prepareReport();
    report.exportPdf(pdf);
    const QString text = normalised(pdfText(pdf));
    // The number must be followed by a blank or by the end of the text. Without that, the line
    // with number 1 would be found inside the lines with 10 or 100.
    for (const QString& line : lines)
        EXPECT_TRUE(text.contains(line + QLatin1Char(' ')) || text.endsWith(line)) << line.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Страница 2 из ")));
}

// A report of long lines full of amounts that must wrap, over more than one page.
reports::PreparedReport longReport(reports::ReportEngine& engine, QStringList& amounts)
{
    QStringList lines;
    for (int i = 1; i <= 70; ++i) {
        // Builds amounts that differ from line to line, so that each can be counted by itself. For
        // i = 1 the parts are 1, 100 + 7, 200 + 13 and 01, which gives "1 107 213,01"; for i = 70
        // they give "70 590 310,70".
        const QString amount = QStringLiteral("%1 %2 %3,%4")
                                   .arg(i)
                                   .arg(100 + i * 7 % 900, 3, 10, QLatin1Char('0'))
                                   .arg(200 + i * 13 % 800, 3, 10, QLatin1Char('0'))
                                   .arg(i % 100, 2, 10, QLatin1Char('0'));
        amounts.append(amount);
        // The second placeholder occurs twice and the third once, and both are filled with the
        // amount, so each amount stands three times in its line. The test that counts them relies
        // on that.
        lines.append(QStringLiteral("Итого затрат на бензин и прочее в месяце номер %1 (руб):   %2, за период: %2 "
                                    "(  %3 л.) и ещё немного слов")
                         .arg(i)
                         .arg(amount)
                         .arg(amount));
    }
    engine.loadFromFile(kShippedTemplate);
    // Captured by value because the engine belongs to the caller and keeps this handler after the
    // function has returned. A reference to the local list would be left dangling.
    engine.onGetValue = [lines](const QString& name, QVariant& value) {
        reports::repMainGetValue(reports::ReportHeaderValues {QDate(2008, 1, 1), QDate(2008, 12, 31),
                                     QStringLiteral("Все"), lines.join(QLatin1Char('\n'))},
            name, value);
    };
    return engine.prepareReport();
}

TEST(PrintedReport, PreviewPrinterAndPdfBreakAlikeAndFooterIsOnEveryPage)
{
    reports::ReportEngine engine;
    QStringList amounts;
    const reports::PreparedReport report = longReport(engine, amounts);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    // Exporting returns the lines of each page as they were drawn. This is the reference the other
    // two outputs are compared with.
    const std::vector<QStringList> pdfPages = report.exportPdf(pdf);
    ASSERT_GE(pdfPages.size(), 2u);

    // The same report on a printer of another resolution, and in the preview.
    QPrinter printer(QPrinter::ScreenResolution);
    // Sends the printer's output to a file, so the test needs no real printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printer.pdf")));
    // Comparing the nested lists compares line breaks and page breaks at once. Equal lists at two
    // resolutions mean that wrapping does not depend on the device.
    EXPECT_EQ(report.print(printer), pdfPages);
    reports::ReportPreview preview(engine, report);
    preview.show();
    // Lets the window handle its pending events before its pages are read.
    QApplication::processEvents();
    EXPECT_EQ(preview.shownPages(), pdfPages);
    EXPECT_EQ(preview.pageCount(), static_cast<int>(pdfPages.size()));

    // Long lines wrapped, and no amount split between two lines.
    int lineCount = 0;
    for (const QStringList& page : pdfPages)
        lineCount += static_cast<int>(page.size());
    // Counts drawn lines over all pages, footers included. Seventy source lines need more than two
    // drawn lines each on average to pass, or close to it, so most of the text must have wrapped.
    EXPECT_GT(lineCount, 70 * 2);
    for (const QString& amount : amounts) {
        // In the drawn lines an amount's blanks are no-break spaces, which is what keeps it
        // together when a line wraps. The search runs within single lines, so an amount split
        // between two would be missed and the count would fall below three.
        const QString whole = QString(amount).replace(QLatin1Char(' '), QChar(0x00A0));
        int found = 0;
        for (const QStringList& page : pdfPages)
            for (const QString& line : page)
                found += static_cast<int>(line.count(whole));
        EXPECT_EQ(found, 3) << amount.toStdString();
    }

    // The footer: its line of time and its page counter on page 2 too, in the file as drawn.
    const QString total = QString::number(pdfPages.size());
    // Pages are counted from 0 here and from 1 in the printed counter.
    for (std::size_t page = 0; page < pdfPages.size(); ++page) {
        const QStringList& lines = pdfPages[page];
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("rulmo, ")); }))
            << "page " << page + 1;
        EXPECT_TRUE(lines.contains(QStringLiteral("Страница %1 из %2").arg(page + 1).arg(total))) << "page " << page + 1;
    }
    // pdftotext ends a page with a form feed, so the split gives one piece per page and index 1 is
    // the second page.
    const QStringList pdfTextPages = pdfText(pdf).split(QChar(0x0C));
    ASSERT_GE(pdfTextPages.size(), 2);
    EXPECT_TRUE(pdfTextPages[1].contains(QStringLiteral("rulmo, "))) << pdfTextPages[1].toStdString();
}

TEST(ReportPreview, FindMovesThePageCounterAndLoadedTemplateGivesTheTitle)
{
    reports::ReportEngine engine;
    QStringList amounts;
    // The report is prepared before the preview is built, and by then the engine has its template
    // and handler too. The preview keeps working with that engine when another template is loaded
    // below.
    reports::ReportPreview preview(engine, longReport(engine, amounts));
    preview.show();
    QApplication::processEvents();
    ASSERT_GE(preview.pageCount(), 2);
    const QString total = QString::number(preview.pageCount());
    EXPECT_EQ(preview.pageLabelText(), QStringLiteral("Страница 1 из ") + total);
    // The last amount stands on the last page; its blanks may be typed as blanks.
    ASSERT_TRUE(preview.find(amounts.last()));
    // The widget counts pages from 1, so the last page has the same number as the page count.
    EXPECT_EQ(preview.previewWidget()->currentPage(), preview.pageCount());
    // The placeholder is used twice on purpose: on the last page both numbers are the total.
    EXPECT_EQ(preview.pageLabelText(), QStringLiteral("Страница %1 из %1").arg(total));

    QTemporaryDir dir;
    QFile shipped(kShippedTemplate);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray other = shipped.readAll();
    // Changes the title and nothing else. If the shipped template's title were worded differently,
    // nothing would be replaced and the title check below would fail.
    other.replace("\"title\": \"Сводный отчет\"", "\"title\": \"Отчет для гаража\"");
    const QString otherPath = dir.filePath(QStringLiteral("other.frf"));
    writeFile(otherPath, other);
    preview.loadTemplate(otherPath);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Предварительный просмотр - Отчет для гаража"));

    // Never larger than the screen's free area; the save dialog starts among the documents.
    const QRect area = preview.screen()->availableGeometry();
    EXPECT_LE(preview.frameGeometry().width(), area.width());
    EXPECT_LE(preview.frameGeometry().height(), area.height());
    const auto* toolBar = preview.findChild<QToolBar*>();
    ASSERT_NE(toolBar, nullptr);
    // On a narrow screen the limit to the free area comes first and the tool bar cannot be shown
    // in full, so its width is checked only where it fits with 40 to spare.
    if (toolBar->sizeHint().width() + 40 <= area.width()) {
        EXPECT_GE(preview.width(), toolBar->sizeHint().width()); // every command in sight
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(reports::ReportPreview::defaultSavePath(), QDir(documents).filePath(QStringLiteral("report.pdf")));
}

// The template loads and the report can be prepared; the error comes from writing alone, because
// the target folder does not exist.
TEST(PrintedReport, UnwritablePdfIsAFileError)
{
    reports::ReportEngine engine;
    engine.loadFromFile(kShippedTemplate);
    EXPECT_THROW(engine.prepareReport().exportPdf(QStringLiteral("/nonexistent/folder/report.pdf")), rulmo::FileError);
}

// Gives btnPrintClick a program folder of its own. It starts without a template, and a test that
// needs one installs it, so the missing file can be tested by doing nothing.
class BtnPrint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_programFolder = m_dir.path();
    }
    // Can be called again to replace the template, since mkpath also succeeds when the folder is
    // already there.
    void installTemplate(const QByteArray& content)
    {
        QDir().mkpath(m_programFolder + QStringLiteral("/reports"));
        writeFile(reports::MainTemplatePath(m_programFolder), content);
    }
    QTemporaryDir m_dir;
    QString m_programFolder;
};

TEST_F(BtnPrint, MissingTemplateIsAFileErrorAndNoPreviewOpens)
{
    reports::ReportEngine repMain;
    bool previewOpened = false;
    // Queued first because a modal preview would block the call below. If one opened, its event
    // loop would run this, note the fact and close the window, so the test fails instead of
    // hanging.
    QTimer::singleShot(0, [&previewOpened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            previewOpened = true;
            modal->close();
        }
    });
    EXPECT_THROW(reports::btnPrintClick(repMain, m_programFolder, nullptr), rulmo::FileError);
    // With no preview there was no event loop to run the timer. It has to fire here, before the
    // flag is read and while the local variable it refers to still exists.
    QApplication::processEvents();
    EXPECT_FALSE(previewOpened);
}

// One engine prints twice with the file changed in between. The second title can only come from
// the file, so a template kept from the first print would show up here.
TEST_F(BtnPrint, LoadsTheTemplateAfreshOnEveryPrint)
{
    QFile shipped(kShippedTemplate);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray content = shipped.readAll();
    reports::ReportEngine repMain;
    repMain.onGetValue
        = [](const QString& name, QVariant& value) { reports::repMainGetValue(sampleValues(), name, value); };

    QStringList titles;
    auto printOnce = [&] {
        // Runs inside the preview's own event loop, while btnPrintClick waits for the window to
        // close. Closing it at the end is what lets that call return. A failed ASSERT leaves this
        // lambda only, not the whole test.
        QTimer::singleShot(0, [&titles] {
            auto* preview = qobject_cast<reports::ReportPreview*>(QApplication::activeModalWidget());
            ASSERT_NE(preview, nullptr);
            titles.append(preview->report().reportTemplate().title);
            EXPECT_EQ(preview->report().valueOf(QStringLiteral("Trans")), QStringLiteral("Лада 2107"));
            EXPECT_GE(preview->pageCount(), 1);
            preview->close();
        });
        reports::btnPrintClick(repMain, m_programFolder, nullptr);
    };
    installTemplate(content);
    printOnce();
    QByteArray changed = content;
    changed.replace("\"title\": \"Сводный отчет\"", "\"title\": \"Другой заголовок\"");
    installTemplate(changed);
    printOnce();
    EXPECT_EQ(titles, (QStringList {QStringLiteral("Сводный отчет"), QStringLiteral("Другой заголовок")}));
}

TEST(ReportPreview, FindsTextAndSavesPdf)
{
    reports::ReportEngine engine;
    engine.loadFromFile(kShippedTemplate);
    engine.onGetValue
        = [](const QString& name, QVariant& value) { reports::repMainGetValue(sampleValues(), name, value); };
    reports::ReportPreview preview(engine, engine.prepareReport());
    preview.show();
    for (const char* name : {"pbZoomIn", "pbZoomOut", "pbLoad", "pbSave", "pbPrint", "pbFind", "pbHelp", "pbExit"})
        EXPECT_NE(preview.action(QLatin1String(name)), nullptr) << name;
    // Typed in lower case while the report has a capital letter, so the search must ignore case.
    EXPECT_TRUE(preview.find(QStringLiteral("лада")));
    EXPECT_TRUE(preview.find(QStringLiteral("Замена масла")));
    EXPECT_FALSE(preview.find(QStringLiteral("Такого текста нет")));

    const double zoom = preview.previewWidget()->zoomFactor();
    preview.zoomIn();
    EXPECT_GT(preview.previewWidget()->zoomFactor(), zoom);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("saved.pdf"));
    // Saves the report being shown, without preparing it again.
    preview.saveAsPdf(pdf);
    EXPECT_TRUE(normalised(pdfText(pdf)).contains(QStringLiteral("Лада 2107")));

    EXPECT_THROW(preview.loadTemplate(dir.filePath(QStringLiteral("missing.frf"))), rulmo::FileError);
    // A failed load from the window leaves the report it shows in place, values included.
    EXPECT_EQ(preview.report().valueOf(QStringLiteral("Trans")), QStringLiteral("Лада 2107"));

    // Triggers the action itself, so its connection to closing the window is tested as well.
    preview.action(QStringLiteral("pbExit"))->trigger();
    EXPECT_FALSE(preview.isVisible());
}

} // namespace

// The Russian locale is set for the whole run. QApplication is needed because the preview and its
// print widgets cannot exist without one.
int main(int argc, char** argv)
{
    return testsupport::runTests<QApplication>(argc, argv, testsupport::Locale::Russian);
}
