/*
 * Turns the backup and restore commands into calls of the transfer code and gives back an exit
 * code. Both commands first resolve the program folder to a base folder and a settings file, then
 * do their work in a callable whose returned line is the success message. The arguments are
 * checked by a separate function, which the command dispatcher calls before either command runs,
 * so the commands themselves take the archive path as it is given.
 */
#include "backup_command.h"

#include "program_data.h"
#include "usage_error.h"

#include "app/settings.h"
#include "store/program_state.h"
#include "system/error.h"
#include "system/program_paths.h"
#include "transfer/backup_archive.h"
#include "transfer/backup_restore.h"

#include <QDir>
#include <QTextStream>

#include <functional>

namespace data_cli {

using namespace Qt::StringLiterals;

namespace {

// The database of the program in `programFolder`, found as the program finds it at start; the
// tables are not opened, so that a restore can swap the folders.
transfer::DatabaseFiles databaseOf(const QString& programFolder)
{
    const store::ProgramState state = ProgramFolders(programFolder);
    // The base folder comes first, then the settings file. The two paths are built from separate
    // folders of the state, as the base need not lie beside the settings.
    return {state.baseFolder, rulmo::sys::joinPath(state.settingsFolder, QString::fromLatin1(app::kSettingsFileName))};
}

// Runs `work` and prints the line it returns. The line reaches `out` only after `work` has
// returned, so a command that throws prints no success message.
int run(const std::function<QString()>& work, QTextStream& out, QTextStream& err)
{
    return RunReportingErrors([&] { out << work() << u"\n"_s; }, out, err);
}

} // namespace

int RunBackup(const QString& programFolder, const QString& archivePath, QTextStream& out, QTextStream& err)
{
    return run(
        [&] {
            transfer::writeBackup(databaseOf(programFolder), archivePath);
            return u"Резервная копия: "_s + QDir::toNativeSeparators(archivePath);
        },
        out, err);
}

int RunRestore(const QString& programFolder, const QString& archivePath, QTextStream& out, QTextStream& err)
{
    return run(
        [&] {
            // Construction takes both the archive and its destination; if it throws, swapIn() is
            // not reached and the present folders keep their places.
            transfer::PreparedRestore restore(archivePath, databaseOf(programFolder));
            restore.swapIn();
            return u"Восстановлено из копии: "_s + QDir::toNativeSeparators(archivePath);
        },
        out, err);
}

QString BackupUsage()
{
    return u"       rulmo-data ПАПКА_ПРОГРАММЫ backup ФАЙЛ\n"
           u"       rulmo-data ПАПКА_ПРОГРАММЫ restore ФАЙЛ\n"_s;
}

QString BackupHelp()
{
    return u"  backup ФАЙЛ         записать базу данных (таблицы base/ с файлами примечаний) и rulmo.ini\n"
           u"                      в архив zip; архив пишется под временным именем и получает имя ФАЙЛ,\n"
           u"                      только когда записан целиком\n"
           u"  restore ФАЙЛ        восстановить базу данных и rulmo.ini из такого архива: архив сначала\n"
           u"                      проверяется (все десять таблиц открываются, посторонних файлов нет) и\n"
           u"                      распаковывается рядом с base/, затем папки меняются местами;\n"
           u"                      повреждённый архив ничего не меняет, как и таблица, которую держит\n"
           u"                      открытой другая программа (закройте rulmo перед этим)\n"_s;
}

void CheckBackupArguments(const QString& command, const QStringList& arguments)
{
    // Exactly one non-empty name passes: "backup a.zip b.zip" leaves two arguments after the
    // command and throws. The caller relies on this when it reads the first argument without a
    // check.
    if (arguments.size() != 1 || arguments[0].isEmpty())
        throw UsageError {u"команде %1 нужен один файл архива"_s.arg(command)};
}

} // namespace data_cli
