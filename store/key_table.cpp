/*
 * Holds one dBase file as a component that is pointed at a path while closed, then opened, used
 * and closed again, and hands out row identifiers from it. GetNextId opens the file, finds the row
 * whose name matches the table, writes the counter back one higher and closes the file before
 * returning that number. In exclusive mode, the default, no other opener can read the same counter
 * between the read and the write.
 */
#include "store/key_table.h"

#include "db/query/query.h"
#include "dbase/dbf_table.h"
#include "store/dataset_helpers.h"
#include "store/user_messages.h"
#include "system/error.h"
#include "system/program_paths.h"

#include <limits>
#include <optional>
#include <utility>

namespace store {

KeyTable::KeyTable(QString name)
    : m_name(std::move(name))
{
}

// Defined here, where dbase::Table is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
KeyTable::~KeyTable() = default;

void KeyTable::requireClosed(const char* what) const
{
    if (isOpen())
        throw rulmo::Error(QStringLiteral("%1: cannot change the %2 of an open table (%3)")
                               .arg(m_name, QLatin1String(what), filePath()));
}

void KeyTable::setFolder(const QString& folder)
{
    // Setting the current value again is accepted even on an open table; only a real change
    // requires it to be closed, since filePath() would otherwise stop naming the open file.
    if (folder == m_folder)
        return;
    requireClosed("folder");
    m_folder = folder;
}

void KeyTable::setTableName(const QString& fileName)
{
    if (fileName == m_tableName)
        return;
    requireClosed("table name");
    m_tableName = fileName;
}

void KeyTable::setExclusive(bool exclusive)
{
    if (exclusive == m_exclusive)
        return;
    requireClosed("open mode");
    m_exclusive = exclusive;
}

QString KeyTable::filePath() const
{
    return rulmo::sys::joinPath(m_folder, m_tableName);
}

void KeyTable::open()
{
    if (isOpen())
        return;
    m_table = dbase::Table::open(filePath(), m_exclusive ? dbase::OpenMode::Exclusive : dbase::OpenMode::Shared);
}

void KeyTable::close()
{
    m_table.reset();
}

// The reference is valid until close(), which destroys the table object.
dbase::Table& KeyTable::table()
{
    if (!m_table)
        throw rulmo::Error(QStringLiteral("%1 is not open (%2)").arg(m_name, filePath()));
    return *m_table;
}

namespace {

// Only the letters A to Z are lowered; every other character stays as it is.
QString asciiLower(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return out;
}

// Closes the table on a throw as well as on a normal exit, so a failed allocation doesn't keep the
// file held.
struct CloseOnExit
{
    KeyTable& keyTable;
    ~CloseOnExit() { keyTable.close(); }
};

} // namespace

int GetNextId(KeyTable& keyTable, const QString& tableName, const QString& /*keyFieldName*/, UserMessages& messages)
{
    keyTable.open();
    std::optional<int> result;
    {
        // The scope ends before the "not found" message is shown, so the file isn't held while
        // that message is up. A table the caller had already opened is closed here too.
        CloseOnExit closer {keyTable};
        dbase::Table& table = keyTable.table();
        const int nameField = table.fieldIndex(u"table");
        const int idField = table.fieldIndex(u"ID");
        if (nameField < 0 || idField < 0)
            throw rulmo::FileError(QStringLiteral("%1 has no field \"table\" or \"ID\"").arg(table.path()));

        // Only the requested name is lowered, so the stored name must be in lower case: "Pay"
        // finds the row "pay".
        const QString wanted = asciiLower(tableName);
        for (std::uint32_t record = 0; record < table.recordCount(); ++record) {
            if (table.isDeleted(record))
                continue;
            const QVariant name = table.value(record, nameField);
            if (name.isNull() || name.toString() != wanted)
                continue;
            std::vector<QVariant> values = table.record(record);
            const qlonglong previous = values[static_cast<std::size_t>(idField)].toLongLong();
            // The largest int is refused as well, because adding one to it would not fit the int
            // result.
            if (previous < 0 || previous >= std::numeric_limits<int>::max())
                throw rulmo::ConversionError(QStringLiteral("%1: the counter %2 of the table \"%3\" is out of range")
                                                 .arg(table.path())
                                                 .arg(previous)
                                                 .arg(wanted));
            // The counter holds the last identifier given out: 7 becomes 8 and 8 is returned,
            // while 0 gives 1. The whole record was read, so its other fields are written back
            // unchanged.
            values[static_cast<std::size_t>(idField)] = QVariant(previous + 1);
            table.writeRecord(record, values);
            result = static_cast<int>(previous + 1);
            break;
        }
    }
    if (result)
        return *result;
    // Without its counter there is no identifier that is safe from a later allocation: the new
    // row is refused rather than given a number the key table does not know about.
    messages.showMessage(QStringLiteral("Error"),
        QStringLiteral("Not found table name ") + tableName + QStringLiteral(" in Key table ") + keyTable.name()
            + QStringLiteral("! "));
    throw db::Abort {};
}

} // namespace store
