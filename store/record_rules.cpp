/*
 * Turns the begin, post, delete and cancel events of a data set's row into key requests, checks
 * and record statements. The handlers at the end supply a table name, a clamp flag or count
 * statements; the shared methods before them do the work. The data set's tag carries state between
 * events: beginning a row sets it to 1, the next post reads it to choose insert or update, and a
 * completed post or a cancel returns it to 0. One scratch query serves both the look-ups and the
 * statements, so a look-up's result must be read before the next statement runs.
 */
#include "store/record_rules.h"

#include "db/query/query.h"
#include "store/dataset_helpers.h"
#include "store/key_table.h"
#include "store/user_messages.h"

#include <cmath>

namespace store {

namespace {

const QString kId = QStringLiteral("id");

} // namespace

// All four texts go into a single arg call, so a percent sign inside one of them cannot be taken
// for a later placeholder. The numbers are trimmed because the sentence supplies its own blanks
// around them.
QString LowerReadingLogLine(qlonglong reading, const QDate& date, qlonglong previous, const QDate& previousDate)
{
    const QString pattern = QString::fromLatin1(kCountFormat);
    const QString dateFormat = QString::fromLatin1(kDisplayDateQtFormat);
    return QStringLiteral("Пробег %1 км на %2 меньше предыдущего показания этого транспорта: %3 км на %4.")
        .arg(FormatNumberPattern(double(reading), pattern).trimmed(), date.toString(dateFormat),
            FormatNumberPattern(double(previous), pattern).trimmed(), previousDate.toString(dateFormat));
}

RecordRules::RecordRules(db::Query& qryTemp, KeyTable& dbfKeyTable, UserMessages& messages)
    : m_qryTemp(qryTemp)
    , m_keyTable(dbfKeyTable)
    , m_messages(messages)
{
}

// The key table is open just while the identifier is fetched. If setValue throws after that, the
// handler closes the table a second time, so close must accept a table that is already closed.
void RecordRules::newRecord(db::Query& dataSet, const QString& keyTableName)
{
    dataSet.setTag(1);
    try {
        m_keyTable.open();
        const int id = GetNextId(m_keyTable, keyTableName, kId, m_messages);
        m_keyTable.close();
        dataSet.setValue(kId, QVariant(qlonglong(id)));
    } catch (...) {
        // A row that never got its identifier must not be saved later as an insert.
        m_keyTable.close();
        // With the flag still at 1, a later post would choose an insert for a row without an
        // identifier.
        dataSet.setTag(0);
        throw;
    }
}

// The date is tested first, so a row lacking both date and vehicle gets the message about the date
// alone. A NULL date converts to an invalid QDate and is refused by the same test.
void RecordRules::requireDateAndVehicle(db::Query& dataSet, bool vehicleRequired)
{
    const QString* refusal = nullptr;
    static const QString noDate = QString::fromUtf16(kNoDateMessage);
    static const QString noVehicle = QString::fromUtf16(kNoVehicleMessage);
    if (!dataSet.value(dataSet.fieldByName(u"date2")).toDate().isValid())
        refusal = &noDate;
    else if (vehicleRequired && dataSet.value(dataSet.fieldByName(u"trid")).isNull())
        refusal = &noVehicle;
    if (refusal == nullptr)
        return;
    m_messages.showMessage(QString(), *refusal);
    throw db::Abort {};
}

// Returns early, without touching the scratch query, when the vehicle, the reading or the date is
// missing: there is nothing to compare. Otherwise it overwrites the scratch query's text and
// result.
QString RecordRules::lowerReadingNote(db::Query& dataSet)
{
    const QVariant vehicle = dataSet.value(dataSet.fieldByName(u"trid"));
    const QVariant reading = dataSet.value(dataSet.fieldByName(u"value"));
    const QDate date = dataSet.value(dataSet.fieldByName(u"date2")).toDate();
    if (vehicle.isNull() || reading.isNull() || !date.isValid())
        return {};
    // The reading before this one: the latest earlier day, and on the same day the one entered before.
    const QString day = DateToKeyText(date);
    // The identifier orders the readings of one day. For a row with id 7, the same day's rows 5
    // and 6 count as earlier and row 9 does not.
    const QString id = QString::number(dataSet.value(dataSet.fieldByName(kId)).toLongLong());
    m_qryTemp.close();
    m_qryTemp.sql().clear();
    // The descending order makes "top 1" the nearest earlier reading rather than an arbitrary one.
    // Readings without a value are left out, so a gap does not hide the last known figure.
    m_qryTemp.sql() << QStringLiteral("select top 1 value, date2 from run where trid = %1 and value is not null")
                           .arg(vehicle.toLongLong())
                    << QStringLiteral("and (date1 < %1 or (date1 = %1 and id < %2))").arg(day, id)
                    << QStringLiteral("order by date1 desc, id desc");
    m_qryTemp.open();
    // A vehicle's first reading has nothing before it and gives no note.
    if (m_qryTemp.isEmpty())
        return {};
    const double previous = m_qryTemp.value(0).toDouble();
    // The comparison uses the unrounded values; rounding serves the text alone. After 120500, a
    // reading of 12050 gives a note, while a second 120500 does not.
    if (reading.toDouble() >= previous)
        return {};
    return LowerReadingLogLine(qlonglong(std::llround(reading.toDouble())), date, qlonglong(std::llround(previous)),
        m_qryTemp.value(1).toDate());
}

// The steps depend on their order: the check guarantees a valid date for the key, the note is
// taken before the scratch query is reused for the write, and the derived fields are set before
// the statement is built. The table name is compared case-sensitively with "run", which switches
// on the vehicle check and the note.
void RecordRules::datedBeforePost(db::Query& dataSet, const QString& tableName, bool clampRate)
{
    requireDateAndVehicle(dataSet, tableName == u"run");
    const QString note = tableName == u"run" ? lowerReadingNote(dataSet) : QString();
    const int date2 = dataSet.fieldByName(u"date2");
    const int date1 = dataSet.fieldByName(u"date1");
    // date1 is recomputed from date2 at each post, so an edited date cannot leave an old key
    // behind for the look-ups that compare date1.
    dataSet.setValue(date1, QVariant(qlonglong(DateToKey(dataSet.value(date2).toDate()))));
    // Limits the rate to 0 through 5: 7 becomes 5, -2 becomes 0, 3.5 stays as it is. A NULL rate
    // stays NULL instead of turning into 0.
    if (clampRate) {
        const int rate = dataSet.fieldByName(u"rate");
        const QVariant value = dataSet.value(rate);
        if (!value.isNull()) {
            if (value.toDouble() > 5)
                dataSet.setValue(rate, QVariant(qlonglong(5)));
            if (dataSet.value(rate).toDouble() < 0)
                dataSet.setValue(rate, QVariant(qlonglong(0)));
        }
    }
    ExecRecordStatement(
        dataSet, m_qryTemp, tableName, dataSet.tag() == 1 ? StatementKind::Insert : StatementKind::Update, kId);
    // Reached when the statement did not throw. After a failure the flag keeps its value, so a new
    // row posted again is still an insert, and the note is not logged for a row that was not
    // written.
    dataSet.setTag(0);
    if (!note.isEmpty())
        m_messages.log(note);
}

void RecordRules::referenceBeforePost(db::Query& dataSet, const QString& tableName)
{
    // The reserved row (id 0) is kept in the buffer as changed but never written.
    if (dataSet.value(dataSet.fieldByName(kId)).toLongLong() != 0)
        ExecRecordStatement(
            dataSet, m_qryTemp, tableName, dataSet.tag() == 1 ? StatementKind::Insert : StatementKind::Update, kId);
    // Cleared for the reserved row too, although nothing was written for it.
    dataSet.setTag(0);
}

// Dated rows are deleted without a link count, unlike the reference rows below.
void RecordRules::datedBeforeDelete(db::Query& dataSet, const QString& tableName)
{
    ExecRecordStatement(dataSet, m_qryTemp, tableName, StatementKind::Delete, kId);
}

// Each count statement must end right where the identifier belongs, because the number is appended
// to its text. The counts are added up: two purchases and one fill-up give 3, and one link is
// enough to refuse. Row 0 is refused even with no links.
void RecordRules::referenceBeforeDelete(
    db::Query& dataSet, const QString& tableName, std::initializer_list<const char*> countStatements)
{
    const qlonglong id = dataSet.value(dataSet.fieldByName(kId)).toLongLong();
    qlonglong linkCount = 0;
    for (const char* statement : countStatements) {
        m_qryTemp.close();
        m_qryTemp.sql().clear();
        m_qryTemp.sql() << QString::fromLatin1(statement) + QString::number(id);
        m_qryTemp.open();
        linkCount += m_qryTemp.value(0).toLongLong();
    }
    if (linkCount > 0 || id == 0) {
        m_messages.showMessage(QString(), QString::fromLatin1(kLinkedRecordsMessage));
        // An open edit or insert is dropped before the abandon, whereas a row refused at post
        // stays open for correction.
        if (dataSet.state() == db::QueryState::Edit || dataSet.state() == db::QueryState::Insert)
            dataSet.cancel();
        throw db::Abort {};
    }
    ExecRecordStatement(dataSet, m_qryTemp, tableName, StatementKind::Delete, kId);
}

// Without this reset, cancelling a new row would leave the flag at 1, and the next edit of an
// existing row would be posted as an insert.
void RecordRules::qryAfterCancel(db::Query& dataSet)
{
    dataSet.setTag(0);
}

void RecordRules::qryFuelNewRecord(db::Query& dataSet)
{
    newRecord(dataSet, QStringLiteral("fuel"));
}

void RecordRules::qryRunNewRecord(db::Query& dataSet)
{
    newRecord(dataSet, QStringLiteral("run"));
}

// The key is requested as "Pay" with a capital, while the post and delete handlers pass "pay" as
// the table name.
void RecordRules::qryPayNewRecord(db::Query& dataSet)
{
    newRecord(dataSet, QStringLiteral("Pay"));
}

void RecordRules::qryPlaceNewRecord(db::Query& dataSet)
{
    newRecord(dataSet, QStringLiteral("place"));
}

void RecordRules::qryPlaceTypeNewRecord(db::Query& dataSet)
{
    newRecord(dataSet, QStringLiteral("ptype"));
}

void RecordRules::qryWorkNewRecord(db::Query& dataSet)
{
    newRecord(dataSet, QStringLiteral("work"));
}

void RecordRules::qryWorkTypeNewRecord(db::Query& dataSet)
{
    newRecord(dataSet, QStringLiteral("wtype"));
}

void RecordRules::qryMetricNewRecord(db::Query& dataSet)
{
    newRecord(dataSet, QStringLiteral("metric"));
}

void RecordRules::qryTransNewRecord(db::Query& dataSet)
{
    newRecord(dataSet, QStringLiteral("trans"));
}

// Fuel is the one table whose rate is clamped.
void RecordRules::qryFuelBeforePost(db::Query& dataSet)
{
    datedBeforePost(dataSet, QStringLiteral("fuel"), true);
}

void RecordRules::qryRunBeforePost(db::Query& dataSet)
{
    datedBeforePost(dataSet, QStringLiteral("run"), false);
}

// A purchase needs a date but may be saved without a vehicle, since that check applies to "run".
void RecordRules::qryPayBeforePost(db::Query& dataSet)
{
    datedBeforePost(dataSet, QStringLiteral("pay"), false);
}

void RecordRules::qryPlaceBeforePost(db::Query& dataSet)
{
    referenceBeforePost(dataSet, QStringLiteral("place"));
}

void RecordRules::qryPlaceTypeBeforePost(db::Query& dataSet)
{
    referenceBeforePost(dataSet, QStringLiteral("ptype"));
}

// Jobs take the reference path: no date or vehicle is required here and no date1 is derived.
void RecordRules::qryWorkBeforePost(db::Query& dataSet)
{
    referenceBeforePost(dataSet, QStringLiteral("work"));
}

void RecordRules::qryWorkTypeBeforePost(db::Query& dataSet)
{
    referenceBeforePost(dataSet, QStringLiteral("wtype"));
}

void RecordRules::qryMetricBeforePost(db::Query& dataSet)
{
    referenceBeforePost(dataSet, QStringLiteral("metric"));
}

void RecordRules::qryTransBeforePost(db::Query& dataSet)
{
    referenceBeforePost(dataSet, QStringLiteral("trans"));
}

void RecordRules::qryFuelBeforeDelete(db::Query& dataSet)
{
    datedBeforeDelete(dataSet, QStringLiteral("fuel"));
}

void RecordRules::qryRunBeforeDelete(db::Query& dataSet)
{
    datedBeforeDelete(dataSet, QStringLiteral("run"));
}

void RecordRules::qryPayBeforeDelete(db::Query& dataSet)
{
    datedBeforeDelete(dataSet, QStringLiteral("pay"));
}

void RecordRules::qryPlaceBeforeDelete(db::Query& dataSet)
{
    referenceBeforeDelete(dataSet, QStringLiteral("place"),
        {"select count(*) from pay where pid = ", "select count(*) from fuel where pid = "});
}

// Types are protected by the rows that use them: a place type by places here, a work type by jobs
// below.
void RecordRules::qryPlaceTypeBeforeDelete(db::Query& dataSet)
{
    referenceBeforeDelete(dataSet, QStringLiteral("ptype"), {"select count(*) from place where ptid = "});
}

void RecordRules::qryWorkBeforeDelete(db::Query& dataSet)
{
    referenceBeforeDelete(dataSet, QStringLiteral("work"), {"select count(*) from pay where wid = "});
}

void RecordRules::qryWorkTypeBeforeDelete(db::Query& dataSet)
{
    referenceBeforeDelete(dataSet, QStringLiteral("wtype"), {"select count(*) from work where wtid = "});
}

void RecordRules::qryMetricBeforeDelete(db::Query& dataSet)
{
    referenceBeforeDelete(dataSet, QStringLiteral("metric"), {"select count(*) from pay where mid = "});
}

void RecordRules::qryTransBeforeDelete(db::Query& dataSet)
{
    // A vehicle still named by purchases, fill-ups, readings or jobs is kept, as every other
    // referenced row is: deleting it would leave those rows pointing at nothing.
    referenceBeforeDelete(dataSet, QStringLiteral("trans"),
        {"select count(*) from pay where trid = ", "select count(*) from fuel where trid = ",
            "select count(*) from run where trid = ", "select count(*) from work where trid = "});
}

} // namespace store
