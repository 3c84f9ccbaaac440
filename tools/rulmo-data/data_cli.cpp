#include "data_cli.h"

#include "export_command.h"
#include "program_data.h"

#include "store/data_module.h"
#include "system/error.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace data_cli {

QString UsageText()
{
    return u"Использование: rulmo-data ПАПКА_ПРОГРАММЫ КОМАНДА ...\n"_s + ExportUsage()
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
          u"  -h, --help          показать эту справку\n"
          u"  -V, --version       показать версию\n"
          u"Коды возврата: 0 - успешно, 1 - ошибка данных или файла, 2 - неверные параметры.\n"_s;
}

int RunDataCli(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    const QString command = arguments.value(1);
    const QStringList rest = arguments.mid(2);
    try {
        if (arguments.size() < 2)
            throw UsageError {u"нужны ПАПКА_ПРОГРАММЫ и КОМАНДА"_s};
        if (command != u"export"_s)
            throw UsageError {u"неизвестная команда \"%1\""_s.arg(command)};
        CheckExportArguments(rest);
    } catch (const UsageError& error) {
        err << u"rulmo-data: "_s << error.message << u"\n"_s << u"Подробнее: rulmo-data --help\n"_s;
        err.flush();
        return 2;
    }

    try {
        store::DataModule data;
        OpenProgramData(arguments[0], data);
        RunExport(data, rest, out);
        out.flush();
        return 0;
    } catch (const rulmo::Error& error) {
        out.flush();
        err << u"rulmo-data: "_s << error.message() << u"\n"_s;
        err.flush();
        return 1;
    }
}

} // namespace data_cli
