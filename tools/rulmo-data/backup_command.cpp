#include "backup_command.h"

#include "app/settings.h"
#include "app/user_data.h"
#include "store/program_state.h"
#include "system/error.h"
#include "system/program_paths.h"
#include "transfer/backup_archive.h"
#include "transfer/backup_restore.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <functional>

namespace data_cli {

using namespace Qt::StringLiterals;

namespace {

// The database of the program in `programFolder`, found as the program finds it at start: beside
// it when portable, in the user's folders when installed (made there when the user has none yet).
transfer::DatabaseFiles databaseOf(const QString& programFolder)
{
    const QFileInfo folder(programFolder);
    if (!folder.isDir())
        throw rulmo::FileError(u"Папка программы \"%1\" не найдена"_s.arg(QDir::toNativeSeparators(programFolder)));
    store::ProgramState state;
    app::SetProgramFolders(state, QDir::cleanPath(folder.absoluteFilePath()));
    app::PrepareUserData(state);
    return {state.baseFolder, rulmo::sys::joinPath(state.settingsFolder, QString::fromLatin1(app::kSettingsFileName))};
}

int run(const std::function<QString()>& work, QTextStream& out, QTextStream& err)
{
    try {
        out << work() << "\n";
        out.flush();
        return 0;
    } catch (const rulmo::Error& error) {
        out.flush();
        err << "rulmo-data: " << error.message() << "\n";
        err.flush();
        return 1;
    }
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
            transfer::PreparedRestore restore(archivePath, databaseOf(programFolder));
            restore.swapIn();
            return u"Восстановлено из копии: "_s + QDir::toNativeSeparators(archivePath);
        },
        out, err);
}

QString BackupCommandLines()
{
    return u"  rulmo-data ПАПКА_ПРОГРАММЫ backup ФАЙЛ\n"
           u"  rulmo-data ПАПКА_ПРОГРАММЫ restore ФАЙЛ\n"_s;
}

QString BackupCommandHelp()
{
    return u"  backup    записать базу данных (таблицы base/ с файлами примечаний) и rulmo.ini в архив zip;\n"
           u"            архив пишется под временным именем и получает имя ФАЙЛ, только когда записан целиком\n"
           u"  restore   восстановить базу данных и rulmo.ini из такого архива: архив сначала проверяется\n"
           u"            (все десять таблиц открываются, посторонних файлов нет) и распаковывается рядом с\n"
           u"            base/, затем папки меняются местами; повреждённый архив ничего не меняет, как и\n"
           u"            таблица, которую держит открытой другая программа (закройте rulmo перед этим)\n"_s;
}

} // namespace data_cli
