#include "screens/screen_catalogue.h"

#include "db/query/query.h"
#include "screens/data_navigator.h"
#include "screens/data_page.h"
#include "store/dataset_helpers.h"

#include <stdexcept>

namespace screens {

namespace {

void call(const std::function<void()>& step)
{
    if (step)
        step();
}

} // namespace

void openScreen(const store::ScreenDefinition& screen, db::Query& query, DataPage& page, const ScreenHost& host)
{
    // What was typed on the shown screen, or left pending on this one, is saved before the
    // bindings change and the query is read again.
    page.settle();
    settlePendingEdit(query);

    // 1-3: the page switch.
    call(screen.viaDataHeaderClick ? host.btnDataClick : host.showDataGroup);
    call(host.showDataPage);
    if (host.setHeader)
        host.setHeader(screen.title);
    if (screen.hideCommentFirst)
        page.setCommentVisible(false);
    // 4: the navigator.
    page.bindNavigator(&query);
    // 5: the re-read.
    if (screen.reopen == store::ReopenMode::Stay) {
        store::ReopenKeepPosition(query, QStringLiteral("id"));
    } else {
        query.close();
        query.open();
    }
    // 6: the comment box (hidden, it keeps whatever binding it had).
    if (screen.commentShown) {
        page.bindComment(&query, QStringLiteral("comment"));
        page.setCommentVisible(true);
    } else {
        page.setCommentVisible(false);
    }
    // 7: the grid, its columns built afresh from the query's fields.
    page.bindGrid(&query);
    // 8: hidden fields; a field the query lacks stops the screen here.
    for (const QString& fieldName : screen.hiddenFields) {
        const int field = query.fieldByName(fieldName);
        db::FieldDisplay display = query.fieldInfo(field).display;
        display.visible = false;
        query.setFieldDisplay(field, display);
    }
    // 9: titles, formats and widths; a field the query lacks is skipped.
    for (const store::ColumnDressing& column : screen.columns) {
        if (!column.title.isEmpty())
            store::SetColumnTitle(query, column.field, column.title);
        if (!column.format.isEmpty())
            store::SetFieldDisplayFormat(query, column.field, column.format);
        if (column.width > 0)
            store::SetFieldDisplayWidth(query, column.field, column.width);
    }
    // 10: the check-box column.
    if (!screen.checkBoxField.isEmpty())
        page.setCheckBoxField(query.fieldByName(screen.checkBoxField));
}

TableScreens::TableScreens(store::DataModule& data, DataPage& page, ScreenHost host)
    : m_data(data)
    , m_page(page)
    , m_host(std::move(host))
{
    m_page.setLookupLists([&data](const QString& queryName) { return store::queryByName(data, queryName); });
}

void TableScreens::open(store::Screen screen)
{
    const store::ScreenDefinition& definition = store::screenDefinition(screen);
    db::Query* query = store::queryByName(m_data, definition.queryName);
    if (!query)
        throw std::logic_error("no query for a screen");
    openScreen(definition, *query, m_page, m_host);
}

} // namespace screens
