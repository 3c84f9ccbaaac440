// Opening the eight screens on the data page: the steps in order, the column tables, the
// reopen modes, the comment box, the check-box column, and a hidden field the query lacks.

#include "screens/data_navigator.h"
#include "screens/data_page.h"
#include "screens/query_table_model.h"
#include "screens/screen_catalogue.h"
#include "screens_base.h"
#include "store/dataset_helpers.h"
#include "system/error.h"

#include <QPlainTextEdit>
#include <QTableView>

using namespace Qt::StringLiterals;

using store::Screen;
using screenstest::BaseFolder;
using screenstest::Program;

namespace {

// Two rows on every screen's table besides the reserved ones.
struct ScreensBase : BaseFolder
{
    // The ids point at each other: both fuel rows name vehicle 3 and place 5, place 5 carries type
    // 2, and job 7 ends in 2 and 3, the work type and vehicle added here. A changed id must be
    // changed in the rows that refer to it too.
    ScreensBase()
    {
        append(QStringLiteral("trans"), {3, QStringLiteral("Нива")});
        append(QStringLiteral("trans"), {4, QStringLiteral("Ока")});
        append(QStringLiteral("ptype"), {2, QStringLiteral("Заправка")});
        append(QStringLiteral("place"), {5, QStringLiteral("АЗС"), QStringLiteral("у моста"), 2});
        append(QStringLiteral("place"), {6, QStringLiteral("Магазин"), {}, 0});
        append(QStringLiteral("wtype"), {2, QStringLiteral("Замена"), {}, 15000});
        append(QStringLiteral("work"), {7, QStringLiteral("Масло"), 10000, 1.0, QStringLiteral("каждый год"), 2, 3});
        // Values grow with the id so that the two rows can be told apart: volume is 40.5 and 81,
        // the run value 1000 and 2000. Only purchase 1 has isone set, and the two comments differ
        // so that a row change shows in the comment box.
        for (int id : {1, 2}) {
            appendNamed(
                QStringLiteral("fuel"), {{u"id"_s, id}, {u"trid"_s, 3}, {u"pid"_s, 5}, {u"volume"_s, 40.5 * id}});
            appendNamed(QStringLiteral("run"), {{u"id"_s, id}, {u"trid"_s, 3}, {u"value"_s, 1000.0 * id}});
            appendNamed(QStringLiteral("pay"),
                {{u"id"_s, id}, {u"name"_s, QStringLiteral("Покупка %1").arg(id)}, {u"value1"_s, 10.0 * id},
                    {u"comment"_s, QStringLiteral("комментарий %1").arg(id)}, {u"isone"_s, id == 1}});
        }
    }
};

// Stands in for the program around the data page: each callback adds a fixed name to calls, so one
// comparison checks both which steps ran and in what order.
struct Host
{
    QStringList calls;
    QString header;
    // The callbacks are matched by position, so their order here must follow ScreenHost. They
    // capture this, so the Host must outlive whatever holds the result; the tests declare it
    // before TableScreens for that reason.
    screens::ScreenHost host()
    {
        return {[this] { calls << QStringLiteral("ShowMenuGroup(scrData)"); },
            [this] { calls << QStringLiteral("btnDataClick"); }, [this] { calls << QStringLiteral("pgDataFuel"); },
            [this](const QString& title) {
                calls << QStringLiteral("pnlHeader");
                header = title;
            }};
    }
};

// What one visible grid column should look like. An empty format means that the field must have
// none, and width 0 also matches a model that returns no width, because toInt() of an invalid
// QVariant is 0.
struct Column
{
    const char* field;
    QString title; // empty: the field's own name
    const char* format;
    int width;
};

struct ScreenCase
{
    Screen screen;
    const char* title;
    // Whether the comment box is to be visible while this screen is open.
    bool comment;
    std::vector<Column> columns; // the visible columns in order
    std::vector<const char*> hidden;
};

const char* const kMoney = store::kMoneyFormat;
const char* const kCount = store::kCountFormat;

// The order of the columns matters, as the test compares them with the model by index. The place
// type's name has an empty title and so expects the field's own name, and the work type's run has
// no number format although the run of Work has one.
std::vector<ScreenCase> screenCases()
{
    return {
        {Screen::Fuel, "Данные - Топливо", false,
            {{"date2", u"Дата"_s, "", 0}, {"volume", u"Объем (л)"_s, kMoney, 0}, {"sum1", u"Сумма (руб)"_s, kMoney, 0},
                {"rate", u"Рейтинг"_s, "", 0}, {"_place", u"Место"_s, "", 25}, {"_trans", u"Транспорт"_s, "", 25}},
            {"id", "trid", "pid", "date1"}},
        {Screen::Run, "Данные - Пробег", false,
            {{"date2", u"Дата"_s, "", 0}, {"value", u"Пробег (км)"_s, kCount, 0}, {"_trans", u"Транспорт"_s, "", 25}},
            {"id", "trid", "date1"}},
        {Screen::Pay, "Данные - Покупка", true,
            {{"date2", u"Дата"_s, "", 0}, {"name", u"Наименование"_s, "", 25}, {"count1", u"Количество"_s, kMoney, 0},
                {"value1", u"Сумма (руб)"_s, kMoney, 0}, {"isone", u"Разовая"_s, "", 0},
                {"_metric", u"Ед.Изм."_s, "", 0}, {"_trans", u"Транспорт"_s, "", 25}, {"_work", u"Работа"_s, "", 25},
                {"_place", u"Место"_s, "", 25}},
            {"id", "date1", "mid", "pid", "wid", "trid", "comment"}},
        {Screen::Place, "Данные - Места", true, {{"name", u"Наименование"_s, "", 25}, {"_ptype", u"Тип"_s, "", 25}},
            {"id", "ptid", "comment"}},
        {Screen::PlaceType, "Данные - Тип мест", false, {{"name", {}, "", 25}}, {"id"}},
        {Screen::Trans, "Данные - Транспорт", false, {{"name", u"Наименование"_s, "", 25}}, {"id"}},
        {Screen::Work, "Данные - Работа", true,
            {{"name", u"Наименование"_s, "", 25}, {"run", u"Пробег (км)"_s, kCount, 0},
                {"period", u"Период (лет)"_s, kCount, 0}, {"_wtype", u"Тип"_s, "", 25},
                {"_trans", u"Транспорт"_s, "", 25}},
            {"id", "comment", "wtid", "trid"}},
        {Screen::WorkType, "Данные - Тип работ", true,
            {{"name", u"Наименование"_s, "", 25}, {"run", u"Пробег"_s, "", 0}}, {"id", "comment"}},
    };
}

// Carries nothing but the parameter. Each test body builds its own base, program and page, so no
// screen sees the state another one left.
class ScreenColumns : public ::testing::TestWithParam<ScreenCase>
{
};

} // namespace

TEST_P(ScreenColumns, OpensWithItsTitleBindingsAndColumnTable)
{
    const ScreenCase& expected = GetParam();
    // The order of these locals is also their lifetime: TableScreens refers to the program's data,
    // the page and the host, so it is declared last and destroyed first.
    ScreensBase base;
    Program program(base);
    screens::DataPage page;
    Host host;
    screens::TableScreens screens(program.data, page, host.host());
    screens.open(expected.screen);

    // The work type screen starts with btnDataClick where the others start with ShowMenuGroup; the
    // two steps after that are the same for all eight.
    const bool viaHeaderClick = expected.screen == Screen::WorkType;
    EXPECT_EQ(host.calls,
        (QStringList {
            viaHeaderClick ? u"btnDataClick"_s : u"ShowMenuGroup(scrData)"_s, u"pgDataFuel"_s, u"pnlHeader"_s}));
    EXPECT_EQ(host.header, QString::fromUtf8(expected.title));

    db::Query* query = page.gridQuery();
    ASSERT_NE(query, nullptr);
    // Compares pointers: the grid must show the program's own query object, not another one with
    // the same rows.
    EXPECT_EQ(query, store::queryByName(program.data, store::screenDefinition(expected.screen).queryName));
    EXPECT_TRUE(query->isActive());
    EXPECT_EQ(page.navigator()->query(), query);
    // The page is never shown here, so isVisible() would be false for every screen. isVisibleTo()
    // tells whether the box would appear if the page did.
    EXPECT_EQ(page.comment()->isVisibleTo(&page), expected.comment);

    const screens::QueryTableModel& model = *page.gridModel();
    // Stops the test on a different count, because the loop below uses the model's column number
    // as an index into expected.columns.
    ASSERT_EQ(model.columnCount(), static_cast<int>(expected.columns.size()));
    for (int c = 0; c < model.columnCount(); ++c) {
        const Column& column = expected.columns[static_cast<size_t>(c)];
        const int field = query->fieldByName(QString::fromLatin1(column.field));
        SCOPED_TRACE(column.field);
        EXPECT_EQ(model.fieldOfColumn(c), field);
        // The fallback takes the name from the query rather than from the table above, so the
        // letter case is the one the query reports.
        const QString title = column.title.isEmpty() ? query->fieldInfo(field).name : column.title;
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), title);
        EXPECT_EQ(query->fieldInfo(field).display.displayFormat, QString::fromLatin1(column.format));
        EXPECT_EQ(
            model.headerData(c, Qt::Horizontal, screens::QueryTableModel::DisplayWidthRole).toInt(), column.width);
        // Only the purchase screen's isone is a check box.
        EXPECT_EQ(model.buttonStyle(field) == screens::ButtonStyle::CheckBox, QByteArray(column.field) == "isone");
    }
    // A hidden field stays in the query, where fieldByName() still finds it, but it is marked
    // invisible and has no grid column, hence -1.
    for (const char* name : expected.hidden) {
        SCOPED_TRACE(name);
        const int field = query->fieldByName(QString::fromLatin1(name));
        EXPECT_FALSE(query->fieldInfo(field).display.visible);
        EXPECT_EQ(model.columnOfField(field), -1);
    }
}

// The screen's action becomes the test's name, so actions must be unique and hold only characters
// that GoogleTest accepts in a name.
INSTANTIATE_TEST_SUITE_P(EveryScreen, ScreenColumns, ::testing::ValuesIn(screenCases()),
    [](const ::testing::TestParamInfo<ScreenCase>& info) {
        return store::screenDefinition(info.param.screen).action.toStdString();
    });

TEST(ScreenCatalogue, ReopeningKeepsTheRowOnStayScreensAndGoesToTheFirstOnPlaceAndVehicle)
{
    ScreensBase base;
    Program program(base);
    screens::DataPage page;
    Host host;
    screens::TableScreens screens(program.data, page, host.host());
    for (const store::ScreenDefinition& definition : store::screenCatalogue()) {
        SCOPED_TRACE(definition.action.toStdString());
        screens.open(definition.screen);
        db::Query& query = *page.gridQuery();
        // With a single row the last would also be the first, and the two reopen modes could not
        // be told apart.
        ASSERT_GE(query.recordCount(), 2);
        query.last();
        // Taken before reopening, so that the Stay branch compares the record itself as well as
        // its row number.
        const QVariant id = query.value(u"id");
        screens.open(definition.screen);
        if (definition.reopen == store::ReopenMode::Stay) {
            EXPECT_EQ(query.value(u"id"), id);
            EXPECT_EQ(query.currentRow(), query.recordCount() - 1);
        } else {
            EXPECT_EQ(query.currentRow(), 0);
        }
        // The grid's current row has to follow the query in both modes, not just the query's own
        // position.
        EXPECT_EQ(page.grid()->currentIndex().row(), query.currentRow());
    }
}

TEST(ScreenCatalogue, StayScreenReadsAClosedQueryButNotAnOpenEmptyOne)
{
    // Uses the plain folder without the rows of ScreensBase, so the fuel table starts empty.
    BaseFolder base;
    Program program(base);
    screens::DataPage page;
    Host host;
    screens::TableScreens screens(program.data, page, host.host());
    screens.actFuelExecute();
    EXPECT_TRUE(program.data.qryFuel.isEmpty());
    // An empty table still shows its dressed columns.
    EXPECT_EQ(page.gridModel()->columnCount(), 6);
    EXPECT_EQ(page.gridModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата"));

    // The row is added behind the open query, which can show it only by reading the table again.
    // The fuel screen doing nothing of the sort is what the next check proves.
    base.appendNamed(QStringLiteral("fuel"), {{u"id"_s, 1}, {u"trid"_s, 0}});
    screens.actFuelExecute();
    EXPECT_TRUE(program.data.qryFuel.isEmpty());
    // The place screen always re-reads.
    screens.actPlaceExecute();
    base.append(QStringLiteral("place"), {9, QStringLiteral("Новое")});
    screens.actPlaceExecute();
    // The reserved place and the one just added.
    EXPECT_EQ(program.data.qryPlace.recordCount(), 2);
}

TEST(ScreenCatalogue, CommentBoxFollowsTheScreen)
{
    ScreensBase base;
    Program program(base);
    screens::DataPage page;
    Host host;
    screens::TableScreens screens(program.data, page, host.host());
    screens.actPayExecute();
    EXPECT_TRUE(page.comment()->isVisibleTo(&page));
    EXPECT_EQ(page.comment()->toPlainText(), QStringLiteral("комментарий 1"));
    // Moves the query directly, without going through the screen, so the box must react to the
    // change of row by itself.
    program.data.qryPay.next();
    EXPECT_EQ(page.comment()->toPlainText(), QStringLiteral("комментарий 2"));
    screens.actTransExecute();
    EXPECT_FALSE(page.comment()->isVisibleTo(&page));
    screens.actWorkExecute();
    EXPECT_TRUE(page.comment()->isVisibleTo(&page));
    EXPECT_EQ(page.comment()->toPlainText(), QString()); // the reserved job comes first
    // Job 7, the one row that ScreensBase adds to this table, sorts after the reserved one.
    program.data.qryWork.last();
    EXPECT_EQ(page.comment()->toPlainText(), QStringLiteral("каждый год"));
    screens.actRunExecute();
    EXPECT_FALSE(page.comment()->isVisibleTo(&page));
}

TEST(ScreenCatalogue, FieldMissingFromTheQueryStopsAfterPageAndTitle)
{
    ScreensBase base;
    Program program(base);
    screens::DataPage page;
    Host host;

    store::ScreenDefinition broken = store::screenDefinition(Screen::Fuel);
    // The unknown name stands between two real ones to show where the work stops: id is already
    // hidden, pid is not reached.
    broken.hiddenFields = QStringList {u"id"_s, u"nosuch"_s, u"pid"_s};
    // A try block instead of EXPECT_THROW, because the text of the message is checked as well.
    try {
        screens::openScreen(broken, program.data.qryFuel, page, host.host());
        FAIL() << "no error";
    } catch (const rulmo::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field not found : \"nosuch\""));
    }
    EXPECT_EQ(host.header, QStringLiteral("Данные - Топливо"));
    EXPECT_EQ(host.calls.size(), 3);
    // The grid was bound to the query before the error, and the empty title of date2 below shows
    // that the column table is applied after the hiding.
    EXPECT_EQ(page.gridQuery(), &program.data.qryFuel);
    db::Query& query = program.data.qryFuel;
    EXPECT_FALSE(query.fieldInfo(query.fieldByName(u"id")).display.visible);
    EXPECT_TRUE(query.fieldInfo(query.fieldByName(u"pid")).display.visible);
    EXPECT_TRUE(query.fieldInfo(query.fieldByName(u"date2")).display.title.isEmpty());

    store::ScreenDefinition noCheckBox = store::screenDefinition(Screen::Pay);
    // A check-box field has to exist, like a hidden one; a column title, tried last, does not.
    noCheckBox.checkBoxField = QStringLiteral("isonce");
    try {
        screens::openScreen(noCheckBox, program.data.qryPay, page, host.host());
        FAIL() << "no error";
    } catch (const rulmo::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field not found : \"isonce\""));
    }
    // Titles of fields the query lacks are skipped without a word.
    store::ScreenDefinition extraTitle = store::screenDefinition(Screen::Trans);
    extraTitle.columns.push_back({QStringLiteral("nosuch"), QStringLiteral("Нет"), {}, 10});
    EXPECT_NO_THROW(screens::openScreen(extraTitle, program.data.qryTrans, page, host.host()));
}

TEST(ScreenCatalogue, PendingEditIsSavedBeforeAnotherScreenOpens)
{
    ScreensBase base;
    Program program(base);
    screens::DataPage page;
    Host host;
    screens::TableScreens screens(program.data, page, host.host());
    screens.actTransExecute();
    db::Query& trans = program.data.qryTrans;
    trans.last();
    // The edit is left unposted on purpose. Opening the screen again, here the same one, has to
    // post it and bring the query back to Browse.
    trans.edit();
    trans.setValue(u"name", QStringLiteral("Ока 2"));
    screens.actTransExecute();
    EXPECT_EQ(trans.state(), db::QueryState::Browse);
    // Asks the base folder rather than the query, so a value that is merely held in the query's
    // buffer would not pass.
    EXPECT_TRUE(base.column(QStringLiteral("trans"), QStringLiteral("name")).contains(QStringLiteral("Ока 2")));
}
