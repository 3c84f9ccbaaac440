/*
 * Writes one screen, or all of them, as CSV. The first argument is either a file stem that
 * ScreenByFileStem resolves or the word all; RunExport then finds the screen's query by name,
 * opens it and passes both to ExportScreen, or leaves the whole folder to ExportDatabase.
 */
#include "export_command.h"

#include "store/data_module.h"
#include "store/screen_definitions.h"
#include "system/error.h"
#include "transfer/screen_export.h"

#include <QDir>
#include <QTextStream>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace data_cli {

namespace {

const QString kAll = u"all"_s;

// Built from the catalogue, so the error message follows it when screens are added.
QString screenNames()
{
    QStringList names;
    for (const store::ScreenDefinition& screen : store::screenCatalogue())
        names << transfer::ScreenFileStem(screen.screen);
    return names.join(u", "_s);
}

} // namespace

QString ExportUsage()
{
    return u"       rulmo-data ПАПКА_ПРОГРАММЫ export ЭКРАН ФАЙЛ\n"
           u"       rulmo-data ПАПКА_ПРОГРАММЫ export all ПАПКА\n"_s;
}

void CheckExportArguments(const QStringList& arguments)
{
    if (arguments.size() != 2)
        throw UsageError {u"export: нужны ЭКРАН и ФАЙЛ (или all и ПАПКА)"_s};
    if (arguments[0] != kAll && !transfer::ScreenByFileStem(arguments[0]))
        throw UsageError {u"export: неизвестный экран \"%1\" (экраны: %2, или all)"_s.arg(arguments[0], screenNames())};
    if (arguments[1].isEmpty())
        throw UsageError {u"export: не указан файл"_s};
}

void RunExport(store::DataModule& data, const QStringList& arguments, QTextStream& out)
{
    // Checked here too, for a caller that has not done so: the ScreenByFileStem result is
    // dereferenced below without a test.
    CheckExportArguments(arguments);
    if (arguments[0] == kAll) {
        for (const QString& path : transfer::ExportDatabase(data, arguments[1]))
            out << QDir::toNativeSeparators(path) << u"\n"_s;
        return;
    }
    // Every row of the screen's table, in the screen's order: no window filters it here.
    const store::ScreenDefinition& screen = store::screenDefinition(*transfer::ScreenByFileStem(arguments[0]));
    db::Query* query = store::queryByName(data, screen.queryName);
    // A screen whose query is absent is a mistake in the program, not in the data, hence no
    // rulmo::Error.
    if (query == nullptr)
        throw std::logic_error("no query for a screen");
    query->open();
    transfer::ExportScreen(screen, *query, arguments[1]);
    out << QDir::toNativeSeparators(arguments[1]) << u"\n"_s;
}

} // namespace data_cli
