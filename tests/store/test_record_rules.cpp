// The record rules on the screen queries, over real tables: identifiers, derived fields,
// inserts and updates, link counts before deletes, and the new-record flag.

#include "store/record_rules.h"

#include "store/data_module.h"
#include "store/dataset_helpers.h"
#include "system/error.h"

#include "store_base.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using storetest::BaseFolder;
using storetest::RecordingMessages;

// Puts each test on its own base with one fill-up, number 500, which uses vehicle 1 and place 12
// and leaves place 13 free. The tests drive the screen queries through append, edit, post, cancel
// and remove, and the attached rules turn these into statements given to qryTemp. Results are read
// at three ends: the query's values and state, the text left in qryTemp, and the table files. A
// tag of 1 marks a row not yet stored, which is what makes the next post an insert and not an
// update. Refusals arrive in messages.shown, low odometer readings in messages.logLines.
class RecordRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        storetest::useRussianSettings();
        base.append(QStringLiteral("trans"), {1, QStringLiteral("Нива")});
        base.append(QStringLiteral("place"), {12, QStringLiteral("АЗС-1"), QString(), 0});
        base.append(QStringLiteral("place"), {13, QStringLiteral("Рынок"), QString(), 0});
        base.append(QStringLiteral("fuel"), {500, 1, 12, QDate(2008, 3, 15), 20080315, 40.5, 1234.5, 4});
        data.connectFolder(base.folder());
        // The key table is given its folder separately from the screen queries; new rows draw
        // their identifiers from it.
        data.dbfKeyTable.setFolder(base.folder());
        data.attachRecordRules(messages);
    }
    // The default QLocale belongs to the whole process, so the Russian one must not stay behind
    // for tests that run later.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // A failed assertion returns from this helper alone, and the calling test continues on
    // whatever row is current.
    void locate(db::Query& query, qlonglong id)
    {
        ASSERT_TRUE(store::LocateByValue(query, QStringLiteral("id"), id)) << query.name().toStdString() << " " << id;
    }

    BaseFolder base;
    store::DataModule data;
    RecordingMessages messages;
};

TEST_F(RecordRulesTest, EveryQueryHasItsTextAndFilter)
{
    EXPECT_EQ(data.qryTemp.sql(), QStringList {QStringLiteral("select 0")});
    for (db::Query* query : data.screenQueries()) {
        SCOPED_TRACE(query->name().toStdString());
        EXPECT_FALSE(query->sql().isEmpty());
        // This condition is true for any row, so filtering can be on from the start without hiding
        // anything.
        EXPECT_EQ(query->filter(), QStringLiteral("0=0"));
        EXPECT_TRUE(query->isFiltered());
        EXPECT_TRUE(query->onNewRecord && query->onBeforePost && query->onBeforeDelete && query->onAfterCancel);
        EXPECT_NO_THROW(query->open());
    }
    // Fields whose names begin with an underscore are shown on the screen but are not columns of
    // the table; the insert test below checks that they are never written.
    EXPECT_EQ(data.qryPay.fieldInfo(data.qryPay.fieldCount() - 1).name, QStringLiteral("_place"));
    EXPECT_EQ(data.dbfKeyTable.name(), QStringLiteral("dbfKeyTable"));
}

TEST_F(RecordRulesTest, NewRowsTakeConsecutiveIdentifiersOfTheirTable)
{
    data.qryFuel.open();
    data.qryFuel.append();
    EXPECT_EQ(data.qryFuel.tag(), 1);
    // The number comes from the counter and not from the stored rows: fuel already holds 500, yet
    // the first new row is 1.
    EXPECT_EQ(data.qryFuel.value(u"id").toLongLong(), 1);
    data.qryFuel.cancel(); // the identifier is not given back
    EXPECT_EQ(data.qryFuel.tag(), 0);
    // Beginning and cancelling a row leaves the file alone; the one record is still number 500.
    EXPECT_EQ(base.recordCount(QStringLiteral("fuel")), 1u);

    data.qryFuel.append();
    EXPECT_EQ(data.qryFuel.value(u"id").toLongLong(), 2);
    data.qryFuel.cancel();

    data.qryRun.open();
    data.qryRun.append();
    // Each table counts for itself, so the two numbers drawn for fuel do not move the counter of
    // run.
    EXPECT_EQ(data.qryRun.value(u"id").toLongLong(), 1);
    data.qryRun.cancel();
    EXPECT_EQ(base.counter(QStringLiteral("fuel")), 2);
    EXPECT_EQ(base.counter(QStringLiteral("run")), 1);

    // The purchase screen asks for "Pay", which finds the row "pay".
    data.qryPay.open();
    data.qryPay.append();
    EXPECT_EQ(data.qryPay.value(u"id").toLongLong(), 1);
    EXPECT_TRUE(messages.shown.empty());
    // The key table is closed again after a number is drawn. Left open, it could stand in the way
    // of the next one who needs it exclusively.
    EXPECT_FALSE(data.dbfKeyTable.isOpen());
}

TEST_F(RecordRulesTest, FuelRatingIsClampedWhenSaved)
{
    struct Case
    {
        QVariant rate;
        QVariant stored;
    };
    // Ratings run from 0 to 5. 7 is stored as 5 and -2 as 0, the two limits pass unchanged, and an
    // empty rating stays empty instead of becoming 0.
    const Case cases[] = {
        {QVariant(qlonglong(7)), QVariant(qlonglong(5))},
        {QVariant(qlonglong(-2)), QVariant(qlonglong(0))},
        {QVariant(), QVariant()},
        {QVariant(qlonglong(3)), QVariant(qlonglong(3))},
        {QVariant(qlonglong(5)), QVariant(qlonglong(5))},
        {QVariant(qlonglong(0)), QVariant(qlonglong(0))},
    };
    data.qryFuel.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate.toString().toStdString());
        data.qryFuel.append();
        const qlonglong id = data.qryFuel.value(u"id").toLongLong();
        data.qryFuel.setValue(u"date2", QDate(2009, 1, 5));
        data.qryFuel.setValue(u"rate", c.rate);
        data.qryFuel.post();
        EXPECT_EQ(data.qryFuel.tag(), 0);
        EXPECT_EQ(data.qryFuel.value(u"rate"), c.stored); // the screen shows what was stored

        const auto ids = base.column(QStringLiteral("fuel"), QStringLiteral("id"));
        const auto rates = base.column(QStringLiteral("fuel"), QStringLiteral("rate"));
        // The file keeps the rows of earlier rounds and fill-up 500, so the record is found by its
        // id and not by a fixed position.
        const qsizetype at = ids.indexOf(QVariant(id));
        // indexOf() gives -1 for a missing id, which must not reach the subscript below.
        ASSERT_GE(at, 0);
        EXPECT_EQ(rates[at], c.stored);
    }
}

TEST_F(RecordRulesTest, ANewRowIsInsertedWithEveryWritableFieldThenUpdated)
{
    data.qryRun.open();
    data.qryRun.append();
    const qlonglong id = data.qryRun.value(u"id").toLongLong();
    data.qryRun.setValue(u"trid", qlonglong(1));
    data.qryRun.setValue(u"date2", QDate(2008, 3, 15));
    data.qryRun.setValue(u"value", 123456.0);
    // date1 was never set by the test. Posting derives it from date2 as year, month and day in one
    // number: 2008, 3 and 15 give 20080315.
    data.qryRun.post();
    EXPECT_EQ(data.qryRun.tag(), 0);
    // The values are quoted as text in the Russian formats, hence 15.03.2008, and the last field
    // and the last value go without a comma. The order is that of the query's fields, where date1
    // precedes date2.
    EXPECT_EQ(data.qryTemp.sql(),
        (QStringList {u"insert into run ("_s, u"[id],"_s, u"[trid],"_s, u"[date1],"_s, u"[date2],"_s, u"[value]"_s,
            u")"_s, u"select "_s, QStringLiteral("'%1',").arg(id), u"'1',"_s, u"'20080315',"_s, u"'15.03.2008',"_s,
            u"'123456'"_s}));
    auto rows = base.liveRows(QStringLiteral("run"));
    ASSERT_EQ(rows.size(), 1u);
    // File order: id, trid, date2, date1, value.
    EXPECT_EQ(rows[0], (std::vector<QVariant> {id, qlonglong(1), QDate(2008, 3, 15), qlonglong(20080315), 123456.0}));

    // The insert has cleared the tag, so posting the same row again must give an update with its
    // id in the condition. A second insert would leave two rows in the file.
    data.qryRun.edit();
    data.qryRun.setValue(u"value", 123500.0);
    // Changing the date has to renew the key as well, otherwise date1 would go on naming the old
    // day.
    data.qryRun.setValue(u"date2", QDate(2008, 3, 16));
    data.qryRun.post();
    EXPECT_EQ(data.qryTemp.sql().first(), QStringLiteral("update run set"));
    EXPECT_EQ(data.qryTemp.sql().last(), QStringLiteral("where id = %1").arg(id));
    rows = base.liveRows(QStringLiteral("run"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<QVariant> {id, qlonglong(1), QDate(2008, 3, 16), qlonglong(20080316), 123500.0}));
}

TEST_F(RecordRulesTest, EmptyFieldsAreInsertedEmpty)
{
    data.qryPay.open();
    data.qryPay.append();
    const qlonglong id = data.qryPay.value(u"id").toLongLong();
    data.qryPay.setValue(u"date2", QDate(2009, 1, 2)); // the one field a purchase cannot go without
    // The apostrophe would end the quoted value early if it went into the statement as it is, so
    // the name is read back from the file below.
    data.qryPay.setValue(u"name", QStringLiteral("Масло O'Neil"));
    data.qryPay.post();

    // Every field of pay is named in the insert, the empty ones as NULL.
    const QStringList& lines = data.qryTemp.sql();
    // A field is looked for with and without the comma, because the last one in the list has none.
    for (const char* field :
        {"ID", "DATE2", "DATE1", "NAME", "COUNT1", "MID", "VALUE1", "PID", "WID", "TRID", "ISONE", "COMMENT"})
        EXPECT_TRUE(lines.contains(QStringLiteral("[%1],").arg(QLatin1String(field)))
            || lines.contains(QStringLiteral("[%1]").arg(QLatin1String(field))))
            << field;
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QLatin1String("[_")));
    // Four of the twelve fields have values: id, both dates and the name. Of the eight empty ones
    // the last in the list may lack its comma, which leaves at least seven.
    EXPECT_GE(lines.count(QStringLiteral("NULL,")), 7);

    const auto rows = base.liveRows(QStringLiteral("pay"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toLongLong(), id);
    EXPECT_EQ(rows[0][1].toDate(), QDate(2009, 1, 2));
    EXPECT_EQ(rows[0][2].toLongLong(), 20090102);
    EXPECT_EQ(rows[0][3].toString(), QStringLiteral("Масло O'Neil"));
    // The first four columns are checked above, so this covers the eight that were left empty.
    // None may turn into 0 or false on the way.
    for (std::size_t f = 4; f < rows[0].size(); ++f)
        EXPECT_TRUE(rows[0][f].isNull()) << f;
    EXPECT_EQ(data.qryPay.value(u"date1").toLongLong(), 20090102);
}

TEST_F(RecordRulesTest, ADatedRowWithoutItsDateOrAReadingWithoutItsVehicleIsRefusedUnwritten)
{
    struct Case
    {
        db::Query* query;
        bool dated;
        bool withVehicle;
        const char16_t* refusal; // nullptr: saved
    };
    const Case cases[] = {
        {&data.qryFuel, false, true, store::kNoDateMessage},
        {&data.qryRun, false, true, store::kNoDateMessage},
        {&data.qryPay, false, true, store::kNoDateMessage},
        {&data.qryRun, true, false, store::kNoVehicleMessage},
        {&data.qryRun, false, false, store::kNoDateMessage}, // the date is asked for first
        // A fill-up or purchase for no vehicle in particular is the user's choice, as before.
        {&data.qryFuel, true, false, nullptr},
        {&data.qryPay, true, false, nullptr},
    };
    for (const Case& c : cases) {
        db::Query& query = *c.query;
        SCOPED_TRACE(query.name().toStdString() + (c.dated ? " dated" : " undated")
            + (c.withVehicle ? " with vehicle" : " without vehicle"));
        // The table name is the query name without its first three letters: qryFuel gives fuel.
        const QString table = query.name().mid(3).toLower();
        // Counted anew for each case, because rows saved by earlier cases stay in the tables.
        const std::size_t rowsBefore = base.liveRows(table).size();
        messages.shown.clear();
        query.open();
        query.append();
        // Set in either case, so the result does not depend on what a new row starts with.
        query.setValue(u"trid", c.withVehicle ? QVariant(qlonglong(1)) : QVariant());
        if (c.dated)
            query.setValue(u"date2", QDate(2009, 2, 3));
        // A known text is put in place first; finding it unchanged after the post shows that no
        // statement was prepared.
        data.qryTemp.sql() = QStringList {u"select 0"_s};
        query.post();
        if (c.refusal == nullptr) {
            EXPECT_TRUE(messages.shown.empty());
            EXPECT_EQ(query.state(), db::QueryState::Browse);
            EXPECT_EQ(base.liveRows(table).size(), rowsBefore + 1);
            continue;
        }
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, QString::fromUtf16(c.refusal));
        // Nothing asked of the data source, nothing written; the row stays open as an insert.
        EXPECT_EQ(data.qryTemp.sql(), QStringList {u"select 0"_s});
        EXPECT_EQ(base.liveRows(table).size(), rowsBefore);
        EXPECT_EQ(query.state(), db::QueryState::Insert);
        // The flag has to survive the refusal. Were it cleared, the completed row would be posted
        // as an update of an id that is not in the table, and nothing would be stored.
        EXPECT_EQ(query.tag(), 1);
        // Completing the row saves it as the insert it was.
        query.setValue(u"trid", qlonglong(1));
        query.setValue(u"date2", QDate(2009, 2, 4));
        query.post();
        EXPECT_EQ(query.state(), db::QueryState::Browse);
        EXPECT_EQ(base.liveRows(table).size(), rowsBefore + 1);
    }
}

TEST_F(RecordRulesTest, AStoredRowWithoutADateIsReadAndMustGetOneWhenChanged)
{
    base.append(QStringLiteral("fuel"), {501, 1, 12, QVariant(), 18991230, 10.0, 500.0, 3});
    data.qryFuel.open();
    locate(data.qryFuel, 501);
    EXPECT_TRUE(data.qryFuel.value(u"date2").isNull());
    EXPECT_EQ(data.qryFuel.value(u"volume").toDouble(), 10.0);
    // The date itself is not touched here. The rule looks at the whole row, so changing the volume
    // alone is enough to ask for the missing date.
    data.qryFuel.edit();
    data.qryFuel.setValue(u"volume", 11.0);
    data.qryFuel.post();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QString::fromUtf16(store::kNoDateMessage));
    EXPECT_EQ(data.qryFuel.state(), db::QueryState::Edit);
    // It can still be deleted.
    data.qryFuel.cancel();
    // Deleting asks for no date. The one live row left is fill-up 500.
    data.qryFuel.remove();
    EXPECT_EQ(base.liveRows(QStringLiteral("fuel")).size(), 1u);
}

TEST_F(RecordRulesTest, AReadingBelowTheVehiclesPreviousOneIsSavedAndLogged)
{
    base.append(QStringLiteral("trans"), {2, QStringLiteral("Волга")});
    data.qryRun.open();
    // Returns the new row's id and leaves the cursor on that row, which the loop below relies on
    // when it deletes it.
    const auto postReading = [this](qlonglong vehicle, const QDate& date, double reading) {
        data.qryRun.append();
        const qlonglong id = data.qryRun.value(u"id").toLongLong();
        data.qryRun.setValue(u"trid", vehicle);
        data.qryRun.setValue(u"date2", date);
        data.qryRun.setValue(u"value", reading);
        data.qryRun.post();
        return id;
    };
    postReading(1, QDate(2026, 10, 1), 52150);
    postReading(2, QDate(2026, 10, 5), 90000);
    postReading(1, QDate(2026, 10, 9), 52300);
    // 52300 for vehicle 1 follows 90000 for vehicle 2 without a log line, so the starting readings
    // already show that vehicles are kept apart.
    ASSERT_TRUE(messages.logLines.isEmpty());
    struct Case
    {
        qlonglong vehicle;
        QDate date;
        double reading;
        const char* logLine; // empty: nothing logged
    };
    // Each reading is compared with the latest one of the same vehicle up to its own date. 5215 on
    // 3 October meets the 52150 of 1 October, not the 52300 of 9 October; 52299 on 20 October is
    // one below 52300 and is logged. Vehicle 2 has nothing before 5 October, so 60000 on the 4th
    // passes.
    const Case cases[] = {
        {1, QDate(2026, 10, 3), 5215, "Пробег 5 215 км на 03.10.2026 меньше предыдущего показания этого транспорта: "
                                      "52 150 км на 01.10.2026."},
        {1, QDate(2026, 10, 20), 52299, "Пробег 52 299 км на 20.10.2026 меньше предыдущего показания этого "
                                        "транспорта: 52 300 км на 09.10.2026."},
        {1, QDate(2026, 10, 9), 52200, "Пробег 52 200 км на 09.10.2026 меньше предыдущего показания этого транспорта: "
                                       "52 300 км на 09.10.2026."}, // the same day, entered after
        {1, QDate(2026, 10, 3), 52150, ""}, // equal is no fault
        {1, QDate(2026, 9, 1), 100, ""}, // nothing before it
        {2, QDate(2026, 10, 6), 60000, "Пробег 60 000 км на 06.10.2026 меньше предыдущего показания этого "
                                       "транспорта: 90 000 км на 05.10.2026."},
        {2, QDate(2026, 10, 4), 60000, ""}, // the other car's readings do not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vehicle) + " " + c.date.toString().toStdString());
        messages.logLines.clear();
        const qlonglong id = postReading(c.vehicle, c.date, c.reading);
        EXPECT_EQ(data.qryRun.state(), db::QueryState::Browse);
        const auto ids = base.column(QStringLiteral("run"), QStringLiteral("id"));
        EXPECT_TRUE(ids.contains(QVariant(id))) << "saved all the same";
        if (*c.logLine == '\0')
            EXPECT_TRUE(messages.logLines.isEmpty()) << messages.logLines.join(u'|').toStdString();
        else
            EXPECT_EQ(messages.logLines, QStringList {QString::fromUtf8(c.logLine)});
        data.qryRun.remove(); // each case against the three readings alone
    }
    // A low reading is reported in the log alone; no message interrupts the user.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RecordRulesTest, APurchaseKeepsEveryKindOfValue)
{
    // The quotes and the line break both have to come through the statement and back unchanged.
    const QString comment = QStringLiteral("Замена в сервисе 'Мотор',\nгарантия 1 год");
    data.qryPay.open();
    data.qryPay.append();
    const qlonglong id = data.qryPay.value(u"id").toLongLong();
    data.qryPay.setValue(u"date2", QDate(2009, 12, 31));
    data.qryPay.setValue(u"name", QStringLiteral("Ремень ГРМ"));
    data.qryPay.setValue(u"count1", 2.5);
    data.qryPay.setValue(u"mid", qlonglong(1));
    data.qryPay.setValue(u"value1", 1234.56);
    data.qryPay.setValue(u"pid", qlonglong(13));
    // Zero is a value here and must come back as 0, not as an empty field.
    data.qryPay.setValue(u"wid", qlonglong(0));
    data.qryPay.setValue(u"trid", qlonglong(1));
    data.qryPay.setValue(u"isone", true);
    data.qryPay.setValue(u"comment", comment);
    data.qryPay.post();
    // The fraction is written with the decimal comma of the Russian settings and still has to be
    // stored as 1234.56.
    EXPECT_TRUE(data.qryTemp.sql().contains(QStringLiteral("'1234,56',")));
    EXPECT_TRUE(data.qryTemp.sql().contains(QStringLiteral("'True',")));

    const auto rows = base.liveRows(QStringLiteral("pay"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0],
        (std::vector<QVariant> {id, QDate(2009, 12, 31), qlonglong(20091231), QStringLiteral("Ремень ГРМ"), 2.5,
            qlonglong(1), 1234.56, qlonglong(13), qlonglong(0), qlonglong(1), true, comment}));

    // Unchecking and clearing are written too.
    data.qryPay.edit();
    data.qryPay.setValue(u"isone", false);
    data.qryPay.setValue(u"comment", QVariant());
    data.qryPay.post();
    EXPECT_EQ(base.column(QStringLiteral("pay"), QStringLiteral("isone")), QVariantList {false});
    EXPECT_TRUE(base.column(QStringLiteral("pay"), QStringLiteral("comment")).value(0).isNull());
}

TEST_F(RecordRulesTest, AFailedInsertKeepsTheFlagAndIsRetriedAsAnInsert)
{
    data.qryFuel.open();
    data.qryFuel.append();
    data.qryFuel.setValue(u"date2", QDate(2010, 6, 1));
    data.qryFuel.setValue(u"volume", 123456789012.0); // does not fit the field
    EXPECT_THROW(data.qryFuel.post(), rulmo::Error);
    // Posting may clear the flag only once the row is stored. The query also stays in the insert
    // state, so the user can correct the value and post the same row again.
    EXPECT_EQ(data.qryFuel.tag(), 1);
    EXPECT_EQ(data.qryFuel.state(), db::QueryState::Insert);
    // The failed insert leaves no partial record behind.
    EXPECT_EQ(base.recordCount(QStringLiteral("fuel")), 1u);

    data.qryFuel.setValue(u"volume", 40.0);
    data.qryFuel.post();
    EXPECT_EQ(data.qryFuel.tag(), 0);
    // In file order: fill-up 500 comes first with 40.5, then the row saved on the second attempt.
    EXPECT_EQ(base.column(QStringLiteral("fuel"), QStringLiteral("volume")), (QVariantList {40.5, 40.0}));
}

TEST_F(RecordRulesTest, AFailedUpdateKeepsTheRowBeingEdited)
{
    data.qryFuel.open();
    locate(data.qryFuel, 500);
    data.qryFuel.edit();
    // Too large for the field, so the write fails after the edit has begun. The tag stays 0, which
    // keeps a later attempt an update.
    data.qryFuel.setValue(u"sum1", 1.0e13);
    EXPECT_THROW(data.qryFuel.post(), rulmo::Error);
    EXPECT_EQ(data.qryFuel.tag(), 0);
    EXPECT_EQ(data.qryFuel.state(), db::QueryState::Edit);
    EXPECT_EQ(base.column(QStringLiteral("fuel"), QStringLiteral("sum1")), (QVariantList {1234.5}));
}

TEST_F(RecordRulesTest, ReservedRowsAreNeverWritten)
{
    data.qryTrans.open();
    // Row 0 comes with the base and stands for all vehicles. Posting it raises no error, but the
    // file keeps the old name.
    locate(data.qryTrans, 0);
    data.qryTrans.edit();
    data.qryTrans.setValue(u"name", QStringLiteral("Все"));
    data.qryTrans.post();
    EXPECT_EQ(data.qryTrans.value(u"name").toString(), QStringLiteral("Все")); // shown changed
    EXPECT_EQ(base.column(QStringLiteral("trans"), QStringLiteral("name")),
        (QVariantList {QStringLiteral("<Все>"), QStringLiteral("Нива")}));

    // The same change on an ordinary row is written, so it is the number 0 that holds the first
    // one back.
    locate(data.qryTrans, 1);
    data.qryTrans.edit();
    data.qryTrans.setValue(u"name", QStringLiteral("Нива 4x4"));
    data.qryTrans.post();
    EXPECT_EQ(base.column(QStringLiteral("trans"), QStringLiteral("name")),
        (QVariantList {QStringLiteral("<Все>"), QStringLiteral("Нива 4x4")}));
}

TEST_F(RecordRulesTest, DeletingAUsedPlaceIsRefused)
{
    data.qryPlace.open();
    locate(data.qryPlace, 12);
    data.qryPlace.remove();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Record contented in linked tables! Delete canceled! "));
    EXPECT_TRUE(messages.shown[0].caption.isEmpty());
    // qryTemp keeps the last statement it was given: the count that found fill-up 500. No delete
    // came after it.
    EXPECT_EQ(data.qryTemp.sql(), QStringList {QStringLiteral("select count(*) from fuel where pid = 12")});
    EXPECT_EQ(data.qryPlace.recordCount(), 3);
    EXPECT_EQ(data.qryPlace.value(u"id").toLongLong(), 12);
    // The place is still in the file as well, and the cursor has not moved from it.
    EXPECT_EQ(base.column(QStringLiteral("place"), QStringLiteral("id")), (QVariantList {0, 12, 13}));
}

TEST_F(RecordRulesTest, DeletingAnUnusedPlaceRemovesIt)
{
    data.qryPlace.open();
    locate(data.qryPlace, 13);
    data.qryPlace.remove();
    EXPECT_TRUE(messages.shown.empty());
    // Nothing refers to place 13, so the delete follows, limited to this one id.
    EXPECT_EQ(data.qryTemp.sql(), (QStringList {u"delete from place"_s, u"where id = 13"_s}));
    EXPECT_EQ(data.qryPlace.recordCount(), 2);
    EXPECT_EQ(base.column(QStringLiteral("place"), QStringLiteral("id")), (QVariantList {0, 12}));
}

TEST_F(RecordRulesTest, ARefusedDeleteCancelsThePendingEdit)
{
    data.qryPlace.open();
    locate(data.qryPlace, 12);
    data.qryPlace.edit();
    data.qryPlace.setValue(u"name", QStringLiteral("АЗС-2"));
    // Removing with an edit under way neither saves the edit nor leaves it open: the refusal
    // brings back the stored name and the browse state.
    data.qryPlace.remove();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(data.qryPlace.state(), db::QueryState::Browse);
    EXPECT_EQ(data.qryPlace.value(u"name").toString(), QStringLiteral("АЗС-1"));
    EXPECT_EQ(base.column(QStringLiteral("place"), QStringLiteral("name")),
        (QVariantList {QStringLiteral("<Не указано>"), QStringLiteral("АЗС-1"), QStringLiteral("Рынок")}));
}

TEST_F(RecordRulesTest, ReservedRowsAreNeverDeleted)
{
    // No fill-up or purchase refers to place 0, so its refusal comes from the number itself and
    // not from a link that was counted.
    for (db::Query* query : {&data.qryPlace, &data.qryPlaceType, &data.qryWork, &data.qryWorkType, &data.qryTrans}) {
        SCOPED_TRACE(query->name().toStdString());
        messages.shown.clear();
        query->open();
        locate(*query, 0);
        const int rows = query->recordCount();
        query->remove();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, QStringLiteral("Record contented in linked tables! Delete canceled! "));
        EXPECT_EQ(query->recordCount(), rows);
    }
    for (const char* table : {"place", "ptype", "work", "wtype", "trans"})
        EXPECT_TRUE(base.column(QString::fromLatin1(table), QStringLiteral("id")).contains(QVariant(0))) << table;
}

TEST_F(RecordRulesTest, LinksAreCountedForEveryReferenceTable)
{
    base.append(QStringLiteral("ptype"), {3, QStringLiteral("АЗС")});
    base.append(QStringLiteral("ptype"), {4, QStringLiteral("Магазин")});
    base.append(QStringLiteral("place"), {14, QStringLiteral("Лукойл"), QString(), 3});
    base.append(QStringLiteral("wtype"), {6, QStringLiteral("ТО")});
    base.append(QStringLiteral("wtype"), {7, QStringLiteral("Ремонт")});
    base.append(QStringLiteral("work"), {8, QStringLiteral("Масло"), 10000, 1, QString(), 6, 1});
    base.append(QStringLiteral("work"), {9, QStringLiteral("Фильтр"), 20000, 2, QString(), 6, 1});
    // This purchase ties up unit 2, place 13 and job 8. Unit 3 and job 9 stay free, and so does
    // place 14, which no purchase or fill-up names.
    base.append(QStringLiteral("pay"), {2, QDate(2009, 1, 5), 20090105, QStringLiteral("Масло"), 4, 2, 900, 13, 8, 1});

    struct Case
    {
        db::Query* query;
        qlonglong used;
        qlonglong unused;
        const char* table;
    };
    // The order matters: place 14 is deleted by the second case, and after that nothing would keep
    // place type 3 from being deleted. Job 8 survives its own case and goes on holding work type 6
    // for the next.
    const Case cases[] = {
        {&data.qryPlaceType, 3, 4, "ptype"}, // before place 14, which uses type 3, goes
        {&data.qryPlace, 13, 14, "place"}, // used by a purchase only
        {&data.qryWork, 8, 9, "work"},
        {&data.qryWorkType, 6, 7, "wtype"},
        {&data.qryMetric, 2, 3, "metric"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        messages.shown.clear();
        c.query->open();
        locate(*c.query, c.used);
        c.query->remove();
        EXPECT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(base.column(QString::fromLatin1(c.table), QStringLiteral("id")).contains(QVariant(c.used)));

        // The refusal has to be cleared away, or the check for a silent delete would see the
        // message of the first half.
        messages.shown.clear();
        locate(*c.query, c.unused);
        c.query->remove();
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_FALSE(base.column(QString::fromLatin1(c.table), QStringLiteral("id")).contains(QVariant(c.unused)));
    }
}

TEST_F(RecordRulesTest, AVehicleInUseIsKept)
{
    base.append(QStringLiteral("trans"), {2, QStringLiteral("Газель")});
    base.append(QStringLiteral("trans"), {3, QStringLiteral("Волга")});
    // Ties up vehicle 2 through run alone. Vehicle 1 is held by fill-up 500, and vehicle 3 by
    // nothing.
    base.append(QStringLiteral("run"), {4, 2, QDate(2009, 1, 5), 20090105, 1000});
    data.qryTrans.open();

    for (qlonglong used : {1, 2}) { // by a fill-up, by an odometer reading
        messages.shown.clear();
        locate(data.qryTrans, used);
        data.qryTrans.remove();
        EXPECT_EQ(messages.shown.size(), 1u) << used;
    }
    EXPECT_EQ(base.column(QStringLiteral("trans"), QStringLiteral("id")), (QVariantList {0, 1, 2, 3}));

    messages.shown.clear();
    locate(data.qryTrans, 3);
    data.qryTrans.remove();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(base.column(QStringLiteral("trans"), QStringLiteral("id")), (QVariantList {0, 1, 2}));
}

TEST_F(RecordRulesTest, DatedRowsAreDeletedWithoutACheck)
{
    data.qryFuel.open();
    locate(data.qryFuel, 500);
    data.qryFuel.remove();
    EXPECT_TRUE(messages.shown.empty());
    // The text is the delete itself, and no message was shown, although the fill-up names a
    // vehicle and a place. Links hold the rows they point to, not the row that carries them.
    EXPECT_EQ(data.qryTemp.sql(), (QStringList {u"delete from fuel"_s, u"where id = 500"_s}));
    EXPECT_TRUE(base.liveRows(QStringLiteral("fuel")).empty());
    EXPECT_EQ(data.qryFuel.recordCount(), 0);
}

TEST_F(RecordRulesTest, NoCounterNoNewRow)
{
    // Only eight counters: "pay" is gone.
    {
        // The inner block closes the file before the append. Still held exclusively, it would make
        // the append throw, as the next test shows, and the missing counter would not be reached.
        auto keys = dbase::Table::open(base.path(QStringLiteral("keytable")), dbase::OpenMode::Exclusive);
        for (std::uint32_t r = 0; r < keys->recordCount(); ++r) {
            if (keys->value(r, 0).toString() == QStringLiteral("pay"))
                keys->setDeleted(r, true);
        }
    }
    data.qryPay.open();
    // A missing counter is reported by a message and not by an exception. The begun row is
    // dropped, and the query returns to browsing with its tag at 0.
    data.qryPay.append();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Error"));
    // The message names the table as the purchase screen asks for it, with a capital letter,
    // although the row is stored as pay.
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Not found table name Pay in Key table dbfKeyTable! "));
    EXPECT_EQ(data.qryPay.state(), db::QueryState::Browse);
    EXPECT_EQ(data.qryPay.recordCount(), 0);
    EXPECT_EQ(data.qryPay.tag(), 0);
    EXPECT_FALSE(data.dbfKeyTable.isOpen());
}

TEST_F(RecordRulesTest, AHeldKeyTableBeginsNoRow)
{
    // Held until the end of the test, so the rule cannot open the table to draw a number.
    auto holder = dbase::Table::open(base.path(QStringLiteral("keytable")), dbase::OpenMode::Exclusive);
    data.qryRun.open();
    // Here the error reaches the caller, unlike a missing counter. The checks below make sure that
    // no half-begun row without an identifier stays on the screen.
    EXPECT_THROW(data.qryRun.append(), rulmo::FileError);
    EXPECT_EQ(data.qryRun.state(), db::QueryState::Browse);
    EXPECT_EQ(data.qryRun.recordCount(), 0);
    EXPECT_EQ(data.qryRun.tag(), 0);
}

} // namespace
