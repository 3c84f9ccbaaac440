#pragma once
// The main window's non-visual components: the connection, the scratch query, the nine screen
// queries with their statement texts, and the key table; and the wiring of the record rules
// to the screen queries' events. The window owns one and binds its widgets to it.

#include "db/connection/connection.h"
#include "db/query/query.h"
#include "store/key_table.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace store {

class RecordRules;
class UserMessages;

class DataModule
{
public:
    DataModule();
    ~DataModule();
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;

    db::Connection connODBC;
    db::Query qryTemp; // "select 0" until a statement is loaded
    db::Query qryFuel;
    db::Query qryRun;
    db::Query qryPay;
    db::Query qryPlace;
    db::Query qryPlaceType;
    db::Query qryWork;
    db::Query qryWorkType;
    db::Query qryTrans;
    db::Query qryMetric;
    KeyTable dbfKeyTable;

    // The nine screen queries, in the order above.
    std::array<db::Query*, 9> screenQueries();

    // Hangs the record rules on the new-record, before-post, before-delete and after-cancel
    // events of the nine screen queries. `messages` must outlive this module.
    void attachRecordRules(UserMessages& messages);
    RecordRules* recordRules() const { return m_rules.get(); }

    // Opens the connection by the file data source name (with the text this program has just
    // copied into the data source folder, when it has: see db::Connection::open), or on a folder
    // of tables; either is remembered for reconnect().
    void connect(const QString& dsnFileName, const std::optional<QByteArray>& copiedText = std::nullopt);
    void connectFolder(const QString& tablesFolder);
    // Takes the data source down: every query closed (pending edits are lost), the connection
    // closed. The way it was opened is kept for reconnect().
    void disconnect();
    void reconnect();

private:
    QString m_dsnFileName;
    std::optional<QByteArray> m_copiedDsnText;
    QString m_tablesFolder;
    std::unique_ptr<RecordRules> m_rules;
};

} // namespace store
