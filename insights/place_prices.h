#pragma once
// "Места": for each place, what was filled and bought there in the period, with the average
// price per litre (money over litres of the fill-ups that carry both) and the lowest and highest
// single price; and the money spent by kind of place. A place with nothing in the period is still
// listed; a row without a place (blank or 0) counts under the reserved place.

#include "insights/insight_input.h"
#include "insights/insight_table.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace insights {

struct PlaceRow
{
    std::int64_t placeId = 0;
    QString place;
    QString kind;
    int fillUps = 0;
    double litres = 0;
    double fuelMoney = 0;
    double pricedMoney = 0; // of the fill-ups with both litres and money: what the prices come from
    double pricedLitres = 0;
    std::optional<double> averagePrice;
    std::optional<double> lowestPrice;
    std::optional<double> highestPrice;
    int purchases = 0;
    double purchaseMoney = 0;
    QDate lastVisit; // invalid: no visit in the period
};

struct KindRow
{
    std::int64_t kindId = 0;
    QString kind;
    double fuelMoney = 0;
    double purchaseMoney = 0;
    double total() const { return fuelMoney + purchaseMoney; }
};

struct PlacePrices
{
    std::vector<PlaceRow> places; // by average price per litre, places without fuel last
    std::vector<KindRow> kinds; // by money spent, most first
};

PlacePrices ComputePlacePrices(db::Connection& connection, const InsightInput& input);

InsightTable PlaceTable(const PlacePrices& prices);
InsightTable PlaceKindTable(const PlacePrices& prices);

} // namespace insights
