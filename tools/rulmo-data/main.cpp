// rulmo-data: the data of a rulmo program folder in and out, for scripts: its backup archive and
// the restore from one.

#include "backup_command.h"

#include "system/command_line.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QString usageText()
{
    return u"Использование:\n"_s + data_cli::BackupCommandLines() + u"  rulmo-data --help | --version\n\n"_s
        + data_cli::BackupCommandHelp()
        + u"\n"
          u"ПАПКА_ПРОГРАММЫ - папка программы rulmo (у переносной рядом с ней лежат base/ и rulmo.ini; у\n"
          u"установленной - /usr/bin, а данные лежат в папках пользователя).\n"
          u"Коды возврата: 0 - успешно, 1 - ошибка данных или файлов, 2 - неверные параметры.\n"_s;
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto option = rulmo::sys::standardOption(argc, argv); option != rulmo::sys::StandardOption::None)
        return rulmo::sys::answerStandardOption(option, "rulmo-data", usageText());
    const QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 2)
        return rulmo::sys::usageError("rulmo-data", u"нужны папка программы и команда"_s);
    const QString programFolder = arguments.takeFirst();
    const QString command = arguments.takeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (command == "backup"_L1 || command == "restore"_L1) {
        if (arguments.size() != 1)
            return rulmo::sys::usageError("rulmo-data", u"команде %1 нужен один файл архива"_s.arg(command));
        return command == "backup"_L1 ? data_cli::RunBackup(programFolder, arguments[0], out, err)
                                      : data_cli::RunRestore(programFolder, arguments[0], out, err);
    }
    return rulmo::sys::usageError("rulmo-data", u"неизвестная команда %1"_s.arg(command));
}
