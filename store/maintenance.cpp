#include "store/maintenance.h"

#include "dbase/dbf_table.h"
#include "store/data_module.h"
#include "store/key_table.h"
#include "store/program_state.h"
#include "store/user_messages.h"
#include "system/error.h"

namespace store {

namespace {

// After a failure half-way, the program must still be able to read its tables and hand out
// identifiers: the data source comes back and the key table returns to its own file. Returns
// why the data source could not come back, or nothing.
QString restoreAfterPackingError(DataModule& data)
{
    KeyTable& keyTable = data.dbfKeyTable;
    keyTable.close();
    keyTable.setTableName(QString::fromLatin1(kKeyTableFileName));
    keyTable.setExclusive(true);
    try {
        data.reconnect();
    } catch (const rulmo::Error& error) {
        return QStringLiteral("Источник данных не удалось подключить снова: ") + error.message();
    } catch (const std::exception& error) {
        return QStringLiteral("Источник данных не удалось подключить снова: ") + QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

bool PackTables(DataModule& data, ProgramState& state, UserMessages& messages,
    const std::function<void()>& saveOpenEdits)
{
    if (!messages.askYesNo(QStringLiteral("Вы точно хотите сжать таблицу?")))
        return false;
    // Taking the data source down would drop an edit still open on a screen.
    if (saveOpenEdits)
        saveOpenEdits();
    messages.log(QStringLiteral("Упаковка таблиц..."));

    data.disconnect();
    KeyTable& keyTable = data.dbfKeyTable;
    try {
        keyTable.close();
        keyTable.setFolder(state.baseFolder);
        keyTable.setExclusive(true);
        for (const char* file : kPackedFiles) {
            keyTable.setTableName(QString::fromLatin1(file));
            keyTable.open();
            keyTable.table().pack();
            messages.log(QString::fromLatin1(file) + QStringLiteral(" - OK"));
            keyTable.close();
        }
    } catch (const rulmo::Error& packingError) {
        const QString notRestored = restoreAfterPackingError(data);
        if (notRestored.isEmpty())
            throw;
        // Both are said: the file that stopped the packing, and that the screens cannot read.
        throw rulmo::FileError(packingError.message() + QLatin1Char('\n') + notRestored);
    } catch (...) {
        restoreAfterPackingError(data);
        throw;
    }
    // Every allocation opens the key table exclusively, so it stays in that mode.
    keyTable.setTableName(QString::fromLatin1(kKeyTableFileName));
    data.reconnect();

    messages.showMessage(QString(), QStringLiteral("Сжатие завершено. Программа завершает свою работу!"));
    state.askBeforeExit = false;
    return true;
}

bool ClearTables(DataModule& data, ProgramState& state, UserMessages& messages,
    const std::function<void()>& saveOpenEdits)
{
    if (!messages.askYesNo(QStringLiteral("Вы точно хотите удалить ВСЮ информацию из базы даныых ?")))
        return false;
    if (!messages.askYesNo(QStringLiteral("Продолжить удаление ВСЕЙ информации из базы данных ?")))
        return false;
    if (saveOpenEdits)
        saveOpenEdits();
    messages.log(QStringLiteral("Очистка таблиц..."));

    db::Query& qryTemp = data.qryTemp;
    for (const char* statement : kClearingStatements) {
        qryTemp.close();
        qryTemp.sql().clear();
        qryTemp.sql() << QString::fromLatin1(statement);
        qryTemp.execSql();
    }
    state.selectedJob = 0;
    state.selectedVehicle = 0;

    messages.showMessage(QString(), QStringLiteral("Очистка завершена. Программа завершает свою работу!"));
    state.askBeforeExit = false;
    return true;
}

} // namespace store
