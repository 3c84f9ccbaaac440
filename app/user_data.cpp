/*
 * Decides where a run keeps its data and makes sure a database is there. SetProgramFolders has to
 * come first, because PrepareUserData and RecoverBase work from the folders it puts into the
 * state. PrepareUserData then recovers the base and, for an installed program, builds a missing
 * one under a temporary name.
 */
#include "app/user_data.h"

#include "app/settings.h"
#include "store/empty_base.h"
#include "store/program_state.h"
#include "system/durable_files.h"
#include "system/error.h"
#include "system/folder_swap.h"
#include "system/program_paths.h"

#include <QDir>
#include <QFileInfo>

namespace app {

void SetProgramFolders(store::ProgramState& state, const QString& programFolder)
{
    const rulmo::sys::ProgramLayout layout = rulmo::sys::programLayout(programFolder);
    state.installed = layout.mode == rulmo::sys::ProgramMode::Installed;
    state.programFolder = layout.programFolder;
    state.resourceFolder = layout.resourceFolder;
    state.settingsFolder = layout.settingsFolder;
    state.baseFolder = layout.baseFolder;
}

bool PrepareUserData(const store::ProgramState& state)
{
    // Recovery runs for both kinds of layout, and before the folder is tested below, so that the
    // test sees the base as recovery leaves it.
    RecoverBase(state);
    if (!state.installed)
        return false;
    // With an empty base folder the temporary name below would be just ".new", in the current
    // folder.
    if (state.settingsFolder.isEmpty() || state.baseFolder.isEmpty())
        throw rulmo::FileError(QStringLiteral("Не найдена папка пользователя для данных и настроек программы"));
    if (!QDir().mkpath(state.settingsFolder))
        throw rulmo::FileError(
            QStringLiteral("Не удается создать папку \"%1\"").arg(QDir::toNativeSeparators(state.settingsFolder)));
    // An existing folder is taken as the user's base, whatever it holds, and is never filled or
    // replaced here.
    if (QFileInfo(state.baseFolder).isDir())
        return false;
    // The tables are made in a folder beside the base and moved into place in one step, so that a
    // start broken off half-way leaves no half-made database to be taken for the user's.
    const QString making = state.baseFolder + QStringLiteral(".new");
    // A start that was broken off may have left this folder behind; its tables are dropped and
    // made again.
    QDir(making).removeRecursively();
    rulmo::base::makeEmptyBase(making);
    try {
        // The contents reach the disk before the rename, so the final name never stands for tables
        // that a power cut could still lose.
        rulmo::sys::syncFolderContents(making);
        rulmo::sys::renameDurably(making, state.baseFolder);
    } catch (const rulmo::FileError&) {
        throw rulmo::FileError(
            QStringLiteral("Не удается создать папку базы данных \"%1\"").arg(QDir::toNativeSeparators(state.baseFolder)));
    }
    return true;
}

void RecoverBase(const store::ProgramState& state)
{
    if (state.baseFolder.isEmpty())
        return;
    QStringList settings;
    // Without a settings folder the list stays empty and the base is recovered alone.
    if (!state.settingsFolder.isEmpty())
        settings << rulmo::sys::joinPath(state.settingsFolder, QString::fromLatin1(kSettingsFileName));
    rulmo::sys::recoverFolderSwap(state.baseFolder, settings);
}

QString NewBaseLogLine(const QString& baseFolder)
{
    return QStringLiteral("Создана новая пустая база данных: %1").arg(QDir::toNativeSeparators(baseFolder));
}

} // namespace app
