#pragma once
// Statement texts of the screen queries and of the scratch query, line by line as each query
// holds them (the lines are joined with line breaks when a query runs).

#include <QStringList>

namespace store {

QStringList FuelQueryText();
QStringList RunQueryText();
QStringList PayQueryText();
QStringList PlaceQueryText();
QStringList WorkQueryText();
QStringList PlaceTypeQueryText();
QStringList TransQueryText();
QStringList WorkTypeQueryText();
QStringList MetricQueryText();
QStringList TempQueryText(); // "select 0"

} // namespace store
