#include "screens/screen_catalogue.h"

#include "db/query.h"
#include "screens/data_navigator.h"
#include "screens/data_page.h"
#include "store/data_module.h"
#include "store/dataset_helpers.h"

#include <stdexcept>

namespace screens {

namespace {

QString money()
{
    return QString::fromLatin1(store::kMoneyFormat);
}

QString count()
{
    return QString::fromLatin1(store::kCountFormat);
}

std::vector<ScreenDefinition> buildCatalogue()
{
    const QString name = QStringLiteral("Наименование");
    const QString transport = QStringLiteral("Транспорт");
    return {
        {Screen::Fuel, QStringLiteral("actFuel"), QStringLiteral("Топливо"), QStringLiteral("Данные - Топливо"),
            QStringLiteral("qryFuel"), ReopenMode::Stay, false, true, false,
            {QStringLiteral("id"), QStringLiteral("date1"), QStringLiteral("pid"), QStringLiteral("trid")},
            {{QStringLiteral("date2"), QStringLiteral("Дата"), {}, 0},
                {QStringLiteral("volume"), QStringLiteral("Объем (л)"), money(), 0},
                {QStringLiteral("sum1"), QStringLiteral("Сумма (руб)"), money(), 0},
                {QStringLiteral("rate"), QStringLiteral("Рейтинг"), {}, 0},
                {QStringLiteral("_place"), QStringLiteral("Место"), {}, 25},
                {QStringLiteral("_trans"), transport, {}, 25}},
            {}},
        {Screen::Run, QStringLiteral("actRun"), QStringLiteral("Пробег"), QStringLiteral("Данные - Пробег"),
            QStringLiteral("qryRun"), ReopenMode::Stay, false, true, false,
            {QStringLiteral("id"), QStringLiteral("trid"), QStringLiteral("date1")},
            {{QStringLiteral("date2"), QStringLiteral("Дата"), {}, 0},
                {QStringLiteral("value"), QStringLiteral("Пробег (км)"), count(), 0},
                {QStringLiteral("_trans"), transport, {}, 25}},
            {}},
        {Screen::Pay, QStringLiteral("actPay"), QStringLiteral("Покупка"), QStringLiteral("Данные - Покупка"),
            QStringLiteral("qryPay"), ReopenMode::Stay, true, false, false,
            {QStringLiteral("id"), QStringLiteral("date1"), QStringLiteral("mid"), QStringLiteral("pid"),
                QStringLiteral("wid"), QStringLiteral("trid"), QStringLiteral("comment")},
            {{QStringLiteral("comment"), {}, {}, 25}, {QStringLiteral("date2"), QStringLiteral("Дата"), {}, 0},
                {QStringLiteral("value1"), QStringLiteral("Сумма (руб)"), money(), 0},
                {QStringLiteral("count1"), QStringLiteral("Количество"), money(), 0},
                {QStringLiteral("name"), name, {}, 25}, {QStringLiteral("isone"), QStringLiteral("Разовая"), {}, 0},
                {QStringLiteral("_metric"), QStringLiteral("Ед.Изм."), {}, 0},
                {QStringLiteral("_trans"), transport, {}, 25},
                {QStringLiteral("_work"), QStringLiteral("Работа"), {}, 25},
                {QStringLiteral("_place"), QStringLiteral("Место"), {}, 25}},
            QStringLiteral("isone")},
        {Screen::Place, QStringLiteral("actPlace"), QStringLiteral("Места"), QStringLiteral("Данные - Места"),
            QStringLiteral("qryPlace"), ReopenMode::CloseAndOpen, true, false, false,
            {QStringLiteral("id"), QStringLiteral("ptid"), QStringLiteral("comment")},
            {{QStringLiteral("name"), name, {}, 25}, {QStringLiteral("comment"), QStringLiteral("Комментарий"), {}, 25},
                {QStringLiteral("_ptype"), QStringLiteral("Тип"), {}, 25}},
            {}},
        {Screen::PlaceType, QStringLiteral("actPlaceType"), QStringLiteral("Тип мест"),
            QStringLiteral("Данные - Тип мест"), QStringLiteral("qryPlaceType"), ReopenMode::Stay, false, false, false,
            {QStringLiteral("id")}, {{QStringLiteral("name"), {}, {}, 25}}, {}},
        {Screen::Trans, QStringLiteral("actTrans"), QStringLiteral("Транспорт"), QStringLiteral("Данные - Транспорт"),
            QStringLiteral("qryTrans"), ReopenMode::CloseAndOpen, false, false, false, {QStringLiteral("id")},
            {{QStringLiteral("name"), name, {}, 25}}, {}},
        {Screen::Work, QStringLiteral("actWork"), QStringLiteral("Работа"), QStringLiteral("Данные - Работа"),
            QStringLiteral("qryWork"), ReopenMode::Stay, true, false, false,
            {QStringLiteral("id"), QStringLiteral("wtid"), QStringLiteral("trid"), QStringLiteral("comment")},
            {{QStringLiteral("name"), name, {}, 25}, {QStringLiteral("run"), QStringLiteral("Пробег (км)"), count(), 0},
                {QStringLiteral("period"), QStringLiteral("Период (лет)"), count(), 0},
                {QStringLiteral("_wtype"), QStringLiteral("Тип"), {}, 25},
                {QStringLiteral("_trans"), transport, {}, 25}},
            {}},
        {Screen::WorkType, QStringLiteral("actWorkType"), QStringLiteral("Тип работ"),
            QStringLiteral("Данные - Тип работ"), QStringLiteral("qryWorkType"), ReopenMode::Stay, true, false, true,
            {QStringLiteral("id"), QStringLiteral("comment")},
            {{QStringLiteral("name"), name, {}, 25}, {QStringLiteral("run"), QStringLiteral("Пробег"), {}, 0}}, {}},
    };
}

void call(const std::function<void()>& step)
{
    if (step)
        step();
}

} // namespace

const std::vector<ScreenDefinition>& screenCatalogue()
{
    static const std::vector<ScreenDefinition> catalogue = buildCatalogue();
    return catalogue;
}

const ScreenDefinition& screenDefinition(Screen screen)
{
    for (const ScreenDefinition& definition : screenCatalogue())
        if (definition.screen == screen)
            return definition;
    throw std::logic_error("unknown screen");
}

db::Query* queryByName(store::DataModule& data, const QString& queryName)
{
    const std::pair<const char*, db::Query*> queries[] = {
        {"qryFuel", &data.qryFuel},
        {"qryRun", &data.qryRun},
        {"qryPay", &data.qryPay},
        {"qryPlace", &data.qryPlace},
        {"qryPlaceType", &data.qryPlaceType},
        {"qryWork", &data.qryWork},
        {"qryWorkType", &data.qryWorkType},
        {"qryTrans", &data.qryTrans},
        {"qryMetric", &data.qryMetric},
    };
    for (const auto& [name, query] : queries)
        if (queryName == QLatin1String(name))
            return query;
    return nullptr;
}

void openScreen(const ScreenDefinition& screen, db::Query& query, DataPage& page, const ScreenHost& host)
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
    if (screen.reopen == ReopenMode::Stay) {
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
    for (const ColumnDressing& column : screen.columns) {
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
    m_page.setLookupLists([&data](const QString& queryName) { return queryByName(data, queryName); });
}

void TableScreens::open(Screen screen)
{
    const ScreenDefinition& definition = screenDefinition(screen);
    db::Query* query = queryByName(m_data, definition.queryName);
    if (!query)
        throw std::logic_error("no query for a screen");
    openScreen(definition, *query, m_page, m_host);
}

} // namespace screens
