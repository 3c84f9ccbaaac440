#include "report_cli.h"

#include "app/file_dsn.h"
#include "app/settings.h"
#include "reports/charts.h"
#include "reports/report_actions.h"
#include "reports/report_engine.h"
#include "reports/report_inputs.h"
#include "reports/summary_report.h"
#include "screens/record_filters.h"
#include "store/data_module.h"
#include "store/dataset_helpers.h"
#include "store/program_state.h"
#include "system/error.h"
#include "system/program_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <optional>

namespace reports_cli {

namespace {

struct Options
{
    QString programFolder;
    std::optional<QDate> from;
    std::optional<QDate> to;
    std::optional<int> vehicle;
    std::optional<int> job;
    std::optional<reports::ChartKind> chart;
    QString pdf;
};

struct UsageError
{
    QString message;
};

QDate parseDate(const QString& option, const QString& text)
{
    QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw UsageError {QStringLiteral("%1: \"%2\" is not a date (dd.mm.yyyy or yyyy-mm-dd)").arg(option, text)};
    return date;
}

int parseId(const QString& option, const QString& text)
{
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok || id < 0)
        throw UsageError {QStringLiteral("%1: \"%2\" is not a record id").arg(option, text)};
    return id;
}

Options parse(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw UsageError {QStringLiteral("%1 needs a value").arg(argument)};
            return arguments[++i];
        };
        if (argument == QLatin1String("--from")) {
            options.from = parseDate(argument, value());
        } else if (argument == QLatin1String("--to")) {
            options.to = parseDate(argument, value());
        } else if (argument == QLatin1String("--vehicle")) {
            options.vehicle = parseId(argument, value());
        } else if (argument == QLatin1String("--job")) {
            options.job = parseId(argument, value());
        } else if (argument == QLatin1String("--chart")) {
            const QString kind = value();
            if (kind == QLatin1String("expense"))
                options.chart = reports::ChartKind::Expense;
            else if (kind == QLatin1String("fuel"))
                options.chart = reports::ChartKind::Fuel;
            else if (kind == QLatin1String("mileage"))
                options.chart = reports::ChartKind::Mileage;
            else
                throw UsageError {QStringLiteral("--chart: \"%1\" is not expense, fuel or mileage").arg(kind)};
        } else if (argument == QLatin1String("--pdf")) {
            options.pdf = value();
            if (options.pdf.isEmpty())
                throw UsageError {QStringLiteral("--pdf needs a file name")};
        } else if (argument.startsWith(QLatin1String("--"))) {
            throw UsageError {QStringLiteral("unknown option %1").arg(argument)};
        } else if (options.programFolder.isEmpty()) {
            options.programFolder = argument;
        } else {
            throw UsageError {QStringLiteral("more than one program folder: %1").arg(argument)};
        }
    }
    if (options.programFolder.isEmpty())
        throw UsageError {QStringLiteral("no program folder given")};
    return options;
}

// The name of the row with `id` of a list, as the header shows it: the first row's when no
// row has the id, empty when the list is empty.
QString nameOf(db::Query& list, int id)
{
    list.open();
    store::LocateByValue(list, QStringLiteral("id"), id);
    return list.isEmpty() ? QString() : list.value(u"name").toString();
}

// An id given on the command line must name a row of its list (0, every vehicle or no job, always
// does): a report for a row that is not there would quietly speak of another one.
void requireRow(db::Query& list, std::optional<int> id, const QString& what)
{
    if (!id || *id == 0)
        return;
    list.open();
    if (!store::LocateByValue(list, QStringLiteral("id"), *id))
        throw rulmo::Error(QStringLiteral("%1 с кодом %2 нет в базе").arg(what).arg(*id));
}

} // namespace

QString UsageText()
{
    return QStringLiteral(
        "usage: rulmo-report PROGRAM_FOLDER [--from DATE] [--to DATE] [--vehicle ID] [--job ID]\n"
        "                    [--chart expense|fuel|mileage] [--pdf FILE]\n"
        "\n"
        "Reads rulmo.ini in PROGRAM_FOLDER and opens its data source as the program does at start-up\n"
        "(rulmo.dsn beside it is rewritten and copied as at every start), then prints the summary\n"
        "report's lines, a line \"--- log\" and the log's warning when there is one.\n"
        "  --from, --to   the period, dd.mm.yyyy or yyyy-mm-dd (default: as rulmo.ini holds it)\n"
        "  --vehicle      the vehicle id, 0 for every vehicle (default: as rulmo.ini holds it)\n"
        "  --job          the job id of the job line (default: as rulmo.ini holds it)\n"
        "  --chart        print the chart's bars instead, one \"label<TAB>value\" a line, in order\n"
        "  --pdf          also write the printed report (reports/main.frf) to FILE\n");
}

int RunReportCli(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    Options options;
    try {
        options = parse(arguments);
    } catch (const UsageError& error) {
        err << "rulmo-report: " << error.message << "\n" << UsageText();
        err.flush();
        return 2;
    }

    try {
        const QFileInfo folderInfo(options.programFolder);
        if (!folderInfo.isDir())
            throw rulmo::FileError(QStringLiteral("Папка программы \"%1\" не найдена")
                                       .arg(QDir::toNativeSeparators(options.programFolder)));

        store::ProgramState state;
        state.programFolder = QDir::toNativeSeparators(QDir::cleanPath(folderInfo.absoluteFilePath()));
        state.baseFolder = rulmo::sys::joinPath(state.programFolder, QStringLiteral("base"));
        app::LoadSettings(state, state.programFolder, QString::fromLatin1(app::kSettingsFileName));
        if (options.vehicle)
            state.selectedVehicle = *options.vehicle;
        if (options.job)
            state.selectedJob = *options.job;
        const QDate dateBegin = options.from.value_or(state.periodStart.date());
        const QDate dateEnd = options.to.value_or(state.periodEnd.date());

        app::PrepareFileDSN(
            state.programFolder, state.baseFolder, QString::fromLatin1(app::kDsnFileName), state.copyDsnAtStart);
        store::DataModule data;
        data.connect(QString::fromLatin1(app::kDsnFileName));

        requireRow(data.qryTrans, options.vehicle, QStringLiteral("Транспортного средства"));
        requireRow(data.qryWork, options.job, QStringLiteral("Работы"));
        // As at start-up: the job list stands on the selected job, the vehicle's name is looked up.
        nameOf(data.qryWork, state.selectedJob);
        const QString vehicleName = nameOf(data.qryTrans, state.selectedVehicle);
        screens::SetDateFilter(data, state, dateBegin, dateEnd);

        QStringList reportLines;
        QStringList logLines;
        const bool printReport = !options.chart.has_value();
        reports::ComputeSummaryReport(data.qryTemp, data.qryWork, reports::ReportInputFromState(state),
            reports::ReportSink {[&](const QString& line) {
                                     reportLines.append(line);
                                     if (printReport)
                                         out << line << "\n";
                                 },
                [&](const QString& line) { logLines.append(line); }});
        if (printReport) {
            out << "--- log\n";
            for (const QString& line : logLines)
                out << line << "\n";
        } else {
            for (const reports::ChartBar& bar :
                reports::ComputeChartBars(*options.chart, data.qryTemp, reports::ChartInputFromState(state)))
                out << bar.label << '\t' << bar.value << "\n";
        }
        out.flush();

        if (!options.pdf.isEmpty()) {
            reports::ReportEngine repMain;
            repMain.loadFromFile(reports::MainTemplatePath(state.programFolder));
            const reports::ReportHeaderValues values {
                dateBegin, dateEnd, vehicleName, reportLines.join(QLatin1Char('\n'))};
            repMain.onGetValue
                = [&values](const QString& name, QVariant& value) { reports::repMainGetValue(values, name, value); };
            repMain.prepareReport().exportPdf(options.pdf);
        }
        return 0;
    } catch (const rulmo::Error& error) {
        out.flush();
        err << "rulmo-report: " << error.message() << "\n";
        err.flush();
        return 1;
    }
}

} // namespace reports_cli
