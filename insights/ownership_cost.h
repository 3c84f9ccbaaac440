#pragma once
// "Стоимость владения": for each vehicle, per calendar year of the period and for the whole
// period, the money for fuel and for purchases (split by kind of job through the payment's job,
// "без работы" for payments without one), the distance from its readings (from its highest
// reading before the span, or its first reading in it), roubles per km, and roubles and litres
// per month of ownership, counted from the first purchase (when later than the span's start).

#include "insights/insight_input.h"
#include "insights/insight_table.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace insights {

inline constexpr std::int64_t kNoJobKind = -1; // purchases without a job

struct OwnershipRow
{
    std::int64_t vehicleId = 0;
    QString vehicle;
    int year = 0; // 0: the whole period
    QDate from; // the span: the year within the period, or the period
    QDate to;
    double fuelMoney = 0;
    double litres = 0;
    std::map<std::int64_t, double> purchasesByKind; // kind of job (kNoJobKind: none) -> money
    std::int64_t distance = 0;
    double months = 0; // of ownership within the span
    double purchaseMoney() const;
    double total() const { return fuelMoney + purchaseMoney(); }
    std::optional<double> roublesPerKm() const;
    std::optional<double> roublesPerMonth() const;
    std::optional<double> litresPerMonth() const;
};

struct Ownership
{
    std::vector<OwnershipRow> rows; // per vehicle: its years, then its whole period
    std::vector<std::pair<std::int64_t, QString>> kinds; // the kinds of job that have money, by name; no job last
    OwnershipRow totals; // every vehicle over the whole period
};

// Months in a span of days, counted inclusively: a year is twelve months.
double MonthsBetween(const QDate& from, const QDate& to);

Ownership ComputeOwnership(db::Connection& connection, const InsightInput& input);

InsightTable OwnershipTable(const Ownership& ownership);

} // namespace insights
