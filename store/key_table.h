#pragma once
// The key-table component: direct access to one dBase file of the base folder, normally
// "keytable.dbf", opened exclusively for the moment of one identifier allocation. Packing
// points it at each table file in turn.

#include <QString>

#include <memory>

namespace dbase {
class Table;
}

namespace store {

inline constexpr const char* kKeyTableFileName = "keytable.dbf";

class KeyTable
{
public:
    explicit KeyTable(QString name = QStringLiteral("dbfKeyTable"));
    ~KeyTable();
    KeyTable(const KeyTable&) = delete;
    KeyTable& operator=(const KeyTable&) = delete;

    const QString& name() const { return m_name; }

    // Folder, file name and open mode can change only while the table is closed.
    void setFolder(const QString& folder);
    const QString& folder() const { return m_folder; }
    void setTableName(const QString& fileName);
    const QString& tableName() const { return m_tableName; }
    void setExclusive(bool exclusive);
    bool isExclusive() const { return m_exclusive; }
    QString filePath() const;

    // Opening an open table does nothing; a file that is missing or held by another opener
    // fails with rulmo::FileError.
    void open();
    void close();
    bool isOpen() const { return m_table != nullptr; }
    dbase::Table& table(); // the open table; throws when closed

private:
    void requireClosed(const char* what) const;

    QString m_name;
    QString m_folder;
    QString m_tableName = QString::fromLatin1(kKeyTableFileName);
    bool m_exclusive = true;
    std::unique_ptr<dbase::Table> m_table;
};

} // namespace store
