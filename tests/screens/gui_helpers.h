#pragma once
// Driving the data page as a user does: clicks on cells, keys into the open cell editor, the
// navigator's buttons, the lookup picker's rows.

#include "screens/data_navigator.h"
#include "screens/data_page.h"
#include "screens/grid_delegate.h"
#include "screens/pick_list.h"
#include "screens/query_table_model.h"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace screenstest {

inline void settleEvents()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

inline void clickCell(QTableView& view, int row, int column)
{
    const QModelIndex index = view.model()->index(row, column);
    view.scrollTo(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());
    settleEvents();
}

// The cell editor that is open now, or nullptr.
inline screens::CellEditor* openEditor(QTableView& view)
{
    for (screens::CellEditor* editor : view.findChildren<screens::CellEditor*>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

inline void typeIntoCell(QTableView& view, int row, int column, const QString& text)
{
    clickCell(view, row, column);
    screens::CellEditor* editor = openEditor(view);
    ASSERT_NE(editor, nullptr) << "no cell editor at " << row << "," << column;
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

inline void press(screens::DataPage& page, screens::NavigatorButton button)
{
    QToolButton* b = page.navigator()->button(button);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    settleEvents();
}

inline int columnOf(screens::DataPage& page, const char* field)
{
    return page.gridModel()->columnOfField(page.gridQuery()->fieldByName(QString::fromLatin1(field)));
}

// Opens the lookup picker from the cell of a lookup column and clicks the row with that name.
inline void pickInLookup(screens::DataPage& page, int row, const char* field, const QString& name)
{
    const int column = columnOf(page, field);
    clickCell(*page.grid(), row, column);
    screens::CellEditor* editor = openEditor(*page.grid());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->button(), nullptr) << "no ellipsis on " << field;
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    settleEvents();
    screens::PickList* picker = page.lookup();
    ASSERT_TRUE(picker->isVisible());
    for (int r = 0; r < picker->model()->rowCount(); ++r) {
        const QModelIndex index = picker->model()->index(r, 0);
        if (index.data().toString() == name) {
            QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, picker->visualRect(index).center());
            settleEvents();
            return;
        }
    }
    FAIL() << "no row " << name.toStdString() << " in the picker";
}

} // namespace screenstest
