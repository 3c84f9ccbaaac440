// rulmo-data: data of a rulmo program folder in and out as files, for scripts.

#include "import_command.h"

#include "system/command_line.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

QString usageText()
{
    return u"Использование: rulmo-data ПАПКА_ПРОГРАММЫ КОМАНДА ...\n"_s + data_cli::ImportUsageText()
        + u"       rulmo-data --help | --version\n"
          "\n"
          "Открывает данные программы из ПАПКИ_ПРОГРАММЫ так же, как программа при запуске.\n"
          "  import         загружает заправки (fuel), показания пробега (run) или покупки (pay) из\n"
          "                 файла CSV (UTF-8 или Windows-1251; разделитель \";\", \",\" или табуляция;\n"
          "                 первая строка - заголовки). Столбцы с подписями экрана программы\n"
          "                 сопоставляются полям сами; печатает число загруженных и пропущенных\n"
          "                 (уже имеющихся) строк. Если хоть одна строка не годится, ничего не\n"
          "                 записывается: печатается первая такая строка и её причина.\n"
          "  --map          столбец=поле[,столбец=поле...]: поле - имя (date2, volume, _trans, ...)\n"
          "                 или подпись экрана; пустое поле - столбец не загружать\n"
          "  --date-format  формат дат: d - день, m - месяц, y - год (по умолчанию dd.mm.yyyy)\n"
          "  --decimal      десятичный разделитель чисел (по умолчанию - региональный)\n"
          "  --create-missing  добавлять в базу транспорт, места, работы и единицы измерения,\n"
          "                 которых в ней нет (иначе такая строка не загружается)\n"
          "  -h, --help     показать эту справку\n"
          "  -V, --version  показать версию\n"_s;
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto option = rulmo::sys::standardOption(argc, argv); option != rulmo::sys::StandardOption::None)
        return rulmo::sys::answerStandardOption(option, "rulmo-data", usageText());
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 2)
        return rulmo::sys::usageError("rulmo-data", u"нужны папка программы и команда"_s);
    const QString programFolder = arguments.takeFirst();
    const QString command = arguments.takeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (command == u"import"_s)
        return data_cli::RunImportCommand(programFolder, arguments, out, err);
    return rulmo::sys::usageError("rulmo-data", u"неизвестная команда \"%1\""_s.arg(command));
}
