// The grid model over a real screen query: columns, titles, formats, the check-box column,
// editing, the row indicator, and the exact change signals per query event.

#include "screens/query_table_model.h"
#include "screens_base.h"
#include "store/dataset_helpers.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

using screens::QueryTableModel;
using screenstest::BaseFolder;
using screenstest::Program;

namespace {

// Puts the grid model over real fuel and purchase queries and checks what a view would receive
// from it. The tests mostly act on the query, by moving the cursor, editing, filtering or changing
// display settings, and read the outcome from the model, which follows the query given to
// setQuery. Edits made through the model go the other way and reach only the query's current row.
// Field numbers belong to the query and column numbers to the model; they part as soon as a field
// is hidden, so tests convert with columnOfField and fieldOfColumn.
struct FuelBase : BaseFolder
{
    FuelBase()
    {
        append(QStringLiteral("trans"), {3, QStringLiteral("Нива")});
        append(QStringLiteral("place"), {5, QStringLiteral("АЗС у моста")});
        // The full row: ids that resolve to a place and a vehicle name, and a sum above a
        // thousand, so that digit grouping shows.
        appendNamed(QStringLiteral("fuel"),
            {{u"id"_s, 1}, {u"trid"_s, 3}, {u"pid"_s, 5}, {u"date2"_s, QDate(2008, 3, 15)}, {u"date1"_s, 20080315},
                {u"volume"_s, 40.5}, {u"sum1"_s, 1234.5}, {u"rate"_s, 4}});
        appendNamed(QStringLiteral("fuel"),
            {{u"id"_s, 2}, {u"trid"_s, 3}, {u"date2"_s, QDate(2008, 4, 1)}, {u"date1"_s, 20080401}, {u"volume"_s, 12.0},
                {u"sum1"_s, 300.0}});
        // No date, place, sum or rate, and vehicle 0: the row for checking empty cells and the
        // reserved vehicle's name.
        appendNamed(QStringLiteral("fuel"), {{u"id"_s, 3}, {u"trid"_s, 0}, {u"volume"_s, 1.25}});
    }
};

// Reads the whole display record, changes one flag and writes it back, so a title or format set
// earlier is kept. The model learns of it through the query.
void hide(db::Query& query, const char* name)
{
    const int field = query.fieldByName(QString::fromLatin1(name));
    db::FieldDisplay display = query.fieldInfo(field).display;
    display.visible = false;
    query.setFieldDisplay(field, display);
}

QStringList headers(const QAbstractItemModel& model)
{
    QStringList titles;
    for (int c = 0; c < model.columnCount(); ++c)
        titles << model.headerData(c, Qt::Horizontal).toString();
    return titles;
}

// Collects what QAbstractItemModelTester reports.
QStringList* g_testerFailures = nullptr;
// A Qt message handler is a plain function and cannot capture, hence the global pointer to the
// test's list. Only messages with FAIL are kept, which is how the model tester words its reports;
// everything else is dropped while the handler is installed.
void collectFailures(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (g_testerFailures && type != QtDebugMsg && message.contains(QLatin1String("FAIL")))
        *g_testerFailures << message;
}

} // namespace

// The tester listens to the model's signals and checks the model's consistency around them, so
// each step below only has to provoke a different kind of change.
TEST(QueryTableModel, PassesTheModelTesterThroughEveryKindOfChange)
{
    FuelBase base;
    Program program(base);
    db::Query& query = program.data.qryFuel;
    query.open();
    QueryTableModel model;
    QStringList failures;
    g_testerFailures = &failures;
    const QtMessageHandler previous = qInstallMessageHandler(collectFailures);
    {
        model.setQuery(&query);
        // Warning mode logs a failure instead of aborting, which lets the handler collect it. The
        // inner block destroys the tester before the previous handler comes back.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        // setData accepts only the current row, so the cursor has to reach row 1 before that row
        // is edited.
        query.next();
        model.setData(model.index(1, model.columnOfField(query.fieldByName(u"volume"))), 13.5);
        query.post();
        query.insert(); // new row at the cursor, with its identifier from the key table
        query.setValue(u"volume", 2.0);
        query.post();
        // A row that appears and is cancelled covers insertion and removal without a post.
        query.append();
        query.cancel();
        query.last();
        query.remove();
        hide(query, "id");
        hide(query, "pid");
        store::SetColumnTitle(query, QStringLiteral("volume"), QStringLiteral("Объем (л)"));
        query.setFilter(QStringLiteral("(TRID = 3 or TRID=0 )"));
        query.close();
        query.open();
        // Detaching happens while the tester is still alive, so the change to a model without a
        // query is checked too.
        model.setQuery(nullptr);
    }
    qInstallMessageHandler(previous);
    // The pointer refers to a local list and must be cleared before that list goes out of scope.
    g_testerFailures = nullptr;
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

TEST(QueryTableModel, ShowsVisibleFieldsInSelectOrderWithTitlesAndFormats)
{
    FuelBase base;
    Program program(base);
    db::Query& query = program.data.qryFuel;
    query.open();
    QueryTableModel model;
    model.setQuery(&query);
    // All ten fields are visible at first; hiding four of them leaves the six columns expected
    // below.
    ASSERT_EQ(model.columnCount(), 10);

    for (const char* name : {"id", "date1", "pid", "trid"})
        hide(query, name);
    store::SetColumnTitle(query, QStringLiteral("volume"), QStringLiteral("Объем (л)"));
    store::SetFieldDisplayFormat(query, QStringLiteral("volume"), QString::fromLatin1(store::kMoneyFormat));
    store::SetFieldDisplayFormat(query, QStringLiteral("sum1"), QString::fromLatin1(store::kMoneyFormat));

    ASSERT_EQ(model.columnCount(), 6);
    // Untitled columns carry the field's name as the data source spells it.
    EXPECT_EQ(
        headers(model), (QStringList {u"DATE2"_s, u"Объем (л)"_s, u"SUM1"_s, u"RATE"_s, u"_place"_s, u"_trans"_s}));
    // Column 0 now stands for date2, since the hidden fields take no column; asking for the column
    // of a hidden field gives -1.
    EXPECT_EQ(model.fieldOfColumn(0), query.fieldByName(u"date2"));
    EXPECT_EQ(model.columnOfField(query.fieldByName(u"id")), -1);
    EXPECT_EQ(model.columnOfField(query.fieldByName(u"_trans")), 5);

    const auto cell = [&](int row, int column) { return model.index(row, column).data().toString(); };
    EXPECT_EQ(cell(0, 0), QStringLiteral("15.03.2008"));
    // The money format pads on the left and writes two decimals with a comma: 40.5 becomes "40,50"
    // after four spaces, and 1234.5 also gets its thousands separated. The rate has no format and
    // stays "4".
    EXPECT_EQ(cell(0, 1), QStringLiteral("    40,50"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("   1 234,50"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("4"));
    // The underscored columns show names found through the ids: place 5 and vehicle 3.
    EXPECT_EQ(cell(0, 4), QStringLiteral("АЗС у моста"));
    EXPECT_EQ(cell(0, 5), QStringLiteral("Нива"));
    // Empty fields show nothing; the reserved vehicle shows its name.
    EXPECT_EQ(cell(2, 0), QString());
    EXPECT_EQ(cell(2, 3), QString());
    EXPECT_EQ(cell(2, 5), QStringLiteral("-"));
    // The editor starts from the plain value with the regional separator.
    EXPECT_EQ(model.index(0, 1).data(Qt::EditRole).toString(), QStringLiteral("40,5"));
    EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);

    // A field shown again takes its place in select-list order.
    db::FieldDisplay display = query.fieldInfo(query.fieldByName(u"pid")).display;
    display.visible = true;
    // Once visible, pid stands before date2 again and so becomes column 0, showing the raw id 5
    // rather than the place's name.
    query.setFieldDisplay(query.fieldByName(u"pid"), display);
    EXPECT_EQ(headers(model).first(), QStringLiteral("PID"));
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("5"));
}

TEST(QueryTableModel, LogicalFieldIsACheckBoxThatEditsTheCurrentRow)
{
    BaseFolder base;
    base.appendNamed(QStringLiteral("pay"), {{u"id"_s, 1}, {u"name"_s, QStringLiteral("Масло")}, {u"isone"_s, true}});
    // This row leaves isone unset, and an unset logical value is shown as unchecked.
    base.appendNamed(QStringLiteral("pay"), {{u"id"_s, 2}, {u"name"_s, QStringLiteral("Фильтр")}});
    Program program(base);
    db::Query& query = program.data.qryPay;
    query.open();
    QueryTableModel model;
    model.setQuery(&query);
    const int isone = query.fieldByName(u"isone");
    const int column = model.columnOfField(isone);
    ASSERT_GE(column, 0);
    EXPECT_EQ(model.buttonStyle(isone), screens::ButtonStyle::CheckBox);
    EXPECT_EQ(model.index(0, column).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.index(1, column).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // No display text, so a view draws just the box; the cell is also not editable, so it opens no
    // text editor and changes only through the check state role.
    EXPECT_FALSE(model.index(0, column).data(Qt::DisplayRole).isValid());
    EXPECT_TRUE(model.flags(model.index(0, column)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, column)) & Qt::ItemIsEditable);

    // Only the current row edits; the query goes into edit on the first change.
    EXPECT_FALSE(model.setData(model.index(1, column), Qt::Checked, Qt::CheckStateRole));
    query.next();
    EXPECT_TRUE(model.setData(model.index(1, column), Qt::Checked, Qt::CheckStateRole));
    // setData starts the edit but does not post it; the check state arrives in the query as a
    // plain bool.
    EXPECT_EQ(query.state(), db::QueryState::Edit);
    EXPECT_EQ(query.value(isone), QVariant(true));

    // Text columns are no check boxes.
    EXPECT_EQ(model.buttonStyle(query.fieldByName(u"name")), screens::ButtonStyle::None);
}

TEST(QueryTableModel, RowIndicatorFollowsCursorAndState)
{
    FuelBase base;
    Program program(base);
    db::Query& query = program.data.qryFuel;
    query.open();
    QueryTableModel model;
    model.setQuery(&query);
    // The indicator is the vertical header's text, empty for rows other than the current one.
    const auto marker = [&](int row) { return model.headerData(row, Qt::Vertical).toString(); };
    EXPECT_EQ(marker(0), QueryTableModel::rowIndicator(db::QueryState::Browse));
    EXPECT_EQ(marker(1), QString());
    query.next();
    EXPECT_EQ(marker(0), QString());
    EXPECT_EQ(marker(1), QueryTableModel::rowIndicator(db::QueryState::Browse));
    query.edit();
    EXPECT_EQ(marker(1), QueryTableModel::rowIndicator(db::QueryState::Edit));
    query.cancel();
    query.insert();
    // The new row takes the cursor's place at row 1 and raises the count from three to four.
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(marker(1), QueryTableModel::rowIndicator(db::QueryState::Insert));
    // Were two of these marks equal, the checks above could pass with the wrong state shown, so
    // they must differ.
    EXPECT_NE(
        QueryTableModel::rowIndicator(db::QueryState::Browse), QueryTableModel::rowIndicator(db::QueryState::Edit));
    EXPECT_NE(
        QueryTableModel::rowIndicator(db::QueryState::Edit), QueryTableModel::rowIndicator(db::QueryState::Insert));
}

// The spies' counts are exact, so a superfluous signal fails the test just as a lost one does.
TEST(QueryTableModel, SignalsExactlyWhatEachQueryEventChanged)
{
    FuelBase base;
    Program program(base);
    db::Query& query = program.data.qryFuel;
    query.open();
    QueryTableModel model;
    model.setQuery(&query);
    const int columns = model.columnCount();

    // The spies are attached after setQuery, so the signals of the initial load are not counted.
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy columnsRemoved(&model, &QAbstractItemModel::columnsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const auto clear = [&] {
        for (QSignalSpy* spy : {&data, &header, &inserted, &removed, &columnsRemoved, &reset})
            spy->clear();
    };

    // A moved cursor repaints the indicator of the two rows, nothing else.
    query.next();
    // One signal for the row left and one for the row entered; the arguments are orientation,
    // first and last section.
    ASSERT_EQ(header.size(), 2);
    EXPECT_EQ(header[0], (QVariantList {QVariant::fromValue(Qt::Vertical), 0, 0}));
    EXPECT_EQ(header[1], (QVariantList {QVariant::fromValue(Qt::Vertical), 1, 1}));
    EXPECT_TRUE(data.isEmpty());

    // A changed value repaints its row once; the state change repaints the indicator once.
    clear();
    query.edit();
    query.setValue(u"sum1", 310.0);
    // The single signal spans row 1 from the first to the last column, not just the changed cell.
    // The header signal comes from edit() switching the state.
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0][0].toModelIndex(), model.index(1, 0));
    EXPECT_EQ(data[0][1].toModelIndex(), model.index(1, columns - 1));
    EXPECT_EQ(header.size(), 1);
    query.cancel();

    // A title repaints one header section; a format one column; a hidden field removes one.
    clear();
    store::SetColumnTitle(query, QStringLiteral("rate"), QStringLiteral("Рейтинг"));
    const int rateColumn = model.columnOfField(query.fieldByName(u"rate"));
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0], (QVariantList {QVariant::fromValue(Qt::Horizontal), rateColumn, rateColumn}));
    EXPECT_TRUE(data.isEmpty());
    clear();
    store::SetFieldDisplayFormat(query, QStringLiteral("sum1"), QString::fromLatin1(store::kMoneyFormat));
    const int sumColumn = model.columnOfField(query.fieldByName(u"sum1"));
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0][0].toModelIndex(), model.index(0, sumColumn));
    // A format concerns the whole column, hence rows 0 to 2 in one signal and no header change.
    EXPECT_EQ(data[0][1].toModelIndex(), model.index(2, sumColumn));
    EXPECT_TRUE(header.isEmpty());
    clear();
    hide(query, "id");
    EXPECT_EQ(columnsRemoved.size(), 1);
    EXPECT_EQ(model.columnCount(), columns - 1);
    EXPECT_TRUE(reset.isEmpty());

    // A new row is announced where it stands; a cancelled one goes the same way.
    clear();
    query.insert();
    ASSERT_EQ(inserted.size(), 1);
    // Argument 0 is the parent and argument 1 the first row, here 1, where the cursor stood.
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    query.cancel();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_TRUE(reset.isEmpty());

    // A new filter is a reset; the columns and their check-box or ellipsis styles survive it,
    // a re-read builds them anew.
    model.setButtonStyle(query.fieldByName(u"_place"), screens::ButtonStyle::Ellipsis);
    // Setting the style is only preparation; clearing here leaves just the filter's signals to
    // count.
    clear();
    query.setFilter(QStringLiteral("(TRID = 3 or TRID=0 )"));
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.buttonStyle(query.fieldByName(u"_place")), screens::ButtonStyle::Ellipsis);
    query.close();
    query.open();
    EXPECT_EQ(model.buttonStyle(query.fieldByName(u"_place")), screens::ButtonStyle::None);
    // The display settings of the same fields survive the re-read.
    EXPECT_EQ(model.columnCount(), columns - 1);
}
