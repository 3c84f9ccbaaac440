/*
 * Chooses the subcommand of a rulmo-data command line and assembles the help text from the pieces
 * the subcommands supply. The folder is the first argument, the command the second, and what
 * follows goes to the subcommand. Import, import-app, backup and restore are handed over whole and
 * return their own exit codes. Export is the case left at the end: its arguments are checked
 * first, and only then is the program's data opened and written out.
 */
#include "data_cli.h"

#include "backup_command.h"
#include "export_command.h"
#include "import_app_command.h"
#include "import_command.h"
#include "program_data.h"

#include "store/data_module.h"
#include "system/error.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace data_cli {

QString UsageText()
{
    // The pieces are joined with nothing between them, so each has to end with its own line break.
    // The usage lines of the subcommands come first, then their descriptions in the same order,
    // then the general options and exit codes.
    return u"Использование: rulmo-data ПАПКА_ПРОГРАММЫ КОМАНДА ...\n"_s + ExportUsage() + ImportUsageText()
        + ImportAppUsageText() + BackupUsage()
        + u"       rulmo-data --help | --version\n"
          u"\n"
          u"Открывает данные программы из ПАПКИ_ПРОГРАММЫ так же, как программа при запуске (rulmo.ini\n"
          u"читается, rulmo.dsn переписывается и копируется; у установленной программы данные лежат в\n"
          u"папках пользователя, а папка программы - /usr/bin).\n"
          u"  export ЭКРАН ФАЙЛ   записать все строки экрана в ФАЙЛ CSV: столбцы и подписи как в\n"
          u"                      таблице экрана, названия вместо кодов, даты дд.мм.гггг, числа с\n"
          u"                      десятичным разделителем системы, UTF-8 с BOM, разделитель \";\".\n"
          u"                      ЭКРАН: fuel, run, pay, place, ptype, trans, work, wtype\n"
          u"  export all ПАПКА    записать все восемь экранов в ПАПКУ (fuel.csv ... wtype.csv)\n"
          u"  import ВИД ФАЙЛ     загрузить заправки (fuel), показания пробега (run) или покупки (pay)\n"
          u"                      из файла CSV (UTF-8 или Windows-1251; разделитель \";\", \",\" или\n"
          u"                      табуляция; первая строка - заголовки). Столбцы с подписями экрана\n"
          u"                      программы сопоставляются полям сами; печатает число загруженных и\n"
          u"                      пропущенных (уже имеющихся) строк. Если хоть одна строка не годится,\n"
          u"                      ничего не записывается: печатается первая такая строка и её причина.\n"
          u"    --map             столбец=поле[,столбец=поле...]: поле - имя (date2, volume, _trans, ...)\n"
          u"                      или подпись экрана; пустое поле - столбец не загружать\n"
          u"    --date-format     формат дат: d - день, m - месяц, y - год (по умолчанию dd.mm.yyyy)\n"
          u"    --decimal         десятичный разделитель чисел (по умолчанию - региональный)\n"
          u"    --create-missing  добавлять транспорт, места, работы и единицы измерения, которых в\n"
          u"                      базе нет (иначе такая строка не загружается)\n"_s
        + ImportAppHelpText() + BackupHelp()
        + u"  -h, --help          показать эту справку\n"
          u"  -V, --version       показать версию\n"
          u"Коды возврата: 0 - успешно, 1 - ошибка данных или файла, 2 - неверные параметры.\n"_s;
}

int RunDataCli(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // value() and mid() accept a list that is too short and give an empty string or list, so both
    // lines may stand before the size check. Indexing arguments[0] is allowed only after it.
    const QString command = arguments.value(1);
    const QStringList rest = arguments.mid(2);
    try {
        if (arguments.size() < 2)
            throw UsageError {u"нужны ПАПКА_ПРОГРАММЫ и КОМАНДА"_s};
        // The subcommand runs inside the try block, so a UsageError that leaves it is reported by
        // the same handler as a wrong command name.
        if (command == u"import"_s)
            return RunImportCommand(arguments[0], rest, out, err);
        if (command == u"import-app"_s)
            return RunImportAppCommand(arguments[0], rest, out, err);
        if (command == u"backup"_s || command == u"restore"_s) {
            // Must come before rest[0] is read below, since it guarantees that the one archive
            // name is there.
            CheckBackupArguments(command, rest);
            return command == u"backup"_s ? RunBackup(arguments[0], rest[0], out, err)
                                          : RunRestore(arguments[0], rest[0], out, err);
        }
        // The other commands have returned by now, so anything except export is unknown here.
        if (command != u"export"_s)
            throw UsageError {u"неизвестная команда \"%1\""_s.arg(command)};
        // Checked before the data is opened, because opening has effects of its own: as the help
        // says, it rewrites rulmo.dsn. A wrong command line thus ends without touching the folder.
        CheckExportArguments(rest);
    } catch (const UsageError& error) {
        return ReportUsageError(error, err);
    }

    return RunReportingErrors(
        [&] {
            // Local to the callable, so the data module is destroyed as soon as the export ends or
            // throws.
            store::DataModule data;
            OpenProgramData(arguments[0], data);
            RunExport(data, rest, out);
        },
        out, err);
}

} // namespace data_cli
