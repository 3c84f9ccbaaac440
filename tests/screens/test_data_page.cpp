// The data page driven like a user: a fill-up entered through the grid and the pickers, saved,
// changed and deleted in the file; the navigator's buttons; the separator rule; the lookup
// picker's placement and ways out; a new row left untouched; errors of the data source.

#include "gui_helpers.h"
#include "screens/screen_catalogue.h"
#include "screens_base.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using screens::NavigatorButton;
using screenstest::BaseFolder;
using screenstest::Program;
using namespace screenstest;

namespace {

struct FuelBase : BaseFolder
{
    explicit FuelBase(int fuelRows = 0)
    {
        append(QStringLiteral("trans"), {3, QStringLiteral("Нива")});
        append(QStringLiteral("trans"), {4, QStringLiteral("Ока")});
        append(QStringLiteral("place"), {5, QStringLiteral("АЗС у моста"), {}, 0});
        append(QStringLiteral("place"), {6, QStringLiteral("Магазин"), {}, 0});
        for (int id = 1; id <= fuelRows; ++id)
            appendNamed(
                QStringLiteral("fuel"), {{u"id"_s, id}, {u"trid"_s, 3}, {u"pid"_s, 5}, {u"volume"_s, 10.0 + id},
                                            {u"date2"_s, QDate(2008, 3, id)}, {u"date1"_s, 20080300 + id}});
    }
};

// The data page in a window beside another control, with the screens and a record of errors.
struct Window
{
    explicit Window(Program& program, QSize size = QSize(900, 500))
        : screens(program.data, *page, host())
    {
        auto* layout = new QVBoxLayout(&window);
        other->setObjectName(QStringLiteral("edtOther"));
        layout->addWidget(other);
        layout->addWidget(page, 1);
        page->setErrorReporter([this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        page->setConfirmDelete([this] {
            ++deleteQuestions;
            return deleteAnswer;
        });
        window.resize(size);
        window.show();
        QApplication::setActiveWindow(&window);
        settleEvents();
    }
    static screens::ScreenHost host() { return {{}, {}, {}, {}}; }

    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    screens::DataPage* page = new screens::DataPage(&window);
    screens::TableScreens screens;
    QStringList errors;
    int deleteQuestions = 0;
    bool deleteAnswer = true;
};

} // namespace

TEST(DataPage, FillUpEnteredThroughTheGridReachesTheFileAndIsChangedAndDeletedThere)
{
    FuelBase base;
    Program program(base);
    Window w(program);
    screens::DataPage& page = *w.page;
    QTableView& grid = *page.grid();
    db::Query& fuel = program.data.qryFuel;
    w.screens.actFuelExecute();
    ASSERT_TRUE(fuel.isEmpty());

    press(page, NavigatorButton::Insert);
    ASSERT_EQ(fuel.state(), db::QueryState::Insert);
    EXPECT_EQ(fuel.value(u"id").toInt(), 101);
    typeIntoCell(grid, 0, columnOf(page, "date2"), QStringLiteral("15.03.2008"));
    typeIntoCell(grid, 0, columnOf(page, "volume"), QStringLiteral("40.5"));
    typeIntoCell(grid, 0, columnOf(page, "sum1"), QStringLiteral("1234.5"));
    typeIntoCell(grid, 0, columnOf(page, "rate"), QStringLiteral("7"));
    pickInLookup(page, 0, "_place", QStringLiteral("АЗС у моста"));
    pickInLookup(page, 0, "_trans", QStringLiteral("Нива"));
    ASSERT_TRUE(w.errors.isEmpty()) << w.errors.join(QLatin1Char('\n')).toStdString();

    // The chosen names show before the row is saved; the ids are in the row.
    const auto cell
        = [&](const char* field) { return page.gridModel()->index(0, columnOf(page, field)).data().toString(); };
    EXPECT_EQ(cell("_place"), QStringLiteral("АЗС у моста"));
    EXPECT_EQ(cell("_trans"), QStringLiteral("Нива"));
    EXPECT_EQ(fuel.value(u"pid").toInt(), 5);
    EXPECT_EQ(fuel.value(u"trid").toInt(), 3);
    EXPECT_EQ(cell("volume"), QStringLiteral("    40,50"));
    EXPECT_EQ(fuel.state(), db::QueryState::Insert);

    press(page, NavigatorButton::Post);
    ASSERT_TRUE(w.errors.isEmpty()) << w.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(fuel.state(), db::QueryState::Browse);
    const QStringList fields {u"id"_s, u"trid"_s, u"pid"_s, u"date2"_s, u"date1"_s, u"volume"_s, u"sum1"_s, u"rate"_s};
    EXPECT_EQ(readWithDbfread(base.path(QStringLiteral("fuel")), fields),
        QStringList {u"101|3|5|2008-03-15|20080315|40.5|1234.5|5"_s});

    // Read again: the rating as stored, the names from the joins.
    w.screens.actFuelExecute();
    ASSERT_EQ(fuel.recordCount(), 1);
    EXPECT_EQ(cell("rate"), QStringLiteral("5"));
    EXPECT_EQ(cell("_place"), QStringLiteral("АЗС у моста"));
    EXPECT_EQ(cell("_trans"), QStringLiteral("Нива"));
    EXPECT_EQ(cell("date2"), QStringLiteral("15.03.2008"));

    // A change typed into the grid and posted updates the same record.
    typeIntoCell(grid, 0, columnOf(page, "volume"), QStringLiteral("41,25"));
    QTest::keyClick(openEditor(grid), Qt::Key_Return);
    settleEvents();
    EXPECT_EQ(fuel.state(), db::QueryState::Edit);
    press(page, NavigatorButton::Post);
    EXPECT_EQ(readWithDbfread(base.path(QStringLiteral("fuel")), fields),
        QStringList {u"101|3|5|2008-03-15|20080315|41.25|1234.5|5"_s});

    // Ctrl+Delete in the grid asks, then deletes the record from the file.
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    settleEvents();
    EXPECT_EQ(w.deleteQuestions, 1);
    EXPECT_TRUE(fuel.isEmpty());
    EXPECT_TRUE(readWithDbfread(base.path(QStringLiteral("fuel")), fields).isEmpty());
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join(QLatin1Char('\n')).toStdString();
}

TEST(DataPage, NavigatorEnablesOnlyWhatMakesSense)
{
    FuelBase base(3);
    Program program(base);
    Window w(program);
    screens::DataPage& page = *w.page;
    const auto enabled = [&] {
        QString pattern;
        for (int b = 0; b < screens::kNavigatorButtonCount; ++b)
            pattern += page.navigator()->button(static_cast<NavigatorButton>(b))->isEnabled() ? u'1' : u'0';
        return pattern;
    };
    // Buttons: first, prior, next, last, insert, delete, edit, post, cancel, refresh.
    EXPECT_EQ(enabled(), QStringLiteral("0000000000"));
    w.screens.actFuelExecute();
    EXPECT_EQ(enabled(), QStringLiteral("0011111001"));
    press(page, NavigatorButton::Next);
    EXPECT_EQ(enabled(), QStringLiteral("1111111001"));
    press(page, NavigatorButton::Last);
    EXPECT_EQ(enabled(), QStringLiteral("1100111001"));
    press(page, NavigatorButton::Edit);
    EXPECT_EQ(enabled(), QStringLiteral("1100110111"));
    press(page, NavigatorButton::Cancel);
    press(page, NavigatorButton::First);
    EXPECT_EQ(enabled(), QStringLiteral("0011111001"));
    EXPECT_EQ(page.grid()->currentIndex().row(), 0);

    // A deleted last row leaves an empty query: nothing to move to or delete.
    for (int i = 0; i < 3; ++i)
        press(page, NavigatorButton::Delete);
    EXPECT_EQ(w.deleteQuestions, 3);
    EXPECT_EQ(enabled(), QStringLiteral("0000101001"));
    EXPECT_TRUE(base.column(QStringLiteral("fuel"), QStringLiteral("id")).isEmpty());

    // The hints, in order.
    const QStringList hints {u"На первую запись"_s, u"На одну запись вверх"_s, u"На одну запись вниз"_s,
        u"На последнюю запись"_s, u"Новая запись"_s, u"Удалить запись"_s, u"Редактировать запись"_s,
        u"Сохранить запись"_s, u"Отмена редактирования"_s, u"Обновить данные"_s};
    for (int b = 0; b < screens::kNavigatorButtonCount; ++b)
        EXPECT_EQ(page.navigator()->button(static_cast<NavigatorButton>(b))->toolTip(), hints[b]);
}

TEST(DataPage, DeleteAnsweredNoKeepsTheRow)
{
    FuelBase base(2);
    Program program(base);
    Window w(program);
    w.screens.actFuelExecute();
    w.deleteAnswer = false;
    press(*w.page, NavigatorButton::Delete);
    EXPECT_EQ(w.deleteQuestions, 1);
    EXPECT_EQ(program.data.qryFuel.recordCount(), 2);
    EXPECT_EQ(base.column(QStringLiteral("fuel"), QStringLiteral("id")).size(), 2);
}

TEST(DataPage, SeparatorRuleFollowsTheFieldKind)
{
    struct Case
    {
        db::ValueKind kind;
        const char* typed;
        const char* entered;
    };
    const Case cases[] = {
        {db::ValueKind::Number, ".", ","},
        {db::ValueKind::Number, ",", ","},
        {db::ValueKind::Date, ",", "."},
        {db::ValueKind::Date, ".", "."},
        {db::ValueKind::Integer, ".", "."},
        {db::ValueKind::Integer, ",", ","},
        {db::ValueKind::Text, ".", "."},
        {db::ValueKind::Number, "7", "7"},
        {db::ValueKind::Logical, ",", ","},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screens::separatorRule(c.kind, QString::fromLatin1(c.typed)), QString::fromLatin1(c.entered))
            << int(c.kind) << c.typed;

    // In the grid: a point typed into the volume is the decimal comma, into the rating a point,
    // which the integer field then refuses with a message; the row keeps its state.
    FuelBase base(1);
    Program program(base);
    Window w(program);
    w.screens.actFuelExecute();
    QTableView& grid = *w.page->grid();
    typeIntoCell(grid, 0, columnOf(*w.page, "volume"), QStringLiteral("12.5"));
    EXPECT_EQ(openEditor(grid)->text(), QStringLiteral("12,5"));
    QTest::keyClick(openEditor(grid), Qt::Key_Tab);
    settleEvents();
    EXPECT_EQ(program.data.qryFuel.value(u"volume").toDouble(), 12.5);
    typeIntoCell(grid, 0, columnOf(*w.page, "rate"), QStringLiteral("7.5"));
    EXPECT_EQ(openEditor(grid)->text(), QStringLiteral("7.5"));
    QTest::keyClick(openEditor(grid), Qt::Key_Return);
    settleEvents();
    ASSERT_EQ(w.errors.size(), 1);
    const QString rateTitle
        = w.page->gridModel()->headerData(columnOf(*w.page, "rate"), Qt::Horizontal, Qt::DisplayRole).toString();
    ASSERT_FALSE(rateTitle.isEmpty());
    EXPECT_EQ(w.errors[0],
        QStringLiteral("Значение \"7.5\" не подходит для столбца \"") + rateTitle
            + QStringLiteral("\": нужно целое число"));
    EXPECT_EQ(program.data.qryFuel.state(), db::QueryState::Edit);
    EXPECT_EQ(program.data.qryFuel.value(u"volume").toDouble(), 12.5);
    EXPECT_TRUE(program.data.qryFuel.value(u"rate").isNull());
    // A date typed with commas.
    typeIntoCell(grid, 0, columnOf(*w.page, "date2"), QStringLiteral("1,2,2009"));
    EXPECT_EQ(openEditor(grid)->text(), QStringLiteral("1.2.2009"));
}

TEST(DataPage, LookupPickerOpensBelowTheCellOrAboveItWhenItDoesNotFit)
{
    FuelBase base(40);
    Program program(base);
    Window w(program, QSize(700, 420));
    screens::DataPage& page = *w.page;
    QTableView& grid = *page.grid();
    w.screens.actFuelExecute();
    const int column = columnOf(page, "_place");
    const auto open = [&](int row) {
        clickCell(grid, row, column);
        screens::CellEditor* editor = openEditor(grid);
        EXPECT_NE(editor, nullptr);
        if (!editor || !editor->button())
            return QRect();
        QTest::mouseClick(editor->button(), Qt::LeftButton);
        settleEvents();
        const QModelIndex index = page.gridModel()->index(row, column);
        const QRect cell = grid.visualRect(index);
        return QRect(grid.viewport()->mapTo(&page, cell.topLeft()), cell.size());
    };
    const int gridBottom = grid.geometry().top() + grid.height();

    // The first row: below the cell, as wide as the cell, 128 high; the grid waits disabled.
    QRect cell = open(0);
    screens::PickList& picker = *page.lookup();
    ASSERT_TRUE(picker.isVisible());
    EXPECT_FALSE(grid.isEnabled());
    EXPECT_EQ(picker.geometry(), QRect(cell.left(), cell.top() + cell.height() + 1, cell.width(), 128));
    // The current place is the list's current row.
    EXPECT_EQ(picker.currentIndex().data().toString(), QStringLiteral("АЗС у моста"));
    // Escape closes it without choosing.
    QTest::keyClick(&picker, Qt::Key_Escape);
    settleEvents();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_TRUE(grid.isEnabled());
    EXPECT_EQ(program.data.qryFuel.value(u"pid").toInt(), 5);

    // The lowest visible row: above the cell.
    int lowest = grid.rowAt(grid.viewport()->height() - 2);
    ASSERT_GT(lowest, 0);
    cell = open(lowest);
    ASSERT_TRUE(picker.isVisible());
    EXPECT_GT(cell.top() + cell.height() + 1 + 128, gridBottom);
    EXPECT_EQ(picker.geometry(), QRect(cell.left(), cell.top() - 1 - 128, cell.width(), 128));
    // A typed letter returns to the grid without choosing, and is not typed anywhere.
    QTest::keyClick(&picker, Qt::Key_M);
    settleEvents();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_TRUE(grid.isEnabled());
    EXPECT_EQ(program.data.qryFuel.value(u"pid").toInt(), 5);

    // Enter chooses the current list row; the focus leaving closes without choosing.
    open(0);
    picker.setCurrentIndex(picker.model()->index(picker.model()->rowCount() - 1, 0));
    QTest::keyClick(&picker, Qt::Key_Return);
    settleEvents();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(program.data.qryFuel.value(u"pid").toInt(), 6);
    EXPECT_EQ(program.data.qryFuel.value(u"_place").toString(), QStringLiteral("Магазин"));
    open(0);
    w.other->setFocus();
    settleEvents();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_TRUE(grid.isEnabled());
    EXPECT_EQ(program.data.qryFuel.value(u"pid").toInt(), 6);
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join(QLatin1Char('\n')).toStdString();
}

TEST(DataPage, CellClickEditsAtOnceAndShowsTheEllipsisOnlyOnLookupColumns)
{
    FuelBase base(2);
    Program program(base);
    Window w(program);
    screens::DataPage& page = *w.page;
    w.screens.actFuelExecute();
    clickCell(*page.grid(), 1, columnOf(page, "sum1"));
    EXPECT_EQ(program.data.qryFuel.state(), db::QueryState::Edit);
    EXPECT_EQ(program.data.qryFuel.currentRow(), 1);
    ASSERT_NE(openEditor(*page.grid()), nullptr);
    EXPECT_EQ(openEditor(*page.grid())->button(), nullptr);
    const int place = program.data.qryFuel.fieldByName(u"_place");
    EXPECT_EQ(page.gridModel()->buttonStyle(place), screens::ButtonStyle::None);
    clickCell(*page.grid(), 1, columnOf(page, "_place"));
    EXPECT_EQ(page.gridModel()->buttonStyle(place), screens::ButtonStyle::Ellipsis);
    ASSERT_NE(openEditor(*page.grid()), nullptr);
    EXPECT_NE(openEditor(*page.grid())->button(), nullptr);
    // A name is chosen, never typed.
    EXPECT_TRUE(openEditor(*page.grid())->isReadOnly());
    // Leaving the untouched row drops the edit.
    clickCell(*page.grid(), 0, columnOf(page, "sum1"));
    EXPECT_EQ(program.data.qryFuel.currentRow(), 0);
    EXPECT_EQ(program.data.qryFuel.state(), db::QueryState::Edit);
    // The ellipsis lasts until the columns are built anew: by another screen, or a re-read.
    w.screens.actTransExecute();
    w.screens.actFuelExecute();
    EXPECT_EQ(page.gridModel()->buttonStyle(place), screens::ButtonStyle::None);
    clickCell(*page.grid(), 0, columnOf(page, "_place"));
    EXPECT_EQ(page.gridModel()->buttonStyle(place), screens::ButtonStyle::Ellipsis);
    press(page, NavigatorButton::Refresh);
    EXPECT_EQ(page.gridModel()->buttonStyle(place), screens::ButtonStyle::None);
}

TEST(DataPage, EnterSavesTheRowAndGoesToTheRowBelow)
{
    FuelBase base(3);
    Program program(base);
    Window w(program);
    screens::DataPage& page = *w.page;
    db::Query& fuel = program.data.qryFuel;
    w.screens.actFuelExecute();
    typeIntoCell(*page.grid(), 0, columnOf(page, "sum1"), QStringLiteral("99"));
    QTest::keyClick(openEditor(*page.grid()), Qt::Key_Return);
    settleEvents();
    EXPECT_EQ(fuel.currentRow(), 1);
    EXPECT_EQ(page.grid()->currentIndex().row(), 1);
    EXPECT_EQ(fuel.state(), db::QueryState::Browse);
    EXPECT_EQ(base.column(QStringLiteral("fuel"), QStringLiteral("sum1")).first().toDouble(), 99.0);
    // Enter on the grid itself: the row below, nothing written for an untouched row.
    page.grid()->setFocus();
    QTest::keyClick(page.grid(), Qt::Key_Return);
    settleEvents();
    EXPECT_EQ(fuel.currentRow(), 2);
    EXPECT_EQ(fuel.state(), db::QueryState::Browse);
    // Escape drops a pending change.
    typeIntoCell(*page.grid(), 2, columnOf(page, "sum1"), QStringLiteral("5"));
    QTest::keyClick(openEditor(*page.grid()), Qt::Key_Tab);
    settleEvents();
    EXPECT_TRUE(fuel.isModified());
    QTest::keyClick(openEditor(*page.grid()), Qt::Key_Escape);
    page.grid()->setFocus();
    QTest::keyClick(page.grid(), Qt::Key_Escape);
    settleEvents();
    EXPECT_EQ(fuel.state(), db::QueryState::Browse);
    EXPECT_TRUE(fuel.value(u"sum1").isNull());
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join(QLatin1Char('\n')).toStdString();
}

TEST(DataPage, UntouchedNewRowIsDroppedWhenTheFocusLeavesThePage)
{
    FuelBase base(1);
    Program program(base);
    Window w(program);
    screens::DataPage& page = *w.page;
    db::Query& pay = program.data.qryPay;
    w.screens.actPayExecute();
    press(page, NavigatorButton::Insert);
    page.grid()->setFocus();
    settleEvents();
    // The comment box belongs to the page: the new row stays.
    page.comment()->setFocus();
    settleEvents();
    EXPECT_EQ(pay.state(), db::QueryState::Insert);
    w.other->setFocus();
    settleEvents();
    EXPECT_EQ(pay.state(), db::QueryState::Browse);
    EXPECT_TRUE(pay.isEmpty());
    EXPECT_EQ(page.gridModel()->rowCount(), 0);

    // A touched one stays: here a comment typed into the comment box.
    press(page, NavigatorButton::Insert);
    page.comment()->setFocus();
    QTest::keyClicks(page.comment(), QStringLiteral("receipt lost"));
    w.other->setFocus();
    settleEvents();
    EXPECT_EQ(pay.state(), db::QueryState::Insert);
    EXPECT_EQ(pay.value(u"comment").toString(), QStringLiteral("receipt lost"));
    pay.setValue(u"date2", QDate(2009, 5, 1)); // a purchase is saved with its day
    press(page, NavigatorButton::Post);
    EXPECT_EQ(base.column(QStringLiteral("pay"), QStringLiteral("comment")), QVariantList {u"receipt lost"_s});
}

TEST(DataPage, AClickOutsideTheLookupPickerOnlyClosesIt)
{
    FuelBase base(3);
    Program program(base);
    Window w(program);
    screens::DataPage& page = *w.page;
    QTableView& grid = *page.grid();
    db::Query& fuel = program.data.qryFuel;
    w.screens.actFuelExecute();
    press(page, NavigatorButton::Insert); // a half-made row
    const int newRow = fuel.currentRow();
    fuel.setValue(u"date2", QDate(2009, 5, 1)); // saved with its day when the row is left
    typeIntoCell(grid, newRow, columnOf(page, "volume"), QStringLiteral("33"));
    const int column = columnOf(page, "_place");
    clickCell(grid, newRow, column);
    screens::CellEditor* editor = openEditor(grid);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->button(), nullptr);
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    settleEvents();
    ASSERT_TRUE(page.lookup()->isVisible());

    // A click on another row of the grid: the picker closes, the row being made stays where it is.
    const QModelIndex other = page.gridModel()->index(newRow == 0 ? 2 : 0, columnOf(page, "volume"));
    const QPoint at = grid.visualRect(other).center();
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, at);
    settleEvents();
    EXPECT_FALSE(page.lookup()->isVisible());
    EXPECT_TRUE(grid.isEnabled());
    EXPECT_EQ(fuel.state(), db::QueryState::Insert);
    EXPECT_EQ(fuel.currentRow(), newRow);
    EXPECT_EQ(base.recordCount(QStringLiteral("fuel")), 3u); // nothing saved
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join(QLatin1Char('\n')).toStdString();
    // The next click reaches the grid again: leaving the row saves it.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    settleEvents();
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(fuel.state(), db::QueryState::Insert);
    EXPECT_EQ(base.recordCount(QStringLiteral("fuel")), 4u);
}

TEST(DataPage, TabEnterOrF4OntoALookupColumnOpensItsPicker)
{
    FuelBase base(2);
    Program program(base);
    Window w(program);
    screens::DataPage& page = *w.page;
    QTableView& grid = *page.grid();
    w.screens.actFuelExecute();
    const QHeaderView* header = grid.horizontalHeader();
    const int lookupColumn = columnOf(page, "_place");
    const int visual = header->visualIndex(lookupColumn);
    ASSERT_GT(visual, 0);
    int before = -1; // the shown column left of the lookup column
    for (int v = visual - 1; v >= 0 && before < 0; --v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            before = header->logicalIndex(v);
    ASSERT_GE(before, 0);

    // Tab out of an open editor of the column before it.
    clickCell(grid, 0, before);
    ASSERT_NE(openEditor(grid), nullptr);
    QTest::keyClick(openEditor(grid), Qt::Key_Tab);
    settleEvents();
    ASSERT_TRUE(page.lookup()->isVisible());
    EXPECT_EQ(grid.currentIndex().column(), lookupColumn);
    EXPECT_EQ(page.lookup()->currentIndex().data().toString(), QStringLiteral("АЗС у моста"));
    // Choosing there works as after the ellipsis.
    page.lookup()->setCurrentIndex(page.lookup()->model()->index(page.lookup()->model()->rowCount() - 1, 0));
    QTest::keyClick(page.lookup(), Qt::Key_Return);
    settleEvents();
    EXPECT_FALSE(page.lookup()->isVisible());
    EXPECT_EQ(program.data.qryFuel.value(u"pid").toInt(), 6);

    // F4 on the lookup cell, without an editor open.
    grid.setFocus();
    grid.setCurrentIndex(page.gridModel()->index(1, lookupColumn));
    QTest::keyClick(&grid, Qt::Key_F4);
    settleEvents();
    EXPECT_TRUE(page.lookup()->isVisible());
    QTest::keyClick(page.lookup(), Qt::Key_Escape);
    settleEvents();
    // Enter on the lookup cell is a click there: the picker opens, the row stays.
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Return);
    settleEvents();
    EXPECT_TRUE(page.lookup()->isVisible());
    EXPECT_EQ(grid.currentIndex().row(), 1);
    QTest::keyClick(page.lookup(), Qt::Key_Escape);
    settleEvents();
    // F4 on a column that is not a lookup opens nothing.
    grid.setCurrentIndex(page.gridModel()->index(1, before));
    QTest::keyClick(&grid, Qt::Key_F4);
    settleEvents();
    EXPECT_FALSE(page.lookup()->isVisible());
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join(QLatin1Char('\n')).toStdString();
}

TEST(DataPage, DateEditorShowsTheWholeDateAndTakesDigitsAtTheCaret)
{
    FuelBase base(1);
    Program program(base);
    Window w(program);
    screens::DataPage& page = *w.page;
    QTableView& grid = *page.grid();
    w.screens.actFuelExecute();
    const int column = columnOf(page, "date2");
    grid.setColumnWidth(column, 60); // narrower than a date and its calendar button
    typeIntoCell(grid, 0, column, QStringLiteral("15.03.2008"));
    screens::CellEditor* editor = openEditor(grid);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->button(), nullptr);
    const int textRoom = editor->width() - editor->button()->width();
    EXPECT_GE(textRoom, editor->fontMetrics().horizontalAdvance(editor->text()));
    EXPECT_EQ(editor->x(), grid.columnViewportPosition(column)); // in the cell's place, wider
    editor->setCursorPosition(3);
    QTest::keyClicks(editor, QStringLiteral("04"));
    EXPECT_EQ(editor->text(), QStringLiteral("15.04.2008"));
    EXPECT_EQ(editor->cursorPosition(), 6);
}

TEST(DataPage, InsertPutsTheFocusIntoTheNewRowsFirstEditableCell)
{
    FuelBase base(2);
    Program program(base);
    Window w(program);
    screens::DataPage& page = *w.page;
    QTableView& grid = *page.grid();
    w.screens.actFuelExecute();
    w.other->setFocus();
    settleEvents();
    // The first column shown that takes typing, whatever order the columns stand in.
    const QHeaderView* header = grid.horizontalHeader();
    int expected = -1;
    for (int visual = 0; visual < header->count() && expected < 0; ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column) && (page.gridModel()->index(0, column).flags() & Qt::ItemIsEditable))
            expected = column;
    }
    ASSERT_GE(expected, 0);
    press(page, NavigatorButton::Insert);
    const int newRow = program.data.qryFuel.currentRow();
    EXPECT_EQ(program.data.qryFuel.state(), db::QueryState::Insert);
    EXPECT_TRUE(grid.hasFocus());
    EXPECT_EQ(grid.currentIndex(), page.gridModel()->index(newRow, expected));
    // What is typed goes into that cell of the new row.
    QTest::keyClicks(&grid, QStringLiteral("1"));
    settleEvents();
    EXPECT_NE(openEditor(grid), nullptr);
}

TEST(DataPage, ClickOnAnEmptyGridStartsANewRow)
{
    FuelBase base;
    Program program(base);
    Window w(program);
    w.screens.actFuelExecute();
    QTableView& grid = *w.page->grid();
    const int column = columnOf(*w.page, "volume");
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(grid.columnViewportPosition(column) + 5, 5));
    settleEvents();
    EXPECT_EQ(program.data.qryFuel.state(), db::QueryState::Insert);
    EXPECT_EQ(program.data.qryFuel.value(u"id").toInt(), 101);
    ASSERT_NE(openEditor(grid), nullptr);
}

TEST(DataPage, DataSourceErrorOnPostGoesToTheErrorDisplayAndTheRowKeepsItsState)
{
    FuelBase base;
    Program program(base);
    Window w(program);
    screens::DataPage& page = *w.page;
    db::Query& fuel = program.data.qryFuel;
    w.screens.actFuelExecute();
    press(page, NavigatorButton::Insert);
    fuel.setValue(u"date2", QDate(2009, 5, 1));
    // Twelve integer digits do not fit the volume's ten places.
    typeIntoCell(*page.grid(), 0, columnOf(page, "volume"), QStringLiteral("123456789012"));
    QTest::keyClick(openEditor(*page.grid()), Qt::Key_Tab);
    settleEvents();
    press(page, NavigatorButton::Post);
    ASSERT_EQ(w.errors.size(), 1);
    EXPECT_TRUE(w.errors[0].contains(QStringLiteral("123456789012"))) << w.errors[0].toStdString();
    EXPECT_EQ(fuel.state(), db::QueryState::Insert);
    EXPECT_EQ(fuel.tag(), 1);
    EXPECT_EQ(fuel.value(u"volume").toDouble(), 123456789012.0);
    EXPECT_TRUE(base.column(QStringLiteral("fuel"), QStringLiteral("id")).isEmpty());
    // Corrected, the same row goes in as an insert.
    typeIntoCell(*page.grid(), 0, columnOf(page, "volume"), QStringLiteral("12"));
    QTest::keyClick(openEditor(*page.grid()), Qt::Key_Tab);
    settleEvents();
    press(page, NavigatorButton::Post);
    EXPECT_EQ(w.errors.size(), 1);
    EXPECT_EQ(base.column(QStringLiteral("fuel"), QStringLiteral("id")), QVariantList {101});
}
