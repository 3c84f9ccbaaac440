// Changes a base folder the way rulmo does (statements through the connection, packing and
// clearing through the maintenance commands, identifiers from the key table, settings through
// the settings file), one command per run, for the fault and crash tests:
//   rulmo_data_driver seed <folder>                  a base with rows, deleted rows and memo texts
//   rulmo_data_driver <change> <folder>              insert | update | update-one | delete | delete-one |
//                                                    pack | clear | key | settings | import (1,000 lines)
//   rulmo_data_driver hammer <folder> <worker> <n>   n single-row statements on run: inserts of ids
//                                                    worker * 10000 + i ("I <id>" when done) and
//                                                    updates of the two rows of trid 9 ("U"); a
//                                                    failed one prints "F <message>"
//   rulmo_data_driver watch <folder> <ms>            reads run over and over for that long; prints
//                                                    "R <reads> <torn>", torn = reads that saw the
//                                                    two rows of trid 9 differ or the count go back
//   rulmo_data_driver backup <folder> <archive>      writes a backup archive of the folder
//   rulmo_data_driver sql <folder> <statement>       runs one statement
//   rulmo_data_driver churn <folder> <seed> <log>    random changes until killed
//   rulmo_data_driver replay <folder> <log> <count>  the first <count> changes of a churn log
// A change that fails prints the program's message on stdout and exits with 1.

#include "app/settings.h"
#include "dbase/dbf_table.h"
#include "store/data_module.h"
#include "store/dataset_helpers.h"
#include "store/maintenance.h"
#include "store/program_state.h"
#include "store/user_messages.h"
#include "system/error.h"
#include "store/empty_base.h"
#include "transfer/backup_archive.h"
#include "transfer/csv_reader.h"
#include "transfer/import_fields.h"
#include "transfer/import_plan.h"
#include "transfer/import_writer.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// Stands in for a person at the prompts of packing, clearing and the key table: each question is
// answered yes and each message dropped, so a run never waits and stdout carries the driver's own
// lines only.
class YesMessages : public store::UserMessages
{
public:
    void showMessage(const QString&, const QString&) override { }
    bool askYesNo(const QString&) override { return true; }
    void log(const QString&) override { }
};

QString tablePath(const QString& folder, const char* table)
{
    return folder + QLatin1Char('/') + QLatin1String(table) + QStringLiteral(".dbf");
}

// Repeatable text: the same length and salt give the same letters. The step of 7 shares no factor
// with the 30 letters, so all of them occur before the pattern repeats; salt 5 takes letters 5,
// 12, 19 and starts "ему". With no quote or percent sign among them, the text can go into a
// statement unescaped.
QString memoText(int length, unsigned salt)
{
    static const QString letters = QStringLiteral("абвгдежзийклмнопрстуфхцчшщэюя ");
    QString text;
    for (int i = 0; i < length; ++i)
        text += letters[int((salt + unsigned(i) * 7u) % unsigned(letters.size()))];
    return text;
}

// Fills the tables record by record through the table library, not by statements. The ids and
// deletion marks chosen here are relied on by churn, whose lists of live rows must be changed
// together with them.
void seed(const QString& folder)
{
    rulmo::base::makeEmptyBase(folder);
    {
        auto pay = dbase::Table::open(tablePath(folder, "pay"), dbase::OpenMode::Shared);
        for (int i = 1; i <= 12; ++i) {
            const QDate day = QDate(2009, 1, 1).addDays(i * 5);
            // Records 4, 8 and 12 have no memo; the others have from 90 to 990 letters, so the
            // texts differ in size as well as content.
            const QVariant comment = i % 4 == 0 ? QVariant() : QVariant(memoText(i * 90, unsigned(i)));
            // Values go by position, so they must keep the table's field order. The day is stored
            // twice, as a date and as a number: 6 January 2009 becomes 20090106. Odd ids belong to
            // vehicle 2, even ids to vehicle 1.
            const std::uint32_t r = pay->appendRecord({i, day, day.year() * 10000 + day.month() * 100 + day.day(),
                QStringLiteral("Покупка %1").arg(i), 1.5, 1, 100.25 * i, 0, 0, 1 + i % 2, i % 3 == 0, comment});
            // Ids 5 and 10 stay in the file as deleted records, which gives a later packing
            // something to remove.
            if (i % 5 == 0)
                pay->setDeleted(r, true);
        }
        auto fuel = dbase::Table::open(tablePath(folder, "fuel"), dbase::OpenMode::Shared);
        for (int i = 1; i <= 10; ++i) {
            const std::uint32_t r = fuel->appendRecord(
                {i, 1 + i % 2, 0, QDate(2009, 2, i), 20090200 + i, 30.5 + i, 900.0 + i, i % 6});
            // Ids 4 and 8 are the deleted ones here.
            if (i % 4 == 0)
                fuel->setDeleted(r, true);
        }
        auto run = dbase::Table::open(tablePath(folder, "run"), dbase::OpenMode::Shared);
        for (int i = 1; i <= 8; ++i)
            run->appendRecord({i, 1 + i % 2, QDate(2009, 3, i), 20090300 + i, 1000.0 * i});
        auto trans = dbase::Table::open(tablePath(folder, "trans"), dbase::OpenMode::Shared);
        // importFillUps names its vehicles with these same two texts, so they have to match letter
        // for letter.
        trans->appendRecord({1, QStringLiteral("Лада")});
        trans->appendRecord({2, QStringLiteral("Нива")});
    }
    QFile ini(folder + QStringLiteral("/rulmo.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        throw rulmo::FileError(QStringLiteral("cannot write rulmo.ini"));
    ini.write("[Options]\r\nCopyDSNFroStart=1\r\nWorkID=0\r\nTransID=1\r\nDateBegin=01.01.2009\r\n");
}

// An opened base for one run. The connection and the key table are pointed at the folder
// separately, since statements go through the first and GetNextId works from the second.
struct Base
{
    explicit Base(const QString& folder)
    {
        state.baseFolder = folder;
        state.programFolder = folder;
        data.connectFolder(folder);
        data.dbfKeyTable.setFolder(folder);
    }
    store::DataModule data;
    store::ProgramState state;
    YesMessages messages;
};

// Shared by churn and replay, so a logged line does the same thing in both. PACK is a word of the
// log, not a statement, and must not reach the connection.
void runStatementOrCommand(Base& base, const QString& line)
{
    if (line == QLatin1String("PACK"))
        store::PackTables(base.data, base.state, base.messages);
    else
        base.data.connODBC.execute(line);
}

// Everything but the id and the memo length follows from the salt. For insertPay(101, 77, 1500)
// the day is 19 March 2010, the value '77,25' and the vehicle 1 + 77 % 2 = 2.
QString insertPay(int id, unsigned salt, int commentLength)
{
    // The remainder keeps the day between 1 January 2010 and 1 December 2011, whatever the salt.
    const QDate day = QDate(2010, 1, 1).addDays(int(salt % 700));
    // Numbers are passed as quoted text with a decimal comma. The last marker has no quotes of its
    // own because it receives either the bare word NULL, for a length of 0, or a memo that brings
    // its quotes along.
    return QStringLiteral("insert into pay ([ID],[DATE2],[DATE1],[NAME],[COUNT1],[MID],[VALUE1],[PID],[WID],[TRID],"
                          "[ISONE],[COMMENT]) select '%1','%2','%3','Покупка %4','1,5','1','%5,25','0','0','%6',"
                          "'True',%7")
        .arg(id)
        .arg(day.toString(QStringLiteral("dd.MM.yyyy")))
        .arg(day.toString(QStringLiteral("yyyyMMdd")))
        .arg(salt)
        .arg(salt % 10000)
        .arg(1 + salt % 2)
        .arg(commentLength == 0 ? QStringLiteral("NULL")
                                : QLatin1Char('\'') + memoText(commentLength, salt) + QLatin1Char('\''));
}

// 1,000 fill-ups over both vehicles and seven new places, through the program's import.
void importFillUps(Base& base)
{
    // The rating column is left empty in each line. The first line reads "01.01.2011;10,5;500;;АЗС
    // 0;Лада"; days run on without a gap, and the vehicles take turns.
    QString csv = QStringLiteral("Дата;Объем (л);Сумма (руб);Рейтинг;Место;Транспорт\r\n");
    for (int i = 0; i < 1000; ++i)
        csv += QStringLiteral("%1;%2,5;%3;;АЗС %4;%5\r\n")
                   .arg(QDate(2011, 1, 1).addDays(i).toString(QStringLiteral("dd.MM.yyyy")))
                   .arg(10 + i % 40)
                   .arg(500 + i)
                   .arg(i % 7)
                   .arg(i % 2 == 0 ? QStringLiteral("Лада") : QStringLiteral("Нива"));
    const transfer::CsvTable table = transfer::parseCsv(csv.toUtf8());
    transfer::ImportSettings settings;
    settings.kind = transfer::ImportKind::Fuel;
    settings.mapping = transfer::defaultMapping(settings.kind, table.header);
    // Without this the plan could not bring in the places, which the base does not have yet.
    settings.createMissing = true;
    // Must agree with the comma in the volumes written above, such as 10,5.
    settings.decimalSeparator = u',';
    // The plan is worked out in full from the parsed lines and a snapshot of the base before
    // writeImport changes anything.
    const transfer::ImportPlan plan
        = transfer::planImport(table, settings, transfer::readSnapshot(base.data.connODBC, settings.kind));
    transfer::writeImport(plan, base.data.connODBC, base.data.dbfKeyTable);
}

QString insertRun(int id, int vehicle, int value)
{
    return QStringLiteral("insert into run ([ID],[TRID],[DATE2],[DATE1],[VALUE]) select '%1','%2','16.03.2010',"
                          "'20100316','%3'")
        .arg(id)
        .arg(vehicle)
        .arg(value);
}

// Even steps insert and odd steps update: worker 2 with a count of 4 inserts 20000 and 20002 and
// updates twice. Ids of different workers stay apart only while the count is at most 10,000. A
// failed statement does not end the loop.
void hammer(const QString& folder, int worker, int count)
{
    Base base(folder);
    for (int i = 0; i < count; ++i) {
        const bool insert = i % 2 == 0;
        const int id = worker * 10000 + i;
        try {
            // Inserts use vehicle 1, so they never add to the rows of trid 9. seed makes no such
            // rows either; they have to be put into run beforehand, or the update finds nothing to
            // change.
            base.data.connODBC.execute(
                insert ? insertRun(id, 1, i) : QStringLiteral("update run set [VALUE] = [VALUE] + 1 where trid = 9"));
            std::printf(insert ? "I %d\n" : "U\n", id);
        } catch (const rulmo::Error& e) {
            // simplified() turns line breaks into spaces, so one failure stays one line of output.
            std::printf("F %s\n", e.message().simplified().toUtf8().constData());
        }
    }
}

// Count, minimum and maximum come from a single query, so they describe the same read. If the two
// rows hold 5 and 6, minimum and maximum differ and the read counts as torn.
void watch(const QString& folder, int milliseconds)
{
    Base base(folder);
    QElapsedTimer timer;
    timer.start();
    int reads = 0;
    int torn = 0;
    qint64 lastCount = 0;
    while (timer.elapsed() < milliseconds) {
        db::ResultSet rows = base.data.connODBC.query(QStringLiteral(
            "select count(*), min(case when trid = 9 then value end), max(case when trid = 9 then value end) from run"));
        if (!rows.next())
            continue;
        ++reads;
        const qint64 count = rows.integer(0);
        if (rows.number(1) != rows.number(2) || count < lastCount)
            ++torn;
        // Taken over even after a drop, so one drop is counted once: counts of 10, 8, 9 give one
        // torn read, not two.
        lastCount = count;
    }
    std::printf("R %d %d\n", reads, torn);
}

// Gives 0 when the change is done and 2 for an unknown word; failures leave as exceptions and are
// printed by main.
int change(const QString& what, const QString& folder)
{
    // Saving settings needs only a state and the file's place, so this branch returns before a
    // connection is opened.
    if (what == QLatin1String("settings")) {
        store::ProgramState state;
        state.copyDsnAtStart = false;
        state.selectedJob = 4;
        state.selectedVehicle = 2;
        state.periodStart = QDateTime(QDate(2010, 5, 1), QTime(0, 0));
        app::SaveSettings(state, folder, QStringLiteral("rulmo.ini"));
        return 0;
    }
    Base base(folder);
    // On a freshly seeded folder, id 101 is clear of the seeded 1 to 12. "update" reaches the live
    // pay rows 1, 3, 7, 9 and 11 and gives them one common memo, "update-one" swaps a memo of 270
    // letters for one of 900, and "delete" takes fuel rows 2, 6 and 10. "key" prints the id it was
    // given.
    if (what == QLatin1String("insert"))
        base.data.connODBC.execute(insertPay(101, 77, 1500));
    else if (what == QLatin1String("update"))
        base.data.connODBC.execute(QStringLiteral("update pay set [NAME] = 'Изменено', [VALUE1] = '7,5', [COMMENT] = '%1' "
                                                  "where trid = 2")
                                       .arg(memoText(700, 5)));
    else if (what == QLatin1String("update-one"))
        base.data.connODBC.execute(
            QStringLiteral("update pay set [NAME] = 'Изменено', [COMMENT] = '%1' where id = 3").arg(memoText(900, 8)));
    else if (what == QLatin1String("delete-one"))
        base.data.connODBC.execute(QStringLiteral("delete from pay where id = 2"));
    else if (what == QLatin1String("delete"))
        base.data.connODBC.execute(QStringLiteral("delete from fuel where trid = 1"));
    else if (what == QLatin1String("pack"))
        store::PackTables(base.data, base.state, base.messages);
    else if (what == QLatin1String("clear"))
        store::ClearTables(base.data, base.state, base.messages);
    else if (what == QLatin1String("import"))
        importFillUps(base);
    else if (what == QLatin1String("key"))
        std::printf("%d\n", store::GetNextId(base.data.dbfKeyTable, QStringLiteral("fuel"), QStringLiteral("id"),
                                base.messages));
    else
        return 2;
    return 0;
}

// Random statements as the record rules write them, and now and then a packing; every change is
// logged before it starts ("B <statement>") and after it ends ("C").
[[noreturn]] void churn(const QString& folder, unsigned seed, const QString& logPath)
{
    // Plain system calls without a buffer: a line handed to write() survives the killing of this
    // process, while text in a stdio buffer would be lost. An existing log is continued, not
    // emptied.
    const int log = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0)
        throw rulmo::FileError(QStringLiteral("cannot write the log"));
    // A log line that is missing or cut short would make the log disagree with the base, so the
    // run stops at once.
    auto note = [log](const QByteArray& line) {
        if (::write(log, line.constData(), std::size_t(line.size())) != line.size())
            std::abort();
    };
    Base base(folder);
    // The generator's sequence is fixed by the C++ standard and reduced with plain remainders, so
    // a seed gives the same statements again. Adding, removing or reordering a draw changes
    // everything after it.
    std::mt19937 random(seed);
    const char* tables[] = {"pay", "fuel", "run"};
    // The rows seed leaves undeleted; churn therefore has to start on a freshly seeded folder.
    std::map<QString, std::vector<int>> live = {{QStringLiteral("pay"), {1, 2, 3, 4, 6, 7, 8, 9, 11, 12}},
        {QStringLiteral("fuel"), {1, 2, 3, 5, 6, 7, 9, 10}}, {QStringLiteral("run"), {1, 2, 3, 4, 5, 6, 7, 8}}};
    // The first ids after the seeded ones. They only count up, so the id of a deleted row is not
    // used again.
    std::map<QString, int> nextId = {{QStringLiteral("pay"), 13}, {QStringLiteral("fuel"), 11}, {QStringLiteral("run"), 9}};
    for (;;) {
        const unsigned salt = random() % 100000;
        // Out of 100 throws, 2 pack, 42 insert, 36 update and 20 delete. A table without live rows
        // gets an insert in place of an update or delete, which would have no id to pick.
        const int dice = int(random() % 100);
        QString statement;
        const QString table = QLatin1String(tables[random() % 3]);
        std::vector<int>& ids = live[table];
        // Changes the list of live ids, but only once the statement has succeeded; one that throws
        // leaves churn with the list as it was.
        std::function<void()> after;
        if (dice < 2) {
            statement = QStringLiteral("PACK");
        } else if (ids.empty() || dice < 44) {
            const int id = nextId[table]++;
            // One insert in three has no memo; the others draw a length from 0 to 1399, where 0
            // also means NULL.
            if (table == QLatin1String("pay"))
                statement = insertPay(id, salt, int(random() % 3) == 0 ? 0 : int(random() % 1400));
            else if (table == QLatin1String("fuel"))
                statement = QStringLiteral("insert into fuel ([ID],[TRID],[PID],[DATE2],[DATE1],[VOLUME],[SUM1],[RATE]) "
                                           "select '%1','%2','0','15.03.2010','20100315','%3,5','%4,75','%5'")
                                .arg(id)
                                .arg(1 + salt % 2)
                                .arg(salt % 90)
                                .arg(salt)
                                .arg(salt % 6);
            else
                statement = QStringLiteral("insert into run ([ID],[TRID],[DATE2],[DATE1],[VALUE]) "
                                           "select '%1','%2','16.03.2010','20100316','%3'")
                                .arg(id)
                                .arg(1 + salt % 2)
                                .arg(salt);
            // The id is captured by value because it ends with this branch, before the function is
            // called; the list outlives the loop and can be held by reference.
            after = [&ids, id] { ids.push_back(id); };
        } else if (dice < 80) {
            const int id = ids[random() % ids.size()];
            // Every salt divisible by 4 clears the memo. As 1300 is itself a multiple of 4, the
            // other salts never give a length of 0: salt 1301 writes one letter, salt 1299 writes
            // 1299.
            if (table == QLatin1String("pay"))
                statement = QStringLiteral("update pay set [NAME] = 'Правка %1', [VALUE1] = '%2', [COMMENT] = %3 where id = %4")
                                .arg(salt)
                                .arg(salt % 5000)
                                .arg(salt % 4 == 0 ? QStringLiteral("NULL")
                                                   : QLatin1Char('\'') + memoText(int(salt % 1300), salt) + QLatin1Char('\''))
                                .arg(id);
            else if (table == QLatin1String("fuel"))
                statement = QStringLiteral("update fuel set [VOLUME] = '%1,5', [RATE] = '%2' where id = %3")
                                .arg(salt % 90)
                                .arg(salt % 6)
                                .arg(id);
            else
                statement = QStringLiteral("update run set [VALUE] = '%1' where id = %2").arg(salt).arg(id);
        } else {
            const std::size_t at = random() % ids.size();
            statement = QStringLiteral("delete from %1 where id = %2").arg(table).arg(ids[at]);
            after = [&ids, at] { ids.erase(ids.begin() + std::ptrdiff_t(at)); };
        }
        // The order of these three steps carries the meaning of the log. A last B line without its
        // C leaves open whether that change reached the base; each earlier one did.
        note("B " + statement.toUtf8() + '\n');
        runStatementOrCommand(base, statement);
        note("C\n");
        if (after)
            after();
    }
}

// Repeats the logged changes on a folder that must be in the state churn started from. Only B
// lines count towards the number; a log with fewer of them is simply played to its end.
int replay(const QString& folder, const QString& logPath, int count)
{
    if (count <= 0)
        return 0; // killed before its first change (perhaps before its log was made)
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        throw rulmo::FileError(QStringLiteral("cannot read the log"));
    Base base(folder);
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (count <= 0)
            break;
        if (!line.startsWith("B "))
            continue;
        runStatementOrCommand(base, QString::fromUtf8(line.mid(2)));
        --count;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Set before any command runs, so that code using the default locale follows Russian rules,
    // with a decimal comma like the one in the statements here.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QStringList args = application.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: rulmo_data_driver <command> <folder> [...]\n");
        return 2;
    }
    try {
        const QString& command = args[1];
        const QString& folder = args[2];
        if (command == QLatin1String("seed")) {
            seed(folder);
            return 0;
        }
        // churn does not return, so nothing follows the call. A command with the wrong number of
        // arguments matches none of these tests and ends up in change, which answers 2 for it.
        if (command == QLatin1String("churn") && args.size() == 5)
            churn(folder, args[3].toUInt(), args[4]);
        if (command == QLatin1String("replay") && args.size() == 5)
            return replay(folder, args[3], args[4].toInt());
        if (command == QLatin1String("hammer") && args.size() == 5) {
            hammer(folder, args[3].toInt(), args[4].toInt());
            return 0;
        }
        if (command == QLatin1String("watch") && args.size() == 4) {
            watch(folder, args[3].toInt());
            return 0;
        }
        if (command == QLatin1String("sql") && args.size() == 4) {
            // The temporary lives until the end of the full expression, so the base stays open
            // while the statement runs.
            Base(folder).data.connODBC.execute(args[3]);
            return 0;
        }
        if (command == QLatin1String("backup") && args.size() == 4) {
            transfer::writeBackup({folder, folder + QStringLiteral("/rulmo.ini")}, args[3]);
            return 0;
        }
        return change(command, folder);
    } catch (const rulmo::Error& e) {
        std::printf("%s\n", e.message().toUtf8().constData());
        return 1;
    }
}
