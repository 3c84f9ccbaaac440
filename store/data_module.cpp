#include "store/data_module.h"

#include "store/record_rules.h"
#include "store/screen_queries.h"
#include "system/error.h"

namespace store {

namespace {

// The filter 0=0 holds for every row, so filtering is switched on from the start without hiding
// anything.
void setUp(db::Query& query, const QStringList& text)
{
    query.sql() = text;
    query.setFilter(QStringLiteral("0=0"));
    query.setFiltered(true);
}

} // namespace

DataModule::DataModule()
    : qryTemp(connODBC, QStringLiteral("qryTemp"))
    , qryFuel(connODBC, QStringLiteral("qryFuel"))
    , qryRun(connODBC, QStringLiteral("qryRun"))
    , qryPay(connODBC, QStringLiteral("qryPay"))
    , qryPlace(connODBC, QStringLiteral("qryPlace"))
    , qryPlaceType(connODBC, QStringLiteral("qryPlaceType"))
    , qryWork(connODBC, QStringLiteral("qryWork"))
    , qryWorkType(connODBC, QStringLiteral("qryWorkType"))
    , qryTrans(connODBC, QStringLiteral("qryTrans"))
    , qryMetric(connODBC, QStringLiteral("qryMetric"))
    , dbfKeyTable(QStringLiteral("dbfKeyTable"))
{
    qryTemp.sql() = TempQueryText();
    setUp(qryFuel, FuelQueryText());
    setUp(qryRun, RunQueryText());
    setUp(qryPay, PayQueryText());
    setUp(qryPlace, PlaceQueryText());
    setUp(qryPlaceType, PlaceTypeQueryText());
    setUp(qryWork, WorkQueryText());
    setUp(qryWorkType, WorkTypeQueryText());
    setUp(qryTrans, TransQueryText());
    setUp(qryMetric, MetricQueryText());
    // The screens filtered by period or vehicle hold only the rows their filter lets through:
    // each statement gives one row per row of its table, in record order, and the filters name
    // that table's own columns.
    qryFuel.setFilterSource(db::FilterSource {QStringLiteral("fuel"), QStringLiteral("id")});
    qryRun.setFilterSource(db::FilterSource {QStringLiteral("run"), QStringLiteral("id")});
    qryPay.setFilterSource(db::FilterSource {QStringLiteral("pay"), QStringLiteral("id")});
    qryWork.setFilterSource(db::FilterSource {QStringLiteral("work"), QStringLiteral("id")});
}

// The handlers hold a raw pointer to the rules, and m_rules, declared last, is destroyed before
// the queries. Clearing them first keeps a query that is being torn down from calling into a freed
// object.
DataModule::~DataModule()
{
    for (db::Query* query : screenQueries()) {
        query->onNewRecord = nullptr;
        query->onBeforePost = nullptr;
        query->onBeforeDelete = nullptr;
        query->onAfterCancel = nullptr;
    }
}

std::array<db::Query*, 9> DataModule::screenQueries()
{
    return {&qryFuel, &qryRun, &qryPay, &qryPlace, &qryPlaceType, &qryWork, &qryWorkType, &qryTrans, &qryMetric};
}

// A second call frees the previous rules object, whose address the old handlers still hold. Each
// of the four events on all nine queries is therefore assigned again here; a handler left out
// would keep a dangling pointer.
void DataModule::attachRecordRules(UserMessages& messages)
{
    m_rules = std::make_unique<RecordRules>(qryTemp, dbfKeyTable, messages);
    RecordRules* r = m_rules.get();
    // Turns a RecordRules method into an event handler. The inner lambda copies the pointer r and
    // the method pointer, so it stays valid after this function returns, for as long as m_rules
    // holds the same object.
    auto bind
        = [r](void (RecordRules::*rule)(db::Query&)) { return [r, rule](db::Query& dataSet) { (r->*rule)(dataSet); }; };

    qryFuel.onNewRecord = bind(&RecordRules::qryFuelNewRecord);
    qryFuel.onBeforePost = bind(&RecordRules::qryFuelBeforePost);
    qryFuel.onBeforeDelete = bind(&RecordRules::qryFuelBeforeDelete);

    qryRun.onNewRecord = bind(&RecordRules::qryRunNewRecord);
    qryRun.onBeforePost = bind(&RecordRules::qryRunBeforePost);
    qryRun.onBeforeDelete = bind(&RecordRules::qryRunBeforeDelete);

    qryPay.onNewRecord = bind(&RecordRules::qryPayNewRecord);
    qryPay.onBeforePost = bind(&RecordRules::qryPayBeforePost);
    qryPay.onBeforeDelete = bind(&RecordRules::qryPayBeforeDelete);

    qryPlace.onNewRecord = bind(&RecordRules::qryPlaceNewRecord);
    qryPlace.onBeforePost = bind(&RecordRules::qryPlaceBeforePost);
    qryPlace.onBeforeDelete = bind(&RecordRules::qryPlaceBeforeDelete);

    qryPlaceType.onNewRecord = bind(&RecordRules::qryPlaceTypeNewRecord);
    qryPlaceType.onBeforePost = bind(&RecordRules::qryPlaceTypeBeforePost);
    qryPlaceType.onBeforeDelete = bind(&RecordRules::qryPlaceTypeBeforeDelete);

    qryWork.onNewRecord = bind(&RecordRules::qryWorkNewRecord);
    qryWork.onBeforePost = bind(&RecordRules::qryWorkBeforePost);
    qryWork.onBeforeDelete = bind(&RecordRules::qryWorkBeforeDelete);

    qryWorkType.onNewRecord = bind(&RecordRules::qryWorkTypeNewRecord);
    qryWorkType.onBeforePost = bind(&RecordRules::qryWorkTypeBeforePost);
    qryWorkType.onBeforeDelete = bind(&RecordRules::qryWorkTypeBeforeDelete);

    qryTrans.onNewRecord = bind(&RecordRules::qryTransNewRecord);
    qryTrans.onBeforePost = bind(&RecordRules::qryTransBeforePost);
    qryTrans.onBeforeDelete = bind(&RecordRules::qryTransBeforeDelete);

    qryMetric.onNewRecord = bind(&RecordRules::qryMetricNewRecord);
    qryMetric.onBeforePost = bind(&RecordRules::qryMetricBeforePost);
    qryMetric.onBeforeDelete = bind(&RecordRules::qryMetricBeforeDelete);

    // Cancelling is handled by one rule shared by all nine queries, unlike the other events, which
    // have a rule per query.
    for (db::Query* query : screenQueries())
        query->onAfterCancel = bind(&RecordRules::qryAfterCancel);
}

void DataModule::connect(const QString& dsnFileName, const std::optional<QByteArray>& copiedText)
{
    connODBC.open(dsnFileName, copiedText);
    m_dsnFileName = dsnFileName;
    m_copiedDsnText = copiedText;
    m_tablesFolder.clear();
}

void DataModule::connectFolder(const QString& tablesFolder)
{
    connODBC.openFolder(tablesFolder);
    m_dsnFileName.clear();
    m_copiedDsnText.reset();
    m_tablesFolder = tablesFolder;
}

void DataModule::disconnect()
{
    // The folder has to be read while the connection is still open. A remembered data source name
    // takes precedence and leaves the folder alone.
    if (m_dsnFileName.isEmpty() && connODBC.isOpen())
        m_tablesFolder = connODBC.tablesFolder(); // opened by the caller directly
    // The scratch query is not part of screenQueries(), so it is closed separately; all queries
    // are closed before the connection they use.
    qryTemp.close();
    for (db::Query* query : screenQueries())
        query->close();
    connODBC.close();
}

void DataModule::reconnect()
{
    if (connODBC.isOpen())
        return;
    if (!m_dsnFileName.isEmpty())
        connODBC.open(m_dsnFileName, m_copiedDsnText);
    else if (!m_tablesFolder.isEmpty())
        connODBC.openFolder(m_tablesFolder);
    else
        throw rulmo::DataSourceError(
            QStringLiteral("The data source was never connected, so it cannot be reconnected"));
}

} // namespace store
