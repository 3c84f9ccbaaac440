/*
 * Parses the command line, opens a program folder's data much as the program does at start and
 * produces one kind of output: the calendar, the reminder, an analysis page, or the summary report
 * or chart with an optional PDF. The command line is laid over the loaded settings, then the
 * connection is made and the date filter set, and the output branches work from that shared state.
 * Parsing has its own try block and exit code 2; errors of the data or files leave through the
 * second one with 1.
 */
#include "report_cli.h"

#include "due_commands.h"

#include "app/file_dsn.h"
#include "app/settings.h"
#include "app/user_data.h"
#include "insights/insight_pages.h"
#include "reports/charts.h"
#include "reports/printed_report.h"
#include "reports/report_inputs.h"
#include "reports/summary_report.h"
#include "store/record_filters.h"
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

// An empty optional means the option was not given, and RunReportCli then falls back on the
// settings or a default. For the file names an empty string has that meaning.
struct Options
{
    QString programFolder;
    std::optional<QDate> from;
    std::optional<QDate> to;
    std::optional<int> vehicle;
    std::optional<int> job;
    std::optional<reports::ChartKind> chart;
    std::optional<insights::InsightKind> page;
    QString pdf;
    std::optional<QDate> today;
    QString ics;
    bool remind = false;
    // Kept optional, without its default of 14, so that parse can tell when --days was given
    // without --remind.
    std::optional<int> days;
};

// Not a rulmo::Error, so only the try block around parse catches it. Code that runs after parsing
// must throw rulmo::Error instead.
struct UsageError
{
    QString message;
};

// The dotted form is tried first, then the ISO one: 05.03.2024 and 2024-03-05 are the same day. A
// date missing from the calendar, such as 31.02.2024, fits neither and is refused.
QDate parseDate(const QString& option, const QString& text)
{
    QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw UsageError {QStringLiteral("%1: \"%2\" - не дата (дд.мм.гггг или гггг-мм-дд)").arg(option, text)};
    return date;
}

// Zero is let through because it stands for every vehicle or no job. --days is read here as well,
// so it may be 0 but not negative. A number too large for int, such as 3000000000, fails the
// conversion and is refused.
int parseId(const QString& option, const QString& text)
{
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok || id < 0)
        throw UsageError {QStringLiteral("%1: \"%2\" - не номер записи").arg(option, text)};
    return id;
}

Options parse(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Moves the loop's own index on to the value, so the next round starts after it.
        // `argument` still refers to the option, which is why the messages can name it. The value
        // is taken as it stands, even when it begins with "--".
        auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw UsageError {QStringLiteral("у %1 нет значения").arg(argument)};
            return arguments[++i];
        };
        // An option given twice keeps its last value, as each branch simply assigns.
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
                throw UsageError {QStringLiteral("--chart: \"%1\" - не expense, fuel или mileage").arg(kind)};
        } else if (argument == QLatin1String("--page")) {
            const QString name = value();
            options.page = insights::InsightKindByCommandName(name);
            if (!options.page)
                throw UsageError {
                    QStringLiteral("--page: \"%1\" - не maintenance, economy, places или ownership").arg(name)};
        } else if (argument == QLatin1String("--pdf")) {
            options.pdf = value();
            // An empty name would look the same as no --pdf at all and the request would be
            // dropped without a word, so it is refused here. The same holds for --ics.
            if (options.pdf.isEmpty())
                throw UsageError {QStringLiteral("у --pdf нет имени файла")};
        } else if (argument == QLatin1String("--today")) {
            options.today = parseDate(argument, value());
        } else if (argument == QLatin1String("--ics")) {
            options.ics = value();
            if (options.ics.isEmpty())
                throw UsageError {QStringLiteral("у --ics нет имени файла")};
        } else if (argument == QLatin1String("--remind")) {
            options.remind = true;
        } else if (argument == QLatin1String("--days")) {
            options.days = parseId(argument, value());
        } else if (argument.startsWith(QLatin1String("--"))) {
            throw UsageError {QStringLiteral("неизвестный параметр %1").arg(argument)};
        } else if (options.programFolder.isEmpty()) {
            // The first argument that is not an option or its value is the folder, wherever it
            // stands; a second one is an error.
            options.programFolder = argument;
        } else {
            throw UsageError {QStringLiteral("лишняя папка программы: %1").arg(argument)};
        }
    }
    if (options.programFolder.isEmpty())
        throw UsageError {QStringLiteral("не указана папка программы")};
    // The checks on combinations wait until everything is parsed, so the order of the options does
    // not matter. --chart with --pdf is allowed: the bars are printed and the full report goes to
    // the file.
    if (options.page && (options.chart || !options.pdf.isEmpty()))
        throw UsageError {QStringLiteral("--page не сочетается с --chart и --pdf")};
    if ((!options.ics.isEmpty() || options.remind) && (options.page || options.chart || !options.pdf.isEmpty()))
        throw UsageError {QStringLiteral("--ics и --remind не сочетаются с --page, --chart и --pdf")};
    if (!options.ics.isEmpty() && options.remind)
        throw UsageError {QStringLiteral("--ics не сочетается с --remind")};
    if (options.days && !options.remind)
        throw UsageError {QStringLiteral("--days - только вместе с --remind")};
    return options;
}

// The name of the row with `id` of a list, as the header shows it: the first row's when no
// row has the id, empty when the list is empty.
QString nameOf(db::Query& list, int id)
{
    // Besides returning the name, this leaves the list open and standing on the row found, and
    // RunReportCli calls it for the job list for that effect alone. The result of the search is
    // ignored, so an unknown id raises no error.
    list.open();
    store::LocateByValue(list, QStringLiteral("id"), id);
    return list.isEmpty() ? QString() : list.value(u"name").toString();
}

// An id given on the command line must name a row of its list (0, every vehicle or no job, always
// does): a report for a row that is not there would quietly speak of another one.
void requireRow(db::Query& list, std::optional<int> id, const QString& what)
{
    // Checks only ids from the command line; a remembered id from the settings does not come
    // through here.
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
        "Использование: rulmo-report ПАПКА_ПРОГРАММЫ [--from ДАТА] [--to ДАТА] [--vehicle N] [--job N]\n"
        "                            [--chart expense|fuel|mileage | --page maintenance|economy|places|ownership]\n"
        "                            [--pdf ФАЙЛ] [--today ДАТА]\n"
        "       rulmo-report ПАПКА_ПРОГРАММЫ [--vehicle N] [--today ДАТА] --ics ФАЙЛ\n"
        "       rulmo-report ПАПКА_ПРОГРАММЫ --remind [--days N] [--vehicle N] [--today ДАТА]\n"
        "       rulmo-report --help | --version\n"
        "\n"
        "Открывает данные программы из ПАПКИ_ПРОГРАММЫ так же, как программа при запуске (rulmo.ini\n"
        "читается, rulmo.dsn переписывается и копируется; у установленной программы данные лежат в\n"
        "папках пользователя, а папка программы - /usr/bin), и печатает строки сводного отчёта,\n"
        "строку \"--- log\" и предупреждение журнала, если оно есть.\n"
        "  --from, --to   период, дд.мм.гггг или гггг-мм-дд (по умолчанию - как в rulmo.ini)\n"
        "  --vehicle      номер автомобиля, 0 - все автомобили (по умолчанию - как в rulmo.ini)\n"
        "  --job          номер работы для строки о работе (по умолчанию - как в rulmo.ini)\n"
        "  --chart        вместо отчёта напечатать столбцы диаграммы, \"подпись<TAB>значение\" в строке\n"
        "  --page         вместо отчёта напечатать таблицу страницы анализа (обслуживание, расход,\n"
        "                 места, стоимость владения): строка заголовков, затем строки и итоги,\n"
        "                 значения через табуляцию\n"
        "  --pdf          также записать печатный отчёт (reports/main.frf) в ФАЙЛ\n"
        "  --today        день, от которого считаются прогноз и сроки обслуживания и период по\n"
        "                 умолчанию, дд.мм.гггг или гггг-мм-дд (по умолчанию - сегодня)\n"
        "  --ics          записать календарь сроков обслуживания (iCalendar) в ФАЙЛ: событие на\n"
        "                 день каждой работы с ближайшей датой, напоминание за 7 дней\n"
        "  --remind       напечатать просроченные работы и работы со сроком в ближайшие --days\n"
        "                 дней (по умолчанию 14) всех автомобилей и показать их в уведомлении\n"
        "                 рабочего стола, если оно доступно\n"
        "  -h, --help     показать эту справку\n"
        "  -V, --version  показать версию\n");
}

// `writePdf` may be empty, and then only a request for --pdf fails. The caller passes a writer
// when it has the printing engine.
int RunReportCli(const QStringList& arguments, QTextStream& out, QTextStream& err, const PdfWriter& writePdf)
{
    // Declared outside the try block because the second one works from it too.
    Options options;
    try {
        options = parse(arguments);
    } catch (const UsageError& error) {
        err << "rulmo-report: " << error.message << "\n"
            << "Подробнее: rulmo-report --help\n";
        err.flush();
        return 2;
    }

    try {
        const QFileInfo folderInfo(options.programFolder);
        if (!folderInfo.isDir())
            throw rulmo::FileError(QStringLiteral("Папка программы \"%1\" не найдена")
                                       .arg(QDir::toNativeSeparators(options.programFolder)));

        store::ProgramState state;
        app::SetProgramFolders(state, QDir::cleanPath(folderInfo.absoluteFilePath()));
        app::PrepareUserData(state);
        // The day everything counts from: the period's defaults and the maintenance forecast.
        const QDate today = options.today.value_or(QDate::currentDate());
        // The chosen day goes in as midnight, so that with --today the period's defaults are
        // reckoned from that day and not from the clock.
        app::LoadSettings(
            state, state.settingsFolder, QString::fromLatin1(app::kSettingsFileName), QDateTime(today, QTime(0, 0)));
        // The overrides must follow LoadSettings, which would otherwise replace them with the
        // remembered choice.
        if (options.vehicle)
            state.selectedVehicle = *options.vehicle;
        if (options.job)
            state.selectedJob = *options.job;
        // Each end falls back separately: with --from alone, the end of the period still comes
        // from the settings.
        const QDate dateBegin = options.from.value_or(state.periodStart.date());
        const QDate dateEnd = options.to.value_or(state.periodEnd.date());

        const app::FileDsnOutcome dsn = app::PrepareFileDSN(state.resourceFolder, state.settingsFolder,
            state.baseFolder, QString::fromLatin1(app::kDsnFileName), state.copyDsnAtStart);
        store::DataModule data;
        data.connect(QString::fromLatin1(app::kDsnFileName), dsn.copiedText);

        // Both checks must precede nameOf, which accepts a missing id without complaint and would
        // let the report go on under another row's name.
        requireRow(data.qryTrans, options.vehicle, QStringLiteral("Транспортного средства"));
        requireRow(data.qryWork, options.job, QStringLiteral("Работы"));
        // As at start-up: the job list stands on the selected job, the vehicle's name is looked up.
        nameOf(data.qryWork, state.selectedJob);
        const QString vehicleName = nameOf(data.qryTrans, state.selectedVehicle);
        // Set before any of the outputs below is computed. The report and the chart receive no
        // dates of their own, only the state and the queries, while the other outputs are handed
        // the period directly.
        store::SetDateFilter(data, state, dateBegin, dateEnd);

        // From here each mode writes its output and returns. The calendar takes the selected
        // vehicle, so without --vehicle it follows the settings; the reminder below takes 0
        // instead.
        if (!options.ics.isEmpty()) {
            WriteCalendar(data.connODBC, {dateBegin, dateEnd, state.selectedVehicle}, today, options.ics);
            return 0;
        }
        if (options.remind) {
            // Every vehicle's jobs unless one is asked for.
            Remind(data.connODBC, {dateBegin, dateEnd, options.vehicle.value_or(0)}, today, options.days.value_or(14),
                state.programFolder + QStringLiteral("/rulmo"), out);
            return 0;
        }
        if (options.page) {
            // The page's tables as the window computes them; a second table after an empty line.
            const insights::InsightResult result = insights::ComputeInsight(
                *options.page, data.connODBC, {dateBegin, dateEnd, state.selectedVehicle}, today);
            for (std::size_t i = 0; i < result.tables.size(); ++i) {
                if (i > 0)
                    out << "\n";
                for (const QString& line : insights::TabSeparatedLines(result.tables[i]))
                    out << line << "\n";
            }
            out.flush();
            return 0;
        }

        QStringList reportLines;
        QStringList logLines;
        // The report is computed even when a chart is printed, because its lines may be needed for
        // the PDF; only the printing is switched off.
        const bool printReport = !options.chart.has_value();
        // Report lines are printed as they arrive and also collected for the PDF. Log lines are
        // held back, so that they come out together after the "--- log" line whatever order the
        // two kinds arrive in.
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
            // Bars are printed as label, tab, value. The log lines collected above are not printed
            // in this case.
            for (const reports::ChartBar& bar :
                reports::ComputeChartBars(*options.chart, data.qryTemp, reports::ChartInputFromState(state)))
                out << bar.label << '\t' << bar.value << "\n";
        }
        // The text is out before the PDF is begun, so a failure there does not cost the user the
        // printed part.
        out.flush();

        if (!options.pdf.isEmpty()) {
            // Reached only after the report has been printed: a program without a writer still
            // gives the text, then the error and exit code 1.
            if (!writePdf)
                throw rulmo::Error(QStringLiteral("печатный отчёт этой программой не записать"));
            // The document gets the report as one string, lines "a" and "b" becoming "a\nb",
            // without the log. The period and vehicle name are the ones settled above, so the
            // header agrees with the printed text.
            writePdf(state.resourceFolder,
                reports::ReportHeaderValues {dateBegin, dateEnd, vehicleName, reportLines.join(QLatin1Char('\n'))},
                options.pdf);
        }
        return 0;
    } catch (const rulmo::Error& error) {
        // Lines already produced go out first, so the message follows them on a shared terminal.
        out.flush();
        err << "rulmo-report: " << error.message() << "\n";
        err.flush();
        return 1;
    }
}

} // namespace reports_cli
