/*
 * Holds the fixed descriptions of the table screens, finds them by screen, and finds a data module
 * query by its name. The catalogue is built once, on first use, and then only read; the queryName
 * in an entry is the text that queryByName accepts. The field names in the catalogue must match
 * the column names and aliases that the screen queries select, so a renamed alias has to be
 * changed in both places.
 */
#include "store/screen_definitions.h"

#include "store/data_module.h"
#include "store/dataset_helpers.h"

#include <stdexcept>

namespace store {

namespace {

QString money()
{
    return QString::fromLatin1(kMoneyFormat);
}

// Dresses the distance and period columns of Run and Work; WorkType leaves its run column without
// a pattern.
QString count()
{
    return QString::fromLatin1(kCountFormat);
}

// Entries are filled by position, in the member order of ScreenDefinition, so the three adjacent
// booleans are easy to swap: they are commentShown, hideCommentFirst and viaDataHeaderClick. For
// Run, "false, true, false" means no comment box, hidden before the navigator is bound, and no
// header click.
std::vector<ScreenDefinition> buildCatalogue()
{
    const QString name = QStringLiteral("Наименование");
    const QString transport = QStringLiteral("Транспорт");
    // Id columns are hidden and the joined name is shown instead: Fuel hides pid and trid and
    // dresses _place and _trans. A column's four values are field, title, pattern and width, so
    // the comment column of Pay, with an empty title, keeps the field's own name. Pay alone names
    // a check box field; Place and Trans alone reopen onto the first row.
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

} // namespace

const std::vector<ScreenDefinition>& screenCatalogue()
{
    // A function-local static is built on the first call, whatever the start-up order of other
    // globals. It is const, so references into it stay valid while the program runs.
    static const std::vector<ScreenDefinition> catalogue = buildCatalogue();
    return catalogue;
}

const ScreenDefinition& screenDefinition(Screen screen)
{
    for (const ScreenDefinition& definition : screenCatalogue())
        if (definition.screen == screen)
            return definition;
    // Reached when a Screen value has no catalogue entry, for example after adding one to the enum
    // alone.
    throw std::logic_error("unknown screen");
}

db::Query* queryByName(DataModule& data, const QString& queryName)
{
    // Nine names against eight screens: qryMetric has a query but no catalogue entry.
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
    // The comparison is exact, so "qryfuel" finds nothing. The pointer refers to the module's own
    // query and must not be deleted by the caller.
    for (const auto& [name, query] : queries)
        if (queryName == QLatin1String(name))
            return query;
    return nullptr;
}

} // namespace store
