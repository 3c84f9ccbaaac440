// The import of fill-ups, readings and purchases: each reason a row is refused for, names matched
// and made, duplicates skipped, and writing that is all or nothing.

#include "import_fixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>



namespace {

using namespace Qt::StringLiterals;
using importtest::ImportBase;
using transfer::ImportKind;
using transfer::Refusal;
using transfer::RowOutcome;

// Exercises the import in its two steps: plan() reads CSV text against the base and marks rows as
// to be written, duplicate or refused, and write() carries a plan out as one unit. The Import
// class gives the tests known vehicles, a place and jobs, with counters to match. A typical test
// plans, checks the plan, takes a snapshot of the tables, writes, and then compares columns,
// counters or whole files. A plan holding a refused row makes write() throw, and a failure found
// later, in a column or at the commit, must leave the same untouched tables.
const QString kFuelHeader = u"Дата;Объем (л);Сумма (руб);Рейтинг;Место;Транспорт\r\n"_s;
const QString kRunHeader = u"Дата;Пробег (км);Транспорт\r\n"_s;
// Nine columns, so a purchase row needs eight semicolons even when its last fields are blank. The
// rows below are joined straight onto these headers, which is why the line break is part of the
// constant.
const QString kPayHeader = u"Дата;Сумма (руб);Количество;Наименование;Разовая;Ед.Изм.;Транспорт;Работа;Место\r\n"_s;

// Two vehicles, one place, and the same job name for both vehicles, so that a job cannot be found
// by its name alone.
class Import : public ImportBase
{
protected:
    void SetUp() override
    {
        // This override replaces the base class's SetUp, so that one has to be called by hand
        // before rows are added.
        ImportBase::SetUp();
        base.appendNamed(u"trans"_s, {{u"ID"_s, 1}, {u"NAME"_s, u"Лада Гранта"_s}});
        base.appendNamed(u"trans"_s, {{u"ID"_s, 2}, {u"NAME"_s, u"Шкода"_s}});
        base.appendNamed(u"place"_s, {{u"ID"_s, 1}, {u"NAME"_s, u"АЗС у кольцевой"_s}});
        // TRID ties the job to a vehicle: job 1 belongs to vehicle 1 and job 2 to vehicle 2.
        base.appendNamed(u"work"_s, {{u"ID"_s, 1}, {u"NAME"_s, u"Замена масла"_s}, {u"TRID"_s, 1}});
        base.appendNamed(u"work"_s, {{u"ID"_s, 2}, {u"NAME"_s, u"Замена масла"_s}, {u"TRID"_s, 2}});
        // The rows above carry identifiers chosen by hand, so the counters are set to the highest
        // ones in use. The next vehicle then gets 3 and the next jobs 3 and 4, as the tests below
        // expect.
        setCounter(u"trans"_s, 2);
        setCounter(u"place"_s, 1);
        setCounter(u"work"_s, 2);
    }
};

TEST_F(Import, RefusesEachBadRowWithItsReason)
{
    // The field is the column heading the refusal must name. Among the values, 31 February is no
    // date, a year-first date does not fit the default order, 40.5 has a point where a comma is
    // expected, a rating must be whole, and a field of blanks counts as missing.
    const struct
    {
        ImportKind kind;
        QString row;
        Refusal refusal;
        const char* field;
    } cases[] = {
        {ImportKind::Fuel, u"31.02.2024;40;2000;;;Шкода"_s, Refusal::BadDate, "Дата"},
        {ImportKind::Fuel, u"2024-03-01;40;2000;;;Шкода"_s, Refusal::BadDate, "Дата"},
        {ImportKind::Fuel, u"01.03.2024;40.5;2000;;;Шкода"_s, Refusal::BadNumber, "Объем (л)"},
        {ImportKind::Fuel, u"01.03.2024;сорок;2000;;;Шкода"_s, Refusal::BadNumber, "Объем (л)"},
        {ImportKind::Fuel, u"01.03.2024;40;2000;4,5;;Шкода"_s, Refusal::BadNumber, "Рейтинг"},
        {ImportKind::Fuel, u";40;2000;;;Шкода"_s, Refusal::MissingField, "Дата"},
        {ImportKind::Fuel, u"01.03.2024; ;2000;;;Шкода"_s, Refusal::MissingField, "Объем (л)"},
        {ImportKind::Run, u"01.03.2024;;Шкода"_s, Refusal::MissingField, "Пробег (км)"},
        {ImportKind::Fuel, u"01.03.2024;40;2000;;;Волга"_s, Refusal::UnknownVehicle, "Транспорт"},
        {ImportKind::Fuel, u"01.03.2024;40;2000;;АЗС в центре;Шкода"_s, Refusal::UnknownPlace, "Место"},
        {ImportKind::Pay, u"01.03.2024;500;1;Масло;может быть;;;;"_s, Refusal::BadLogical, "Разовая"},
        {ImportKind::Pay, u"01.03.2024;500;1;Масло;;бочка;;;"_s, Refusal::UnknownUnit, "Ед.Изм."},
        {ImportKind::Pay, u"01.03.2024;500;1;Масло;;;Шкода;Ремонт;"_s, Refusal::UnknownJob, "Работа"},
        {ImportKind::Pay, u"01.03.2024;500;1;Масло;;;Волга;;"_s, Refusal::UnknownVehicle, "Транспорт"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        // A good row of the same kind goes first. It must stay marked for writing in the plan, and
        // yet must not reach the tables when the row after it is refused.
        const QString fine = c.kind == ImportKind::Fuel ? kFuelHeader + u"01.01.2024;10;500;;;Шкода\r\n"_s
            : c.kind == ImportKind::Run                 ? kRunHeader + u"01.01.2024;1000;Шкода\r\n"_s
                                                        : kPayHeader + u"01.01.2024;500;1;Масло;;;;;\r\n"_s;
        const transfer::ImportPlan planned = plan(c.kind, fine + c.row + u"\r\n"_s);
        ASSERT_EQ(planned.rows.size(), 2U);
        EXPECT_EQ(planned.rows[0].outcome, RowOutcome::Write);
        const transfer::PlannedRow& row = planned.rows.back();
        EXPECT_EQ(row.outcome, RowOutcome::Refused);
        EXPECT_EQ(row.refusal, c.refusal);
        EXPECT_EQ(row.refusedField, QString::fromUtf8(c.field));
        // Lines are counted from 1 with the header included: header 1, good row 2, refused row 3.
        EXPECT_EQ(row.line, 3);
        EXPECT_TRUE(row.describe().startsWith(transfer::refusalText(c.refusal))) << row.describe().toStdString();
        EXPECT_EQ(planned.refused, 1);

        const auto before = tableFiles();
        try {
            write(planned);
            // Reached when write() accepts the plan. ADD_FAILURE does not leave the test, so the
            // tables are still compared below.
            ADD_FAILURE() << "written";
        } catch (const transfer::ImportError& e) {
            EXPECT_EQ(e.line(), row.line);
            EXPECT_TRUE(e.message().contains(transfer::refusalText(c.refusal))) << e.message().toStdString();
        }
        EXPECT_EQ(tableFiles(), before);
    }
}

TEST_F(Import, EveryReasonHasItsOwnText)
{
    QStringList texts;
    // Relies on the reasons being numbered from 0 without gaps and on UnknownUnit being the last;
    // a reason added after it would go unchecked until this bound is moved.
    for (int r = 0; r <= int(Refusal::UnknownUnit); ++r)
        texts << transfer::refusalText(Refusal(r));
    texts.removeDuplicates();
    // Duplicates were removed, so the size matches the number of reasons when no two share a text.
    EXPECT_EQ(texts.size(), int(Refusal::UnknownUnit) + 1);
    EXPECT_FALSE(texts.contains(QString()));
}

TEST_F(Import, RefusesAMappingThatDoesNotFit)
{
    const QString csv = u"a;b\r\n01.03.2024;40\r\n"_s;
    // The names go to the columns in order. A field may be given by its table name or its heading,
    // so here both columns claim the date; in the next call the second name is no field at all.
    // Both are errors of the settings, thrown before there is a plan.
    EXPECT_THROW(plan(ImportKind::Fuel, csv, false, {u"date2"_s, u"Дата"_s}), transfer::ImportSettingsError);
    EXPECT_THROW(plan(ImportKind::Fuel, csv, false, {u"date2"_s, u"nonsense"_s}), transfer::ImportSettingsError);
    // A required field no column fills refuses every row.
    const transfer::ImportPlan planned = plan(ImportKind::Fuel, csv, false, {u"date2"_s, u"sum1"_s});
    // The 40 goes to the sum, which leaves the volume without a column. That is a refusal of the
    // row and not a settings error.
    ASSERT_EQ(planned.rows.size(), 1U);
    EXPECT_EQ(planned.rows[0].refusal, Refusal::MissingField);
    EXPECT_EQ(planned.rows[0].refusedField, u"Объем (л)"_s);
}

TEST_F(Import, MatchesNamesWhateverTheirCaseAndBlanks)
{
    // Creating names is not allowed here, so a name that failed to match would be refused. The
    // unit is not among the rows SetUp adds; it comes with the base.
    const transfer::ImportPlan planned = plan(ImportKind::Pay,
        kPayHeader + u"01.03.2024;500;1;Масло;;  ШТ ;  лада ГРАНТА  ;замена МАСЛА;азс У КОЛЬЦЕВОЙ\r\n"_s
            + u"01.03.2024;700;1;Масло;;;шкода;Замена масла;\r\n"_s);
    ASSERT_EQ(planned.rows.size(), 2U);
    ASSERT_EQ(planned.toWrite, 2) << planned.rows[0].describe().toStdString();
    using transfer::LinkTable;
    EXPECT_EQ(planned.rows[0].links.at(LinkTable::Vehicle).id, 1);
    EXPECT_EQ(planned.rows[0].links.at(LinkTable::Unit).id, 1);
    EXPECT_EQ(planned.rows[0].links.at(LinkTable::Place).id, 1);
    // Each vehicle has its own oil change: the row's vehicle decides which.
    EXPECT_EQ(planned.rows[0].links.at(LinkTable::Job).id, 1);
    EXPECT_EQ(planned.rows[1].links.at(LinkTable::Job).id, 2);
    EXPECT_TRUE(planned.created.empty());

    const transfer::ImportResult result = write(planned);
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(base.column(u"pay"_s, u"WID"_s), QVariantList({1, 2}));
    EXPECT_EQ(base.column(u"pay"_s, u"TRID"_s), QVariantList({1, 2}));
    // The second purchase leaves unit and place blank, and the column then holds an empty value,
    // not 0.
    EXPECT_EQ(base.column(u"pay"_s, u"MID"_s), QVariantList({1, QVariant()}));
}

TEST_F(Import, MakesMissingNamesWithNewIdentifiersWhenAllowed)
{
    // The second row repeats the first one's names in another case and with stray blanks, so it
    // must not add any. The third pairs a known vehicle with a job it does not have yet.
    const QString csv = kPayHeader + u"01.03.2024;500;2;Масло;да;бочка;Волга;Ремонт;Сервис\r\n"_s
        + u"02.03.2024;300;1;Фильтр;нет; БОЧКА;волга ;ремонт;сервис\r\n"_s
        + u"03.03.2024;100;1;Мойка;;;Шкода;Ремонт;\r\n"_s;
    // Without permission to create names all three rows are refused, the third for its job alone.
    EXPECT_EQ(plan(ImportKind::Pay, csv).refused, 3);

    const transfer::ImportPlan planned = plan(ImportKind::Pay, csv, true);
    ASSERT_EQ(planned.toWrite, 3);
    // One vehicle, unit and place; the job twice, once for each vehicle.
    ASSERT_EQ(planned.created.size(), 5U);

    const transfer::ImportResult result = write(planned);
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(result.created, (std::array<int, 4> {1, 1, 2, 1}));
    // A new name keeps the spelling of the row that brought it first.
    EXPECT_EQ(base.column(u"trans"_s, u"NAME"_s), QVariantList({u"<Все>"_s, u"Лада Гранта"_s, u"Шкода"_s, u"Волга"_s}));
    EXPECT_EQ(base.column(u"trans"_s, u"ID"_s), QVariantList({0, 1, 2, 3}));
    EXPECT_EQ(base.column(u"metric"_s, u"ID"_s).last(), 6);
    EXPECT_EQ(base.column(u"metric"_s, u"NAME"_s).last(), u"бочка"_s);
    EXPECT_EQ(base.column(u"place"_s, u"ID"_s).last(), 2);
    EXPECT_EQ(base.column(u"work"_s, u"ID"_s), QVariantList({0, 1, 2, 3, 4}));
    // Job 3 belongs to the new vehicle 3, job 4 to vehicle 2. The purchases below point to them as
    // 3, 3 and 4.
    EXPECT_EQ(base.column(u"work"_s, u"TRID"_s), QVariantList({0, 1, 2, 3, 2}));
    EXPECT_EQ(base.column(u"pay"_s, u"ID"_s), QVariantList({1, 2, 3}));
    EXPECT_EQ(base.column(u"pay"_s, u"TRID"_s), QVariantList({3, 3, 2}));
    EXPECT_EQ(base.column(u"pay"_s, u"WID"_s), QVariantList({3, 3, 4}));
    EXPECT_EQ(base.column(u"pay"_s, u"DATE1"_s), QVariantList({20240301, 20240302, 20240303}));
    // "да" is stored as true, "нет" as false, and a blank field stays empty instead of turning
    // into false.
    EXPECT_EQ(base.column(u"pay"_s, u"ISONE"_s), QVariantList({true, false, QVariant()}));
    EXPECT_EQ(base.counter(u"trans"_s), 3);
    EXPECT_EQ(base.counter(u"work"_s), 4);
    EXPECT_EQ(base.counter(u"pay"_s), 3);
}

TEST_F(Import, SkipsAndCountsRowsTheBaseHasAlready)
{
    // The first row writes its amounts with a blank between thousands and with trailing zeros, to
    // be read as 40 and 2000.5. The other two differ from each other in the place alone.
    const QString csv = kFuelHeader + u"01.03.2024;40,00;2 000,50;4;;Лада Гранта\r\n"_s
        + u"01.03.2024;40;2000,5;;АЗС у кольцевой;Шкода\r\n"_s + u"01.03.2024;40;2000,5;;;Шкода\r\n"_s;
    const transfer::ImportPlan first = plan(ImportKind::Fuel, csv);
    ASSERT_EQ(first.toWrite, 3);
    EXPECT_EQ(first.duplicates, 0);
    EXPECT_EQ(write(first).written, 3); // rows repeated within the file are all written

    // Equal means the same vehicle, day and amounts: the rating and the place do not count.
    const transfer::ImportPlan again = plan(ImportKind::Fuel,
        csv + u"01.03.2024;40;2000,5;;;Лада Гранта\r\n"_s + u"02.03.2024;40;2000,5;;;Шкода\r\n"_s
            + u"01.03.2024;40;2000,51;;;Шкода\r\n"_s);
    // The three rows loaded before and the added one for the first vehicle, whose 2000,5 equals
    // the stored 2 000,50. Another day, or a sum larger by 0.01, makes a row new.
    EXPECT_EQ(again.duplicates, 4);
    EXPECT_EQ(again.toWrite, 2);
    EXPECT_EQ(again.rows[0].outcome, RowOutcome::Duplicate);
    EXPECT_EQ(again.rows[4].outcome, RowOutcome::Write);
    const transfer::ImportResult result = write(again);
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(result.duplicates, 4);
    EXPECT_EQ(base.recordCount(u"fuel"_s), 5U);
}

// The last row does not fit its column: the vehicle and place made for the rows before it and
// those rows go again, and so do the identifiers the key table handed out for them.
TEST_F(Import, AFailureOnTheLastLineLeavesEveryTableAsItWas)
{
    QString csv = kFuelHeader + u"01.03.2024;40;2000;;Новая АЗС;Волга\r\n"_s
        + u"02.03.2024;41;2100;;Новая АЗС;Волга\r\n"_s + u"03.03.2024;123456789;2200;;;Волга\r\n"_s;
    const transfer::ImportPlan planned = plan(ImportKind::Fuel, csv, true);
    ASSERT_EQ(planned.toWrite, 3);
    const auto before = tableFiles();
    const QByteArray keysBefore = testsupport::readFile(base.path(u"keytable"_s));
    const qlonglong fuelBefore = base.counter(u"fuel"_s);
    const qlonglong transBefore = base.counter(u"trans"_s);
    try {
        write(planned);
        ADD_FAILURE() << "written";
    } catch (const transfer::ImportError& e) {
        EXPECT_EQ(e.line(), 4);
        EXPECT_TRUE(e.message().startsWith(u"Строка 4: "_s)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"VOLUME"_s, Qt::CaseInsensitive)) << e.message().toStdString();
    }
    EXPECT_EQ(tableFiles(), before);
    // The allocations were part of the import: the key table is as it was, byte for byte.
    EXPECT_EQ(testsupport::readFile(base.path(u"keytable"_s)), keysBefore);
    // The data source still works, and the next import takes the identifiers the failed one had.
    const transfer::ImportPlan fixed = plan(ImportKind::Fuel, csv.replace(u"123456789"_s, u"42"_s), true);
    // The identifiers start right after the old counter, so the failed import left no gap. The
    // vehicle named in all three rows is made once.
    EXPECT_EQ(write(fixed).written, 3);
    EXPECT_EQ(base.column(u"fuel"_s, u"ID"_s),
        QVariantList({fuelBefore + 1, fuelBefore + 2, fuelBefore + 3}));
    EXPECT_EQ(base.column(u"trans"_s, u"ID"_s).last(), transBefore + 1);
}

// The files refuse the rows only when they reach them (a memo text cannot hold the character
// 0x1A): the tables already written in that commit, the new place and its appended record and
// header included, are put back byte for byte.
TEST_F(Import, AFailureAtTheCommitPutsEveryFileBack)
{
    // QChar(0x1A) is added separately to the comment of the second row. The plan does not object
    // to it, which is what lets the failure happen as late as the commit.
    const QString csv = u"Дата;Сумма (руб);Место;Комментарий\r\n"_s + u"01.03.2024;500;Новый сервис;первая\r\n"_s
        + u"02.03.2024;600;Новый сервис;вторая"_s + QChar(0x1A) + u"\r\n"_s;
    const transfer::ImportPlan planned = plan(ImportKind::Pay, csv, true);
    ASSERT_EQ(planned.toWrite, 2);
    const auto before = tableFiles();
    const qlonglong payBefore = base.counter(u"pay"_s);
    const QString placeFile = base.path(u"place"_s);
    const QDateTime placeWritten = QFileInfo(placeFile).lastModified();
    // Gives a rewritten file a later modification time; without the pause the two times could be
    // equal and the check below would fail.
    QThread::msleep(20);
    try {
        write(planned);
        ADD_FAILURE() << "written";
    } catch (const transfer::ImportError& e) {
        EXPECT_EQ(e.line(), 0);
        EXPECT_TRUE(e.message().contains(u"Ничего не загружено"_s)) << e.message().toStdString();
    }
    EXPECT_EQ(tableFiles(), before);
    // The place's table joined the transaction first, so its record reached the file before the
    // purchases failed: written and taken back, not left untouched.
    EXPECT_NE(QFileInfo(placeFile).lastModified(), placeWritten);
    EXPECT_EQ(base.counter(u"pay"_s), payBefore);
}

} // namespace

