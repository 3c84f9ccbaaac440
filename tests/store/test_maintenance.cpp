// Packing the table files and clearing the database, over real tables; the packed files are
// read back with python3-dbfread.

#include "store/maintenance.h"

#include "store/data_module.h"
#include "store/dataset_helpers.h"
#include "store/program_state.h"
#include "system/error.h"

#include "store_base.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

using storetest::BaseFolder;
using storetest::RecordingMessages;

// The recorded questions are compared with these texts in full, so a change of one letter or space
// in the program has to be repeated here.
const QString kPackQuestion = QStringLiteral("Вы точно хотите сжать таблицу?");
const QString kClearQuestion1 = QStringLiteral("Вы точно хотите удалить ВСЮ информацию из базы даныых ?");
const QString kClearQuestion2 = QStringLiteral("Продолжить удаление ВСЕЙ информации из базы данных ?");

// EXPECT is used because the ASSERT macros return without a value and do not compile in a function
// that returns one. If the file cannot be opened, the failure is recorded and the result is empty.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// readWithDbfread delivers strings, so the identifiers are turned into text before the two lists
// are compared.
QStringList idsAsText(const QVariantList& ids)
{
    QStringList out;
    for (const QVariant& id : ids)
        out << QString::number(id.toLongLong());
    return out;
}

// Each case starts from tables holding both live and deleted rows, with the data module, the key
// table and the program state pointing at the same folder. The tests call PackTables or
// ClearTables and then look at three things: the files on disk, the recorded questions and log
// lines, and whether the data source and key table can still be used. Answers to the questions
// come from messages.
class MaintenanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        storetest::useRussianSettings();
        fill();
        data.connectFolder(base.folder());
        data.dbfKeyTable.setFolder(base.folder());
        data.attachRecordRules(messages);
        state.baseFolder = base.folder();
        // The selection starts at values other than 0 so that a kept selection can be told from a
        // cleared one: packing must leave 2, clearing must give 0.
        state.selectedVehicle = 2;
        state.selectedJob = 8;
    }
    // The default locale belongs to the whole process, so the C locale is put back for the tests
    // that run afterwards.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Rows in every table, every third row of the dated tables and one row of each reference
    // table marked deleted.
    void fill()
    {
        // Vehicle 3 is the deleted one. It stays in the file even after packing, since trans is
        // not among the packed tables.
        for (int i = 1; i <= 3; ++i)
            base.append(QStringLiteral("trans"), {i, QStringLiteral("ТС %1").arg(i)}, i == 3);
        for (int i = 1; i <= 4; ++i) {
            base.append(QStringLiteral("ptype"), {i, QStringLiteral("Тип %1").arg(i)}, i == 2);
            base.append(QStringLiteral("wtype"), {i, QStringLiteral("Вид %1").arg(i)}, i == 3);
            // Places get the identifiers 11 to 14 with 11 deleted. Together with the reserved row
            // 0 that leaves four live places, the number the held-file test expects.
            base.append(QStringLiteral("place"), {10 + i, QStringLiteral("Место %1").arg(i), QString(), 1}, i == 1);
            base.append(
                QStringLiteral("work"), {i, QStringLiteral("Работа %1").arg(i), 1000 * i, 1, QString(), 1, 1}, i == 4);
        }
        // Unit 6 is deleted and unit 7 is live, so the list of units has a gap after the shipped 1
        // to 5 that must survive packing.
        base.append(QStringLiteral("metric"), {6, QStringLiteral("т")}, true);
        base.append(QStringLiteral("metric"), {7, QStringLiteral("мм")});
        for (int i = 1; i <= 30; ++i) {
            const QDate day = QDate(2009, 1, 1).addDays(i * 3);
            // Rows 3, 6, 9 and so on up to 30 are deleted: ten of thirty, which leaves twenty live
            // rows in each of pay, fuel and run.
            const bool deleted = i % 3 == 0;
            base.append(QStringLiteral("pay"),
                {i, day, store::DateToKey(day), QStringLiteral("Покупка %1").arg(i), 1, 1, 10.5 * i, 12, 1, 1 + i % 2,
                    i % 2 == 0, QStringLiteral("комм'ент %1").arg(i)},
                deleted);
            base.append(
                QStringLiteral("fuel"), {i, 1, 12, day, store::DateToKey(day), 30 + i, 1500 + i, i % 6}, deleted);
            base.append(QStringLiteral("run"), {i, 1 + i % 2, day, store::DateToKey(day), 1000 * i}, deleted);
        }
        // A deleted counter row gives the packing of keytable something to remove as well.
        base.append(QStringLiteral("keytable"), {QStringLiteral("old"), 99}, true);
    }

    QStringList allTables() const
    {
        // The first nine names stand in the order in which the files are packed; trans comes last
        // and is the one PackTables leaves alone.
        return {u"pay"_s, u"fuel"_s, u"run"_s, u"place"_s, u"work"_s, u"metric"_s, u"ptype"_s, u"wtype"_s,
            u"keytable"_s, u"trans"_s};
    }

    // Every file of the base folder: tables and memo files.
    std::map<QString, QByteArray> snapshot() const
    {
        // The keys are file names with their extension, such as "pay.dbf". A file that was added
        // or has vanished makes two snapshots unequal, just as changed bytes do.
        std::map<QString, QByteArray> bytes;
        const QDir dir(base.folder());
        for (const QString& file : dir.entryList(QDir::Files, QDir::Name))
            bytes[file] = fileBytes(dir.filePath(file));
        return bytes;
    }

    BaseFolder base;
    store::DataModule data;
    store::ProgramState state;
    RecordingMessages messages;
};

TEST_F(MaintenanceTest, PackingLeavesExactlyTheLiveRowsInOrder)
{
    std::map<QString, QStringList> expected;
    for (const QString& table : allTables()) {
        // The key table is compared by name and counter, joined with "|" in the form
        // readWithDbfread returns for two fields; the other tables are compared by id.
        if (table == QLatin1String("keytable")) {
            QStringList rows;
            for (const auto& row : base.liveRows(table))
                rows << row[0].toString() + QLatin1Char('|') + QString::number(row[1].toLongLong());
            expected[table] = rows;
        } else {
            expected[table] = idsAsText(base.column(table, QStringLiteral("id")));
        }
    }
    const std::uint32_t transRecords = base.recordCount(QStringLiteral("trans"));
    const QStringList payNames
        = storetest::readWithDbfread(base.path(QStringLiteral("pay")), {u"NAME"_s, u"COMMENT"_s});
    // The query is left open on purpose: packing must cope with an active query, and afterwards it
    // is expected to be closed.
    data.qryFuel.open();

    ASSERT_TRUE(store::PackTables(data, state, messages));

    EXPECT_EQ(messages.questions, QStringList {kPackQuestion});
    // The log lines also fix the packing order. There is no line for trans.
    EXPECT_EQ(messages.logLines,
        (QStringList {u"Упаковка таблиц..."_s, u"pay.dbf - OK"_s, u"fuel.dbf - OK"_s, u"run.dbf - OK"_s,
            u"place.dbf - OK"_s, u"work.dbf - OK"_s, u"metric.dbf - OK"_s, u"ptype.dbf - OK"_s, u"wtype.dbf - OK"_s,
            u"keytable.dbf - OK"_s}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Сжатие завершено. Программа завершает свою работу!"));
    EXPECT_FALSE(state.askBeforeExit);
    EXPECT_EQ(state.selectedVehicle, 2); // packing keeps the selection

    for (const QString& table : allTables()) {
        SCOPED_TRACE(table.toStdString());
        const QStringList fields
            = table == QLatin1String("keytable") ? QStringList {u"TABLE"_s, u"ID"_s} : QStringList {u"ID"_s};
        EXPECT_EQ(storetest::readWithDbfread(base.path(table), fields), expected[table]);
        // recordCount includes rows marked deleted, so a count equal to the number of live rows
        // shows that the deleted ones are physically gone.
        if (table == QLatin1String("trans"))
            EXPECT_EQ(base.recordCount(table), transRecords); // the vehicle file is not packed
        else
            EXPECT_EQ(base.recordCount(table), static_cast<std::uint32_t>(expected[table].size()));
    }
    // The id check would not notice a comment that ended up with the wrong row, so names and
    // comments are compared pair by pair as well.
    EXPECT_EQ(storetest::readWithDbfread(base.path(QStringLiteral("pay")), {u"NAME"_s, u"COMMENT"_s}), payNames);

    // The data source and the key table work again.
    EXPECT_TRUE(data.connODBC.isOpen());
    EXPECT_FALSE(data.qryFuel.isActive());
    data.qryFuel.open();
    // Twenty is thirty fuel rows less the ten deleted ones, read through the reopened data source.
    EXPECT_EQ(data.qryFuel.recordCount(), 20);
    EXPECT_EQ(data.dbfKeyTable.tableName(), QStringLiteral("keytable.dbf"));
    EXPECT_TRUE(data.dbfKeyTable.isExclusive());
    EXPECT_FALSE(data.dbfKeyTable.isOpen());
    // fill() writes its rows directly and takes no identifiers, so the fuel counter still stands
    // at 0 and the first allocation gives 1.
    EXPECT_EQ(store::GetNextId(data.dbfKeyTable, QStringLiteral("fuel"), QStringLiteral("id"), messages), 1);
}

TEST_F(MaintenanceTest, PackingAnAlreadyPackedBaseKeepsEveryRow)
{
    ASSERT_TRUE(store::PackTables(data, state, messages));
    std::map<QString, std::vector<std::vector<QVariant>>> rows;
    for (const QString& table : allTables())
        rows[table] = base.liveRows(table);

    // A fresh recorder keeps the lines of the first run out of the count below.
    messages = RecordingMessages();
    ASSERT_TRUE(store::PackTables(data, state, messages));
    for (const QString& table : allTables()) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(base.liveRows(table), rows[table]);
        // The one deleted vehicle is still in its unpacked file, hence the extra record for trans.
        EXPECT_EQ(
            base.recordCount(table), static_cast<std::uint32_t>(rows[table].size()) + (table == u"trans"_s ? 1 : 0));
    }
    // One heading and nine packed files make ten lines.
    EXPECT_EQ(messages.logLines.size(), 10);
}

TEST_F(MaintenanceTest, AnsweringNoChangesNothing)
{
    const auto before = snapshot();
    messages.answers = {false};
    EXPECT_FALSE(store::PackTables(data, state, messages));
    messages.answers = {false};
    EXPECT_FALSE(store::ClearTables(data, state, messages));
    // Clearing asks twice. Agreeing to the first question and declining the second must still
    // change nothing, so both refusals are tried.
    messages.answers = {true, false};
    EXPECT_FALSE(store::ClearTables(data, state, messages));

    EXPECT_EQ(messages.questions, (QStringList {kPackQuestion, kClearQuestion1, kClearQuestion1, kClearQuestion2}));
    EXPECT_TRUE(messages.logLines.isEmpty());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(state.askBeforeExit);
    EXPECT_EQ(state.selectedVehicle, 2);
    EXPECT_EQ(state.selectedJob, 8);
    EXPECT_TRUE(data.connODBC.isOpen());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(MaintenanceTest, AFileHeldElsewhereStopsPackingThere)
{
    // place comes fourth in the packing order, so the run gets through pay, fuel and run before it
    // meets the held file.
    auto holder = dbase::Table::open(base.path(QStringLiteral("place")), dbase::OpenMode::Exclusive);
    const auto before = snapshot();

    QString error;
    // The exception is caught by hand because its text is examined below. If nothing is thrown,
    // error stays empty and the check for "place.dbf" fails.
    try {
        store::PackTables(data, state, messages);
    } catch (const rulmo::FileError& e) {
        error = e.message();
    }
    EXPECT_TRUE(error.contains(QStringLiteral("place.dbf"))) << error.toStdString();
    EXPECT_EQ(messages.logLines,
        (QStringList {u"Упаковка таблиц..."_s, u"pay.dbf - OK"_s, u"fuel.dbf - OK"_s, u"run.dbf - OK"_s}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(state.askBeforeExit);

    // The held file keeps the data source from opening as well, and the message says so.
    EXPECT_FALSE(data.connODBC.isOpen());
    EXPECT_TRUE(error.contains(QStringLiteral("Источник данных не удалось подключить снова"))) << error.toStdString();
    // The hold must end before the checks go on, as reconnect() could not open the data source
    // while place is still held.
    holder.reset();

    // Files packed before the stop stay packed: twenty records each, not the thirty they had. The
    // run is not rolled back as a whole.
    EXPECT_EQ(base.recordCount(QStringLiteral("pay")), 20u);
    EXPECT_EQ(base.recordCount(QStringLiteral("run")), 20u);
    for (const char* untouched : {"place", "work", "metric", "ptype", "wtype", "keytable", "trans"})
        EXPECT_EQ(fileBytes(base.path(QString::fromLatin1(untouched))),
            before.at(QString::fromLatin1(untouched) + QStringLiteral(".dbf")))
            << untouched;

    // The key table is back on its own file; once the file is free the data source opens again.
    EXPECT_EQ(data.dbfKeyTable.tableName(), QStringLiteral("keytable.dbf"));
    EXPECT_FALSE(data.dbfKeyTable.isOpen());
    data.reconnect();
    data.qryPlace.open();
    // The reserved row 0 and the places 12, 13 and 14.
    EXPECT_EQ(data.qryPlace.recordCount(), 4);
    data.qryRun.open();
    // Appending takes an identifier through the key table, so this shows that the key table works
    // again too: the run counter goes from 0 to 1.
    data.qryRun.append();
    EXPECT_EQ(data.qryRun.value(u"id").toLongLong(), 1);
}

// A process file-size limit makes every write beyond it fail: the packing of pay.dbf breaks off
// while its new copy is being written.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process. Ignored, it lets the write call fail with an error
        // instead, which the packing code can then report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        // Just the soft limit is lowered. The hard limit stays, because a process without
        // privileges could not raise it again and the destructor would be unable to restore the
        // old state.
        limited.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the old handler returns, so no write can meet the limit while
        // the default action is in force.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(MaintenanceTest, PackingThatBreaksOffInsideAFileLosesNothing)
{
    // Two thousand more purchases, every fifth deleted, make pay.dbf large enough to exceed the
    // limit set below.
    for (int i = 100; i < 2100; ++i)
        base.append(
            QStringLiteral("pay"), {i, QDate(2010, 1, 1), 20100101, QStringLiteral("Строка %1").arg(i)}, i % 5 == 0);
    const auto before = snapshot();
    const QStringList payRows = storetest::readWithDbfread(base.path(QStringLiteral("pay")), {u"ID"_s, u"NAME"_s});
    const QStringList entries = QDir(base.folder()).entryList(QDir::Files, QDir::Name);
    // Guards the premise of the test: the file must be clearly larger than the 128 KiB limit, or
    // packing might get through without failing.
    ASSERT_GT(before.at(QStringLiteral("pay.dbf")).size(), 200 * 1024);

    {
        // The inner block ends the limit before anything is read back or packed again.
        FileSizeLimit limit(128 * 1024);
        EXPECT_THROW(store::PackTables(data, state, messages), rulmo::Error);
    }
    // The heading alone is logged, so the run broke off in pay.dbf, the first file.
    EXPECT_EQ(messages.logLines, QStringList {QStringLiteral("Упаковка таблиц...")});
    EXPECT_TRUE(messages.shown.empty());

    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(storetest::readWithDbfread(base.path(QStringLiteral("pay")), {u"ID"_s, u"NAME"_s}), payRows);
    // The same list of names means that no half-written copy is left in the folder.
    EXPECT_EQ(QDir(base.folder()).entryList(QDir::Files, QDir::Name), entries);
    // Unlike with a held file, nothing stands in the way of reconnecting here, so the data source
    // is open again after the failure.
    EXPECT_TRUE(data.connODBC.isOpen());
    EXPECT_EQ(data.dbfKeyTable.tableName(), QStringLiteral("keytable.dbf"));

    // With room again the same packing runs through.
    messages = RecordingMessages();
    ASSERT_TRUE(store::PackTables(data, state, messages));
    // payRows was read before any packing and already left out the deleted rows, so it is also the
    // right expectation for the packed file.
    EXPECT_EQ(storetest::readWithDbfread(base.path(QStringLiteral("pay")), {u"ID"_s, u"NAME"_s}), payRows);
}

TEST_F(MaintenanceTest, ClearingKeepsReservedRowsAndUnitsAndResetsCounters)
{
    // Three allocations move each counter away from its start, for instance metric from 5 to 8, so
    // that the reset to 1 below cannot pass by accident.
    for (const QString& table : storetest::keyTableNames()) {
        for (int i = 0; i < 3; ++i)
            store::GetNextId(data.dbfKeyTable, table, QStringLiteral("id"), messages);
    }
    const auto metricBefore = base.liveRows(QStringLiteral("metric"));

    ASSERT_TRUE(store::ClearTables(data, state, messages));

    EXPECT_EQ(messages.questions, (QStringList {kClearQuestion1, kClearQuestion2}));
    EXPECT_EQ(messages.logLines, QStringList {QStringLiteral("Очистка таблиц...")});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Очистка завершена. Программа завершает свою работу!"));
    EXPECT_FALSE(state.askBeforeExit);
    EXPECT_EQ(state.selectedVehicle, 0);
    EXPECT_EQ(state.selectedJob, 0);
    // qryTemp keeps the last statement it ran, so this also shows that the counters are reset
    // after the rows were cleared.
    EXPECT_EQ(data.qryTemp.sql(), QStringList {QStringLiteral("update keytable set id = 1 ")});

    for (const char* dated : {"pay", "fuel", "run"})
        EXPECT_TRUE(base.liveRows(QString::fromLatin1(dated)).empty()) << dated;
    // The row with id 0 is the reserved one, and it is all that remains live in each of these
    // tables.
    for (const char* reference : {"work", "wtype", "place", "ptype", "trans"})
        EXPECT_EQ(base.column(QString::fromLatin1(reference), QStringLiteral("id")), QVariantList {0}) << reference;
    EXPECT_EQ(base.liveRows(QStringLiteral("metric")), metricBefore);
    for (const QString& table : storetest::keyTableNames())
        EXPECT_EQ(base.counter(table), 1) << table.toStdString();

    // The rows are only marked deleted; the next identifier of every table is 2.
    EXPECT_GT(base.recordCount(QStringLiteral("pay")), 0u);
    for (const QString& table : storetest::keyTableNames())
        EXPECT_EQ(store::GetNextId(data.dbfKeyTable, table, QStringLiteral("id"), messages), 2) << table.toStdString();
}

TEST_F(MaintenanceTest, ClearingThenPackingEmptiesTheFiles)
{
    // Clearing only marks rows deleted; it takes the packing afterwards to remove them from the
    // files, so the order of the two calls matters.
    ASSERT_TRUE(store::ClearTables(data, state, messages));
    ASSERT_TRUE(store::PackTables(data, state, messages));
    for (const char* dated : {"pay", "fuel", "run"})
        EXPECT_TRUE(storetest::readWithDbfread(base.path(QString::fromLatin1(dated)), {u"ID"_s}).isEmpty()) << dated;
    EXPECT_EQ(storetest::readWithDbfread(base.path(QStringLiteral("place")), {u"ID"_s, u"NAME"_s}),
        QStringList {QStringLiteral("0|<Не указано>")});
    // Unit 7, which fill() added, outlives clearing like the shipped units. Unit 6 is absent
    // because fill() had already marked it deleted.
    EXPECT_EQ(storetest::readWithDbfread(base.path(QStringLiteral("metric")), {u"ID"_s, u"NAME"_s}),
        (QStringList {u"1|шт"_s, u"2|л"_s, u"3|кг"_s, u"4|м"_s, u"5|комплект"_s, u"7|мм"_s}));
}

} // namespace
