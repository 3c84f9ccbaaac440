#pragma once
// The rules attached to the record events of the screen queries: a begun row gets its
// identifier, a saved row its derived fields and an insert or update, a deleted row its link
// count and a delete. Everything is written through the scratch query; the screen queries'
// own buffers are never sent anywhere.

#include <QDate>
#include <QString>

#include <initializer_list>

namespace db {
class Query;
}

namespace store {

class KeyTable;
class UserMessages;

inline constexpr const char* kLinkedRecordsMessage = "Record contented in linked tables! Delete canceled! ";
// A dated row without its date, or a reading without its vehicle, would be stored where no
// screen shows it again (30.12.1899 lies outside every period) while the report counts it: it
// is refused before anything is written, and the row stays open for editing.
inline constexpr const char16_t* kNoDateMessage
    = u"Не указана дата. Запись не сохранена: введите дату в столбце «Дата».";
inline constexpr const char16_t* kNoVehicleMessage
    = u"Не указан транспорт. Показание пробега не сохранено: выберите транспорт в столбце «Транспорт».";

// The log line for a reading below the same vehicle's previous one (a digit lost in typing).
QString LowerReadingLogLine(qlonglong reading, const QDate& date, qlonglong previous, const QDate& previousDate);

class RecordRules
{
public:
    RecordRules(db::Query& qryTemp, KeyTable& dbfKeyTable, UserMessages& messages);

    // New record: the new-record flag (the query's tag) becomes 1 and the row its identifier.
    void qryFuelNewRecord(db::Query& dataSet);
    void qryRunNewRecord(db::Query& dataSet);
    void qryPayNewRecord(db::Query& dataSet);
    void qryPlaceNewRecord(db::Query& dataSet);
    void qryPlaceTypeNewRecord(db::Query& dataSet);
    void qryWorkNewRecord(db::Query& dataSet);
    void qryWorkTypeNewRecord(db::Query& dataSet);
    void qryMetricNewRecord(db::Query& dataSet);
    void qryTransNewRecord(db::Query& dataSet);

    // Before post: the insert (flag 1) or update (flag 0) statement.
    void qryFuelBeforePost(db::Query& dataSet);
    void qryRunBeforePost(db::Query& dataSet);
    void qryPayBeforePost(db::Query& dataSet);
    void qryPlaceBeforePost(db::Query& dataSet);
    void qryPlaceTypeBeforePost(db::Query& dataSet);
    void qryWorkBeforePost(db::Query& dataSet);
    void qryWorkTypeBeforePost(db::Query& dataSet);
    void qryMetricBeforePost(db::Query& dataSet);
    void qryTransBeforePost(db::Query& dataSet);

    // Before delete: the delete statement, or for a referenced or reserved row the message and
    // a silent abandon (db::Abort).
    void qryFuelBeforeDelete(db::Query& dataSet);
    void qryRunBeforeDelete(db::Query& dataSet);
    void qryPayBeforeDelete(db::Query& dataSet);
    void qryPlaceBeforeDelete(db::Query& dataSet);
    void qryPlaceTypeBeforeDelete(db::Query& dataSet);
    void qryWorkBeforeDelete(db::Query& dataSet);
    void qryWorkTypeBeforeDelete(db::Query& dataSet);
    void qryMetricBeforeDelete(db::Query& dataSet);
    void qryTransBeforeDelete(db::Query& dataSet);

    // Shared by every screen query: the flag returns to 0; the identifier is not given back.
    void qryAfterCancel(db::Query& dataSet);

private:
    void newRecord(db::Query& dataSet, const QString& keyTableName);
    void datedBeforePost(db::Query& dataSet, const QString& tableName, bool clampRate);
    // Refuses (message, silent abandon) a row without its date, or a reading without its vehicle.
    void requireDateAndVehicle(db::Query& dataSet, bool vehicleRequired);
    // The line for the log when the reading being saved is below the vehicle's previous one;
    // empty otherwise. Asked before the row is written, said after.
    QString lowerReadingNote(db::Query& dataSet);
    void referenceBeforePost(db::Query& dataSet, const QString& tableName);
    void datedBeforeDelete(db::Query& dataSet, const QString& tableName);
    void referenceBeforeDelete(
        db::Query& dataSet, const QString& tableName, std::initializer_list<const char*> countStatements);

    db::Query& m_qryTemp;
    KeyTable& m_keyTable;
    UserMessages& m_messages;
};

} // namespace store
