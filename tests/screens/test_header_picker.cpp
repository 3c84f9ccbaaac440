// The header pickers: open under the field, choose by a click, leave without changing the
// value; the job list and the purchase screen's job lookup follow the vehicle filter.

#include "gui_helpers.h"
#include "screens/header_picker.h"
#include "store/record_filters.h"
#include "screens/screen_catalogue.h"
#include "screens_base.h"
#include "store/program_state.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

using screenstest::BaseFolder;
using screenstest::Program;
using namespace screenstest;

namespace {

// Drives header pickers by clicks, focus changes and direct calls, over a base with two vehicles
// and three jobs. Header joins a field, its button and a picker on one window and hands the picker
// the address of an int owned by the test, so a choice shows up both in that int and in the
// field's text. A test opens the picker, reads the rows from the list's model, then chooses or
// leaves and compares the value. The job test sets the record filter first, because the rows
// offered depend on the last SetDateFilter and not on the current program state.
struct PickerBase : BaseFolder
{
    PickerBase()
    {
        append(QStringLiteral("trans"), {3, QStringLiteral("Нива")});
        append(QStringLiteral("trans"), {4, QStringLiteral("Ока")});
        // The last value is the job's vehicle: 3, 4, and 0 for a job that belongs to no particular
        // vehicle. With vehicle 3 filtered, jobs 7 and 9 remain and 8 drops out.
        append(QStringLiteral("work"), {7, QStringLiteral("Масло Нивы"), 10000, 1.0, {}, 0, 3});
        append(QStringLiteral("work"), {8, QStringLiteral("Масло Оки"), 10000, 1.0, {}, 0, 4});
        append(QStringLiteral("work"), {9, QStringLiteral("Страховка"), 0, 1.0, {}, 0, 0});
    }
};

// A header strip with the vehicle field and its button, on a window tall enough for the list.
struct Header
{
    // The picker gets the address of value and the list query of program, so both must outlive the
    // Header.
    explicit Header(Program& program, int& value)
        : picker(field, button, &window, QStringLiteral("cbxTrans"))
    {
        window.resize(500, 300);
        field->setObjectName(QStringLiteral("edtTrans"));
        field->setReadOnly(true);
        field->setGeometry(80, 35, 208, 22);
        button->setGeometry(288, 35, 24, 22);
        other->setGeometry(320, 35, 100, 22);
        picker.setList(&program.data.qryTrans);
        picker.setValue(&value);
        picker.setErrorReporter([this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        window.show();
        // Keyboard focus exists only in an active window; without this the hasFocus check and the
        // leave-by-focus step would have nothing to observe.
        QApplication::setActiveWindow(&window);
        settleEvents();
    }
    // Rows are returned in model order, so comparing with a literal list checks the sorting as
    // well as the content.
    QStringList names() const
    {
        QStringList result;
        const QAbstractItemModel& model = *picker.picker()->model();
        for (int r = 0; r < model.rowCount(); ++r)
            result << model.index(r, 0).data().toString();
        return result;
    }
    // Finds the row by its text and clicks the middle of its rectangle. The click goes to the
    // viewport, because that is the widget of an item view that receives mouse events and to which
    // visualRect refers. An absent name fails the test instead of passing silently.
    void clickRow(const QString& name)
    {
        screens::PickList& list = *picker.picker();
        for (int r = 0; r < list.model()->rowCount(); ++r) {
            const QModelIndex index = list.model()->index(r, 0);
            if (index.data().toString() == name) {
                QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(index).center());
                settleEvents();
                return;
            }
        }
        ADD_FAILURE() << "no row " << name.toStdString();
    }

    // Members are built in this order, and the picker's constructor takes the window, field and
    // button, so they must stay declared before it.
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QPushButton* button = new QPushButton(QStringLiteral("..."), &window);
    // Gives the focus somewhere to go when a test leaves the list.
    QLineEdit* other = new QLineEdit(&window);
    screens::HeaderPicker picker;
    QStringList errors;
};

} // namespace

TEST(HeaderPicker, OpensUnderItsFieldChoosesByClickAndLeavesWithoutChange)
{
    PickerBase base;
    Program program(base);
    int vehicle = 4;
    Header header(program, vehicle);
    header.picker.showValueName();
    EXPECT_EQ(header.field->text(), QStringLiteral("Ока"));

    QTest::mouseClick(header.button, Qt::LeftButton);
    settleEvents();
    screens::PickList& list = *header.picker.picker();
    ASSERT_TRUE(list.isVisible());
    EXPECT_EQ(list.objectName(), QStringLiteral("cbxTrans"));
    // The list starts one pixel below the field, at y = 58, and takes the field's left edge and
    // width. Its height is 132, six rows of 22, although only three rows are present.
    EXPECT_EQ(list.geometry(), QRect(80, 35 + 22 + 1, 208, 6 * 22));
    EXPECT_TRUE(list.hasFocus());
    // Only the names, sorted; the current row is the chosen vehicle's.
    EXPECT_EQ(header.names(), (QStringList {u"-"_s, u"Нива"_s, u"Ока"_s}));
    EXPECT_EQ(list.currentIndex().data().toString(), QStringLiteral("Ока"));

    header.clickRow(QStringLiteral("Нива"));
    EXPECT_FALSE(list.isVisible());
    // The choice is written through the pointer given to setValue, so the test's own variable
    // turns from 4 to 3.
    EXPECT_EQ(vehicle, 3);
    EXPECT_EQ(header.field->text(), QStringLiteral("Нива"));

    // Opened again, the list is read afresh; leaving it keeps the value.
    base.append(QStringLiteral("trans"), {5, QStringLiteral("Газель")});
    QTest::mouseClick(header.button, Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(header.names(), (QStringList {u"-"_s, u"Газель"_s, u"Нива"_s, u"Ока"_s}));
    EXPECT_EQ(list.currentIndex().data().toString(), QStringLiteral("Нива"));
    // Moving the focus to another widget counts as leaving: the list hides and nothing is written.
    header.other->setFocus();
    settleEvents();
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(vehicle, 3);
    EXPECT_EQ(header.field->text(), QStringLiteral("Нива"));

    // A click outside the open list closes it too.
    QTest::mouseClick(header.button, Qt::LeftButton);
    settleEvents();
    ASSERT_TRUE(list.isVisible());
    // The open list covers x 80 to 287 and y 58 to 189, so this point hits the bare window,
    // outside every child widget.
    QTest::mouseClick(&header.window, Qt::LeftButton, {}, QPoint(450, 250));
    settleEvents();
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(vehicle, 3);
    EXPECT_TRUE(header.errors.isEmpty()) << header.errors.join(QLatin1Char('\n')).toStdString();
}

TEST(HeaderPicker, ValueNoLongerInTheListOpensOnTheFirstRowAndStays)
{
    PickerBase base;
    Program program(base);
    // No vehicle has this id, so the field shows "-" and the list has no matching row to make
    // current.
    int vehicle = 42;
    Header header(program, vehicle);
    header.picker.showValueName();
    EXPECT_EQ(header.field->text(), QStringLiteral("-"));
    header.picker.open();
    settleEvents();
    EXPECT_EQ(header.picker.picker()->currentIndex().row(), 0);
    // Highlighting the first row is not a choice; leaving must not replace 42 with that row's id.
    header.picker.leave();
    EXPECT_EQ(vehicle, 42);
}

TEST(HeaderPicker, JobListsFollowTheVehicleFilterOfTheLastRefresh)
{
    PickerBase base;
    // One purchase of vehicle 3 dated inside the filtered year, so that the purchase screen has a
    // row 0 to click.
    base.appendNamed(
        QStringLiteral("pay"), {{u"id"_s, 1}, {u"trid"_s, 3}, {u"date2"_s, QDate(2008, 5, 1)}, {u"date1"_s, 20080501}});
    Program program(base);
    store::ProgramState state;
    state.selectedVehicle = 3;
    // Builds the job filter from the vehicle selected at this moment; later changes to state do
    // not reach the queries by themselves.
    store::SetDateFilter(program.data, state, QDate(2008, 1, 1), QDate(2008, 12, 31));

    int job = 0;
    QWidget window;
    window.resize(500, 400);
    auto* field = new QLineEdit(&window);
    field->setGeometry(120, 4, 200, 22);
    auto* button = new QPushButton(QStringLiteral("..."), &window);
    button->setGeometry(322, 4, 24, 22);
    screens::HeaderPicker jobs(field, button, &window, QStringLiteral("cbxWork"));
    jobs.setList(&program.data.qryWork);
    jobs.setValue(&job);
    window.show();
    settleEvents();
    jobs.open();
    // The reserved job of this base has no vehicle at all, so it is no job of vehicle 0.
    const auto names = [](const QAbstractItemModel& model) {
        QStringList result;
        for (int r = 0; r < model.rowCount(); ++r)
            result << model.index(r, 0).data().toString();
        return result;
    };
    EXPECT_EQ(names(*jobs.picker()->model()), (QStringList {u"Масло Нивы"_s, u"Страховка"_s}));
    jobs.leave();

    // The purchase screen's job lookup shows the same list.
    screens::DataPage page;
    page.resize(900, 500);
    page.show();
    settleEvents();
    screens::TableScreens screens(program.data, page, {{}, {}, {}, {}});
    screens.actPayExecute();
    // The click brings up the cell's editor, whose button in turn opens the lookup; the assertion
    // after it stops the test before a null editor is used.
    clickCell(*page.grid(), 0, columnOf(page, "_work"));
    ASSERT_NE(openEditor(*page.grid()), nullptr);
    QTest::mouseClick(openEditor(*page.grid())->button(), Qt::LeftButton);
    settleEvents();
    ASSERT_TRUE(page.lookup()->isVisible());
    EXPECT_EQ(names(*page.lookup()->model()), (QStringList {u"Масло Нивы"_s, u"Страховка"_s}));

    // Another vehicle chosen without a refresh changes neither list.
    state.selectedVehicle = 4;
    // Opening reads the list again, yet the filter is still that of vehicle 3, so "Масло Оки"
    // stays out.
    jobs.open();
    EXPECT_EQ(names(*jobs.picker()->model()), (QStringList {u"Масло Нивы"_s, u"Страховка"_s}));
}
