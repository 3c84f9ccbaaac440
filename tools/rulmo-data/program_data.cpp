/*
 * Finds the folders of a program, loads its settings, prepares the data source file and connects.
 * The three functions build on one another, and the program state lives only until the connection
 * is made.
 */
#include "program_data.h"

#include "app/file_dsn.h"
#include "app/settings.h"
#include "app/user_data.h"
#include "store/data_module.h"
#include "store/program_state.h"
#include "system/error.h"
#include "system/program_paths.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace data_cli {

store::ProgramState ProgramFolders(const QString& programFolder)
{
    const QFileInfo folderInfo(programFolder);
    if (!folderInfo.isDir())
        throw rulmo::FileError(u"Папка программы \"%1\" не найдена"_s.arg(QDir::toNativeSeparators(programFolder)));
    store::ProgramState state;
    // The path is made absolute and cleaned, so "x/../base" becomes a full path without the
    // detour.
    app::SetProgramFolders(state, QDir::cleanPath(folderInfo.absoluteFilePath()));
    app::PrepareUserData(state);
    return state;
}

void OpenProgramData(const QString& programFolder, store::DataModule& data)
{
    store::ProgramState state = ProgramFolders(programFolder);
    app::LoadSettings(state, state.settingsFolder, QString::fromLatin1(app::kSettingsFileName));
    // Needs the state after LoadSettings, since copyDsnAtStart is taken from it.
    const app::FileDsnOutcome dsn = app::PrepareFileDSN(state.resourceFolder, state.settingsFolder, state.baseFolder,
        QString::fromLatin1(app::kDsnFileName), state.copyDsnAtStart);
    data.connect(QString::fromLatin1(app::kDsnFileName), dsn.copiedText);
}

void OpenProgramDataToWrite(const QString& programFolder, store::DataModule& data)
{
    OpenProgramData(programFolder, data);
    // The tables' folder is asked of the connection, so the base must already be open.
    data.dbfKeyTable.setFolder(data.connODBC.tablesFolder());
}

} // namespace data_cli
