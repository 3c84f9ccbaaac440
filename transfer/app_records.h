#pragma once
// What the export files of other vehicle trackers hold, in this program's own terms: vehicles,
// fill-ups, costs, recurring costs, odometer readings and stations, with distances already in
// kilometres and volumes in litres. Each reader (app_reader.h) fills one AppExport from one file.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace transfer {

enum class AppFormat { Fuelio, Fuelly, Drivvo, Spritmonitor, LubeLogger, ACar };

QString appFormatName(AppFormat format); // "Fuelio", "Fuelly", ...

// Conversion factors of the units the trackers write, applied once by the readers.
inline constexpr double kKmPerMile = 1.609344;
inline constexpr double kLitresPerUsGallon = 3.785411784;
inline constexpr double kLitresPerUkGallon = 4.54609;

enum class DistanceUnit { Km, Mile };
enum class VolumeUnit { Litre, UsGallon, UkGallon };
double toKm(double distance, DistanceUnit unit);
double toLitres(double volume, VolumeUnit unit);
// A file's odometer reading in km; none for a missing one or one of 0 or less, which the
// trackers write for a reading not noted.
std::optional<double> odometerInKm(std::optional<double> reading, DistanceUnit unit);
QString unitName(DistanceUnit unit); // "км", "мили"
QString unitName(VolumeUnit unit); // "л", "галлоны США", "британские галлоны"

// A vehicle the file names; the records name it by `name`. Files that name no vehicle have one
// with an empty name.
struct AppVehicle
{
    QString name;
    QString details; // make, model, plate: for the plan only
};

struct AppFillUp
{
    int line = 0;
    QString vehicle;
    QDate date;
    double litres = 0;
    std::optional<double> total; // paid, in the file's currency
    QString station;
    std::optional<double> odometerKm;
    bool partial = false; // the tank was not filled up
    bool missed = false; // a fill-up before this one was not recorded
    QString notes;
};

struct AppCost
{
    int line = 0;
    QString vehicle;
    QDate date;
    QString title;
    QString category;
    std::optional<double> amount;
    QString place;
    std::optional<double> odometerKm;
    QString comment; // notes and tags
    int recurring = -1; // index into AppExport::recurring
};

// A cost the tracker repeats after a distance or a number of months.
struct AppRecurring
{
    QString vehicle;
    QString title;
    QString category;
    double everyKm = 0;
    int everyMonths = 0;
};

struct AppReading
{
    int line = 0;
    QString vehicle;
    QDate date;
    double odometerKm = 0;
};

struct AppStation
{
    QString name;
    QString comment;
};

// A line the reader could not take, with the reason in the user's words.
struct AppRowError
{
    int line = 0;
    QString reason;
};

// The units the user gives for files that do not name theirs; a unit not given is assumed.
struct AppUnitHints
{
    std::optional<DistanceUnit> distance;
    std::optional<VolumeUnit> volume;
};

struct AppExport
{
    AppFormat format = AppFormat::Fuelio;
    QString file; // the path as given
    QString encoding; // "UTF-8", "Windows-1252"
    DistanceUnit distance = DistanceUnit::Km;
    VolumeUnit volume = VolumeUnit::Litre;
    bool unitsAssumed = false; // the file does not say and the user did not: a default taken
    bool unitsGiven = false; // the file does not say: the user's units taken
    QString currency; // as the file names it, or empty
    std::vector<AppVehicle> vehicles;
    std::vector<AppFillUp> fillUps;
    std::vector<AppCost> costs;
    std::vector<AppRecurring> recurring;
    std::vector<AppReading> readings;
    std::vector<AppStation> stations;
    std::vector<AppRowError> errors;
    QStringList notCarried; // what the tables cannot hold, one line each ("GPS: 3 заправки")
};

} // namespace transfer
