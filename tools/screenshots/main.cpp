// screenshots PROGRAM_FOLDER OUTPUT_FOLDER [--insights]
// Starts the main window on the program folder (pictures, help, rulmo.dsn and base, as the
// build stages them) without a display, and saves a PNG of the splash, of each notebook page, of
// the about box, of the header's period field while it is edited and of the printed report's
// preview into OUTPUT_FOLDER, and the window at 1366x768 on each insight page over the year up to
// the period end ("insight-economy.png"), its navigation panel and the printed maintenance page.
// Then it makes ten years of the demonstration database in a copy of the program folder and saves
// each chart over 1, 36 and 120 months ("chart-fuel-36.png"). With --insights it saves only the
// insight pictures: run so with QT_SCALE_FACTOR=2 for the "-2x" ones. The registry and the data
// source folder it uses are those
// of a temporary home, so nothing of the user's is touched; the settings file is not written.
// Like the program, it follows the regional settings of the environment: run it with
// LANG=ru_RU.UTF-8 for the Russian number and date forms.

#include "app/about_form.h"
#include "app/main_window.h"
#include "db/connection/connection.h"
#include "insights/insight_pages.h"
#include "screens/insight_page.h"
#include "app/program.h"
#include "app/splash_form.h"
#include "reports/report_actions.h"
#include "reports/report_engine.h"
#include "reports/report_preview.h"
#include "store/program_state.h"
#include "tools/mkdemo/demo_base.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool save(QWidget* widget, const QString& path)
{
    QCoreApplication::processEvents();
    const bool saved = widget->grab().save(path);
    std::printf(
        "%s %s\n", saved ? "wrote" : "could not write", QDir::toNativeSeparators(path).toLocal8Bit().constData());
    return saved;
}

// A widget or action of the main window by its object name; a window without it is a fault of
// this tool, not of the data it shows.
template <class T> T* part(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QLatin1String(name));
    if (found == nullptr) {
        qFatal("screenshots: no %s named %s in the main window", T::staticMetaObject.className(), name);
    }
    return found;
}

// A page through its action when its handler is connected, else by the page switch alone.
void openPage(app::MainWindow& window, const char* action, const char* group, const char* page, const QString& title)
{
    if (auto* trigger = part<QAction>(window, action); trigger->isEnabled()) {
        trigger->trigger();
    } else {
        window.showPage(part<QWidget>(window, group), part<QWidget>(window, page), title);
    }
}

// The pictures, help, report template and data source file of a program folder, without its base.
bool copyProgramFiles(const QString& from, const QString& to)
{
    bool ok = QDir().mkpath(to);
    for (const char* folder : {"images", "help", "reports"}) {
        const QDir source(QDir(from).filePath(QLatin1String(folder)));
        QDir().mkpath(QDir(to).filePath(QLatin1String(folder)));
        for (const QString& name : source.entryList(QDir::Files))
            ok = QFile::copy(source.filePath(name), QDir(to).filePath(QLatin1String(folder) + QLatin1Char('/') + name))
                && ok;
    }
    return QFile::copy(QDir(from).filePath(QStringLiteral("rulmo.dsn")), QDir(to).filePath(QStringLiteral("rulmo.dsn")))
        && ok;
}

// The first page of an insight page's printout, as pdftoppm (poppler-utils) renders the PDF.
bool savePrintedPage(const reports::InsightPage& page, const QString& output)
{
    const QString pdf = output + QStringLiteral("/insight-print-maintenance.pdf");
    page.exportPdf(pdf);
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
        std::fprintf(stderr, "pdftoppm (poppler-utils) is not installed: no picture of the printout\n");
        return false;
    }
    QProcess render;
    render.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"), QStringLiteral("-f"),
                               QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                               pdf, output + QStringLiteral("/insight-print-maintenance")});
    const bool rendered = render.waitForFinished(60000) && render.exitStatus() == QProcess::NormalExit && render.exitCode() == 0;
    QFile::remove(pdf);
    std::printf("%s %s\n", rendered ? "wrote" : "could not write",
        QDir::toNativeSeparators(output + QStringLiteral("/insight-print-maintenance.png")).toLocal8Bit().constData());
    return rendered;
}

// The window at 1366x768, a common laptop screen, on each insight page over the year up to the
// period end ("insight-maintenance.png", ...), and its navigation panel with the pages' buttons
// ("insight-buttons.png"); at a device pixel ratio of 2 (QT_SCALE_FACTOR=2) the same with "-2x".
// At ratio 1 also the first page of the printed maintenance page, as PDF and as PNG through
// pdftoppm ("insight-print-maintenance.png"), to show that nothing runs off the paper.
bool saveInsightPages(app::MainWindow& window, const QString& output)
{
    const QSize before = window.size();
    window.resize(1366, 768);
    auto* dateBegin = part<QDateEdit>(window, "edtDateBegin");
    const QDate periodStart = dateBegin->date();
    const QDate end = part<QDateEdit>(window, "edtDateEnd")->date();
    dateBegin->setDate(end.addYears(-1).addDays(1));
    part<QAction>(window, "actRefresh")->trigger();
    const bool doubled = window.devicePixelRatio() > 1.5;
    const QString suffix = doubled ? QStringLiteral("-2x.png") : QStringLiteral(".png");
    bool ok = true;
    for (const insights::InsightKind kind : insights::kInsightKinds) {
        const QString name = reports::InsightPage::pageObjectName(kind).mid(2);
        part<QAction>(window, ("actInsight" + name.toLatin1()).constData())->trigger();
        ok = save(&window, output + QStringLiteral("/insight-") + insights::InsightCommandName(kind) + suffix) && ok;
    }
    ok = save(part<QFrame>(window, "pnlButtonMenu"), output + QStringLiteral("/insight-buttons") + suffix) && ok;
    if (!doubled) {
        ok = savePrintedPage(*part<reports::InsightPage>(window, "pgMaintenance"), output) && ok;
    }
    dateBegin->setDate(periodStart);
    window.resize(before);
    return ok;
}

// Each chart over the last 1, 36 and 120 months of a ten-year base ending today.
bool saveCharts(const QString& programFolder, const QString& output, const app::MainWindowOptions& baseOptions)
{
    QTemporaryDir copy;
    const QString folder = copy.filePath(QStringLiteral("rulmo"));
    const QDate end = QDate::currentDate();
    if (!copyProgramFiles(programFolder, folder))
        std::fprintf(stderr, "could not copy the program folder %s\n", programFolder.toLocal8Bit().constData());
    rulmo::demo::makeDemoBase(QDir(folder).filePath(QStringLiteral("base")), end, 10);

    app::MainWindowOptions options = baseOptions;
    options.programFolder = folder;
    store::ProgramState state;
    const std::unique_ptr<app::MainWindow> window = app::startMainWindow(state, options);
    if (!window)
        return false;
    window->show();
    bool ok = true;
    const struct
    {
        QAction* action;
        const char* name;
    } charts[] = {{part<QAction>(*window, "actDiagramMain"), "expense"},
        {part<QAction>(*window, "actDiagramFuel"), "fuel"}, {part<QAction>(*window, "actDiagramRun"), "mileage"}};
    for (int months : {1, 36, 120}) {
        const QDate start = QDate(end.year(), end.month(), 1).addMonths(1 - months);
        part<QDateEdit>(*window, "edtDateBegin")->setDate(start);
        part<QDateEdit>(*window, "edtDateEnd")->setDate(end);
        for (const auto& chart : charts) {
            chart.action->trigger();
            ok = save(window.get(), QStringLiteral("%1/chart-%2-%3.png").arg(output, QLatin1String(chart.name)).arg(months))
                && ok;
        }
    }
    state.askBeforeExit = false;
    window->hide();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    QApplication application(argc, argv);
    const bool insightsOnly = argc == 4 && qstrcmp(argv[3], "--insights") == 0;
    if (argc != 3 && !insightsOnly) {
        std::fprintf(stderr, "usage: screenshots PROGRAM_FOLDER OUTPUT_FOLDER [--insights]\n");
        return 2;
    }
    app::installTranslations(application);
    const QString programFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString output = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QDir().mkpath(output);

    app::MainWindowOptions options;
    options.programFolder = programFolder;
    options.messageBox = [](QWidget*, const app::MessageRequest& request) {
        std::fprintf(
            stderr, "%s: %s\n", request.caption.toLocal8Bit().constData(), request.text.toLocal8Bit().constData());
        return request.kind == app::MessageRequest::Kind::Question ? QMessageBox::No : QMessageBox::Ok;
    };
    options.openUrl = [](const QUrl&) { return true; };

    if (insightsOnly) {
        store::ProgramState state;
        const std::unique_ptr<app::MainWindow> window = app::startMainWindow(state, options);
        if (!window)
            return 1;
        window->show();
        const bool saved = saveInsightPages(*window, output);
        state.askBeforeExit = false;
        window->hide();
        return saved ? 0 : 1;
    }

    app::SplashForm splash(programFolder);
    splash.show();
    bool ok = save(&splash, output + QStringLiteral("/splash.png"));
    splash.hide();

    store::ProgramState state;
    const std::unique_ptr<app::MainWindow> window = app::startMainWindow(state, options);
    if (!window) {
        return 1;
    }
    window->show();
    ok = save(window.get(), output + QStringLiteral("/report.png")) && ok;
    openPage(*window, "actFuel", "scrData", "pgDataFuel", QStringLiteral("Данные - Топливо"));
    ok = save(window.get(), output + QStringLiteral("/data.png")) && ok;
    openPage(*window, "actDiagramMain", "scrDiagram", "pgDiagramMain", QStringLiteral("Графики - Расходы"));
    ok = save(window.get(), output + QStringLiteral("/charts.png")) && ok;

    app::AboutForm about(window->applicationTitle(), state.baseFolder, window.get());
    about.show();
    ok = save(&about, output + QStringLiteral("/about.png")) && ok;
    about.hide();

    // The period start while it is edited: the caret in the year.
    auto* dateBegin = part<QDateEdit>(*window, "edtDateBegin");
    dateBegin->setFocus();
    if (auto* edit = dateBegin->findChild<QLineEdit*>())
        edit->setCursorPosition(8);
    ok = save(part<QFrame>(*window, "Panel2"), output + QStringLiteral("/header-editing.png")) && ok;

    // The printed report's preview, as "Печать" opens it.
    openPage(*window, "actReportMain", "scrReport", "pgReportMain", QStringLiteral("Отчеты - Основной"));
    reports::ReportEngine engine;
    engine.loadFromFile(reports::MainTemplatePath(programFolder));
    const reports::ReportHeaderValues values {dateBegin->date(), part<QDateEdit>(*window, "edtDateEnd")->date(),
        part<QLineEdit>(*window, "edtTrans")->text(), part<QPlainTextEdit>(*window, "memReport")->toPlainText()};
    engine.onGetValue = [&values](const QString& name, QVariant& value) { reports::repMainGetValue(values, name, value); };
    {
        reports::ReportPreview preview(engine, engine.prepareReport(), window.get());
        preview.show();
        ok = save(&preview, output + QStringLiteral("/preview.png")) && ok;
    }

    ok = saveInsightPages(*window, output) && ok;

    // Leave without the exit question and without writing the settings.
    state.askBeforeExit = false;
    window->hide();
    ok = saveCharts(programFolder, output, options) && ok;
    return ok ? 0 : 1;
}
