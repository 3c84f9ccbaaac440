/*
 * Sums fuel and purchases by place, works out prices per litre and groups the money by kind of
 * place. ComputePlacePrices loads the place table into a PlaceSet, and the fuel and pay statements
 * then add to those same rows, creating one for an id the table lacks. ordered drops the unused
 * reserved place, totals the kinds and sorts. The two table functions turn the finished result
 * into cells and totals.
 */
#include "insights/place_prices.h"

#include "db/connection/connection.h"
#include "insights/insight_sql.h"
#include "store/dataset_helpers.h"

#include <algorithm>
#include <map>
#include <utility>

namespace insights {

namespace {

// Every place of the place table, with its kind, and the rows that name a place not in it.
struct PlaceSet
{
    std::map<std::int64_t, PlaceRow> places;
    // A place known only from fuel or pay rows has no entry here, and ordered then gives it kind
    // 0.
    std::map<std::int64_t, std::int64_t> kindOf;

    PlaceRow& row(std::int64_t id)
    {
        // Creates the row on first use, so a fill-up or purchase at an unlisted place is still
        // counted, under an empty name.
        PlaceRow& row = places[id];
        row.placeId = id;
        return row;
    }
};

PlaceSet readPlaces(db::Connection& connection)
{
    PlaceSet set;
    db::ResultSet rows = connection.query(QStringLiteral("select id, name, ptid from place"));
    while (rows.next()) {
        if (rows.isNull(0))
            continue;
        PlaceRow& row = set.places[Reference(rows, 0)];
        row.placeId = Reference(rows, 0);
        row.place = rows.isNull(1) ? QString() : rows.text(1);
        set.kindOf[row.placeId] = Reference(rows, 2);
    }
    return set;
}

// A price counts only where a fill-up has both its litres and its money.
void addFillUps(db::Connection& connection, const QString& within, PlaceSet& set)
{
    // The priced sums leave out fill-ups lacking litres or money. With 40 l for 2000 and 10 l
    // without a sum, litres show 50 but the average is 2000 / 40 = 50, not 40. The case
    // expressions give null for the rest, which min and max skip.
    db::ResultSet rows = connection.query(QStringLiteral(
        "select pid, count(*), sum(volume), sum(sum1), sum(case when volume > 0 and sum1 is not null then sum1 end), "
        "sum(case when volume > 0 and sum1 is not null then volume end), "
        "min(case when volume > 0 then sum1 / volume end), max(case when volume > 0 then sum1 / volume end), "
        "max(date1) from fuel") + within);
    while (rows.next()) {
        PlaceRow& row = set.row(Reference(rows, 0));
        row.fillUps += static_cast<int>(OptionalInteger(rows, 1).value_or(0));
        row.litres += OptionalReal(rows, 2).value_or(0);
        row.fuelMoney += OptionalReal(rows, 3).value_or(0);
        // Blank and 0 both mean "no place": their two groups meet in one row.
        row.pricedMoney += OptionalReal(rows, 4).value_or(0);
        row.pricedLitres += OptionalReal(rows, 5).value_or(0);
        // Worked out again from the running sums after each group, so merged groups are weighted
        // by litres: 10 l for 500 and 30 l for 1800 give 2300 / 40 = 57.5, not the 55 midway
        // between 50 and 60.
        if (row.pricedLitres > 0)
            row.averagePrice = row.pricedMoney / row.pricedLitres;
        // A group without any price gives null and leaves the earlier lowest price as it was.
        if (const auto low = OptionalReal(rows, 6))
            row.lowestPrice = row.lowestPrice ? std::min(*row.lowestPrice, *low) : *low;
        if (const auto high = OptionalReal(rows, 7))
            row.highestPrice = row.highestPrice ? std::max(*row.highestPrice, *high) : *high;
        // An invalid QDate sorts before every valid one, so the first real visit replaces it.
        row.lastVisit = std::max(row.lastVisit, KeyDate(rows, 8));
    }
}

void addPurchases(db::Connection& connection, const QString& within, PlaceSet& set)
{
    db::ResultSet rows = connection.query(QStringLiteral("select pid, count(*), sum(value1), max(date1) from pay") + within);
    while (rows.next()) {
        PlaceRow& row = set.row(Reference(rows, 0));
        // Added onto the same row as the fill-ups, so one place can carry both, and lastVisit ends
        // as the later of the two.
        row.purchases += static_cast<int>(OptionalInteger(rows, 1).value_or(0));
        row.purchaseMoney += OptionalReal(rows, 2).value_or(0);
        row.lastVisit = std::max(row.lastVisit, KeyDate(rows, 3));
    }
}

// The places visited (and the others of the place table) cheapest first, and the money by kind of place.
PlacePrices ordered(PlaceSet& set, const std::map<std::int64_t, QString>& kindNames)
{
    PlacePrices prices;
    std::map<std::int64_t, KindRow> kinds;
    for (auto& [id, row] : set.places) {
        // Judged by counts and not by money, so a purchase without an amount still makes the place
        // visited.
        const bool visited = row.fillUps > 0 || row.purchases > 0;
        const auto kind = set.kindOf.find(id);
        const std::int64_t kindId = kind == set.kindOf.end() ? 0 : kind->second;
        row.kind = kindNames.contains(kindId) ? kindNames.at(kindId) : QString();
        // The reserved place is listed only when rows name no place.
        if (id == 0 && !visited)
            continue;
        // Only visited places feed the kinds, so a kind with no visits in the period has no row.
        if (visited) {
            KindRow& k = kinds[kindId];
            k.kindId = kindId;
            k.kind = row.kind;
            k.fuelMoney += row.fuelMoney;
            k.purchaseMoney += row.purchaseMoney;
        }
        prices.places.push_back(row);
    }
    // Places with an average price come first, cheapest at the top; equal prices and places
    // without one go by name. Being stable, the sort leaves equal names in id order, as the map
    // gave them.
    std::stable_sort(prices.places.begin(), prices.places.end(), [](const PlaceRow& a, const PlaceRow& b) {
        if (a.averagePrice.has_value() != b.averagePrice.has_value())
            return a.averagePrice.has_value();
        // The check above has made sure both have a price or neither has, so testing one is enough
        // before reading the other.
        if (a.averagePrice && *a.averagePrice != *b.averagePrice)
            return *a.averagePrice < *b.averagePrice;
        return a.place.localeAwareCompare(b.place) < 0;
    });
    for (const auto& [id, kind] : kinds)
        prices.kinds.push_back(kind);
    // Kinds with equal money keep the id order of the map.
    std::stable_sort(prices.kinds.begin(), prices.kinds.end(),
        [](const KindRow& a, const KindRow& b) { return a.total() > b.total(); });
    return prices;
}

} // namespace

PlacePrices ComputePlacePrices(db::Connection& connection, const InsightInput& input)
{
    const store::PeriodKeys keys = StatementKeys(input);
    // The grouping is part of this shared text, so both statements return one row per pid value
    // and must not add their own.
    const QString within = QStringLiteral(" where date1 >= ") + keys.start + QStringLiteral(" and date1 <= ")
        + keys.end + QStringLiteral(" and ") + keys.vehicle + QStringLiteral(" group by pid");
    const std::map<std::int64_t, QString> kindNames = Names(connection, QStringLiteral("ptype"));
    PlaceSet set = readPlaces(connection);
    addFillUps(connection, within, set);
    addPurchases(connection, within, set);
    return ordered(set, kindNames);
}

InsightTable PlaceTable(const PlacePrices& prices)
{
    InsightTable table;
    table.name = QStringLiteral("tblPlaces");
    table.columns = {{QStringLiteral("Место"), ColumnKind::Text}, {QStringLiteral("Вид места"), ColumnKind::Text},
        {QStringLiteral("Заправок"), ColumnKind::Integer}, {QStringLiteral("Топливо (л)"), ColumnKind::Decimal},
        {QStringLiteral("Сумма за топливо (руб)"), ColumnKind::Money},
        {QStringLiteral("Средняя цена (руб/л)"), ColumnKind::Money},
        {QStringLiteral("Мин. цена (руб/л)"), ColumnKind::Money},
        {QStringLiteral("Макс. цена (руб/л)"), ColumnKind::Money}, {QStringLiteral("Покупок"), ColumnKind::Integer},
        {QStringLiteral("Сумма покупок (руб)"), ColumnKind::Money},
        {QStringLiteral("Последнее посещение"), ColumnKind::Date}};
    auto optional = [](const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); };
    int fillUps = 0;
    int purchases = 0;
    double litres = 0;
    double fuelMoney = 0;
    double purchaseMoney = 0;
    // Carried only for the overall average: 40 l at 50 and 10 l at 60 give 2600 / 50 = 52, where
    // averaging the places' prices would give 55.
    double pricedMoney = 0;
    double pricedLitres = 0;
    QDate last;
    for (const PlaceRow& r : prices.places) {
        Row row;
        // The cells follow the column order above; a missing price or visit becomes a blank cell.
        row.cells = {r.place, r.kind, r.fillUps, r.litres, r.fuelMoney, optional(r.averagePrice),
            optional(r.lowestPrice), optional(r.highestPrice), r.purchases, r.purchaseMoney,
            r.lastVisit.isValid() ? QVariant(r.lastVisit) : QVariant()};
        table.rows.push_back(std::move(row));
        fillUps += r.fillUps;
        purchases += r.purchases;
        litres += r.litres;
        fuelMoney += r.fuelMoney;
        purchaseMoney += r.purchaseMoney;
        pricedMoney += r.pricedMoney;
        pricedLitres += r.pricedLitres;
        last = std::max(last, r.lastVisit);
    }
    // The lowest and highest price have no total and stay blank, and the average does too when no
    // litres were priced.
    table.totals.cells = {QStringLiteral("Итого"), QVariant(), fillUps, litres, fuelMoney,
        pricedLitres > 0 ? QVariant(pricedMoney / pricedLitres) : QVariant(), QVariant(), QVariant(), purchases, purchaseMoney,
        last.isValid() ? QVariant(last) : QVariant()};
    return table;
}

InsightTable PlaceKindTable(const PlacePrices& prices)
{
    InsightTable table;
    table.name = QStringLiteral("tblPlaceKinds");
    table.caption = QStringLiteral("По видам мест");
    table.columns = {{QStringLiteral("Вид места"), ColumnKind::Text},
        {QStringLiteral("Топливо (руб)"), ColumnKind::Money}, {QStringLiteral("Покупки (руб)"), ColumnKind::Money},
        {QStringLiteral("Всего (руб)"), ColumnKind::Money}};
    double fuel = 0;
    double purchases = 0;
    for (const KindRow& k : prices.kinds) {
        table.rows.push_back({{k.kind, k.fuelMoney, k.purchaseMoney, k.total()}, RowMark::None});
        fuel += k.fuelMoney;
        purchases += k.purchaseMoney;
    }
    // The last cell adds the two sums, which equals the sum of the rows' own totals.
    table.totals.cells = {QStringLiteral("Итого"), fuel, purchases, fuel + purchases};
    return table;
}

} // namespace insights
