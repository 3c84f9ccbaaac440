/*
 * Loads the exports of other record-keeping programs into the database in stages: parse the
 * options, read the files, plan against the present data, describe the plan, then write it.
 * Reading and planning are kept apart from writing, which lets a dry run go through the same
 * stages and stop just before the last. The unit options steer the reading of the files, while the
 * vehicle option steers the planning.
 */
#include "import_app_command.h"

#include "program_data.h"
#include "usage_error.h"

#include "store/data_module.h"
#include "system/error.h"
#include "transfer/app_import_plan.h"
#include "transfer/app_import_writer.h"
#include "transfer/app_reader.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace data_cli {

namespace {

struct ImportAppOptions
{
    // In command-line order, which is also the order in which they are read.
    QStringList files;
    transfer::AppImportOptions import;
    transfer::AppUnitHints units;
    bool dryRun = false;
};

// The match is exact and case-sensitive: "km" passes, "KM" throws.
transfer::DistanceUnit distanceNamed(const QString& name)
{
    if (name == u"km"_s)
        return transfer::DistanceUnit::Km;
    if (name == u"mi"_s)
        return transfer::DistanceUnit::Mile;
    throw UsageError {u"--distance: \"%1\" - не km и не mi"_s.arg(name)};
}

transfer::VolumeUnit volumeNamed(const QString& name)
{
    if (name == u"l"_s)
        return transfer::VolumeUnit::Litre;
    if (name == u"usgal"_s)
        return transfer::VolumeUnit::UsGallon;
    if (name == u"ukgal"_s)
        return transfer::VolumeUnit::UkGallon;
    throw UsageError {u"--volume: \"%1\" - не l, usgal или ukgal"_s.arg(name)};
}

// Options and files may be mixed in any order. A repeated option overrides the earlier one, while
// file names add up: "a.csv --distance mi b.csv" gives two files, and miles is the hint for both,
// since reading starts only after the whole line is parsed.
ImportAppOptions parseImportApp(const QStringList& arguments)
{
    ImportAppOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Captures the index by reference, so that OptionValue works on the loop's own position.
        // Surrounding blanks are removed before the name is compared.
        auto value = [&] { return OptionValue(arguments, i).trimmed(); };
        if (argument == u"--distance"_s) {
            options.units.distance = distanceNamed(value());
        } else if (argument == u"--volume"_s) {
            options.units.volume = volumeNamed(value());
        } else if (argument == u"--vehicle"_s) {
            if (i + 1 >= arguments.size() || arguments[i + 1].trimmed().isEmpty())
                throw UsageError {u"у --vehicle нет названия транспорта"_s};
            // The increment steps over the name, which would otherwise be taken for a file on the
            // next pass.
            options.import.vehicle = arguments[++i].trimmed();
        } else if (argument == u"--dry-run"_s) {
            options.dryRun = true;
        } else if (argument.startsWith(u"--"_s)) {
            // Must follow the known options, and catches a misspelt one before it can be taken for
            // a file name.
            throw UsageError {u"неизвестный параметр %1"_s.arg(argument)};
        } else {
            options.files << argument;
        }
    }
    if (options.files.isEmpty())
        throw UsageError {u"import-app ждёт хотя бы один файл"_s};
    return options;
}

} // namespace

QString ImportAppUsageText()
{
    return u"       rulmo-data ПАПКА_ПРОГРАММЫ import-app ФАЙЛ... [--vehicle НАЗВАНИЕ] [--distance km|mi]\n"
           "                  [--volume l|usgal|ukgal] [--dry-run]\n"_s;
}

QString ImportAppHelpText()
{
    return u"  import-app ФАЙЛ...  загрузить выгрузки других программ учёта (Fuelio, в том числе .zip,\n"
           "                      Fuelly, Drivvo, Spritmonitor, LubeLogger, aCar) одной транзакцией:\n"
           "                      программа узнаётся по содержимому файла; мили и галлоны переводятся\n"
           "                      в км и литры; печатает по каждому файлу программу, единицы, транспорт\n"
           "                      и число заправок, показаний пробега и покупок. Если хоть одна строка\n"
           "                      не читается, ничего не записывается.\n"
           "    --vehicle         транспорт для файлов, которые его не называют (Drivvo, Spritmonitor,\n"
           "                      LubeLogger), и для файла с одним транспортом\n"
           "    --distance        единица пробега файлов, которые её не называют (Spritmonitor,\n"
           "                      LubeLogger, обслуживание Fuelly): km (по умолчанию) или mi\n"
           "    --volume          единица объёма таких файлов: l (по умолчанию), usgal, ukgal\n"
           "    --dry-run         только показать, что будет записано\n"_s;
}

int RunImportAppCommand(const QString& programFolder, const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    return RunReportingErrors(
        [&] {
            const ImportAppOptions options = parseImportApp(arguments);
            // One file may yield several exports, so they are gathered in one flat list and
            // planned together. All files are read before the database is opened; one that throws
            // ends the command with the data untouched.
            std::vector<transfer::AppExport> exports;
            for (const QString& file : options.files)
                for (transfer::AppExport& one : transfer::readAppFile(file, options.units))
                    exports.push_back(std::move(one));

            store::DataModule data;
            OpenProgramDataToWrite(programFolder, data);
            // The plan is made against a snapshot of what the database holds now, read through the
            // same connection that the writer uses later.
            const transfer::AppImportPlan plan
                = transfer::planAppImport(exports, options.import, transfer::readAppSnapshot(data.connODBC));
            // Printed before the errors are looked at, so the user sees the description even when
            // the plan cannot be carried out.
            for (const QString& line : transfer::describeAppPlan(plan))
                out << line << "\n";
            if (options.dryRun) {
                // A dry run reports a bad plan as an error, so its outcome differs from that of a
                // clean one, which prints the note below and returns before the writer.
                if (plan.hasErrors())
                    throw rulmo::Error(plan.firstError() + u". Ничего не загружено."_s);
                out << u"Пробный запуск: ничего не записано.\n"_s;
                return;
            }
            // Only this call writes the planned rows, and its summary is printed after it has
            // returned, so a write that throws leaves no result line.
            const transfer::AppImportResult result = transfer::writeAppImport(plan, data.connODBC, data.dbfKeyTable);
            out << transfer::describeAppResult(result) << "\n";
        },
        out, err);
}

} // namespace data_cli
