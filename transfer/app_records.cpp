/*
 * Gives the formats and units their display names and converts distances and volumes to kilometres
 * and litres with the header's factors.
 */
#include "transfer/app_records.h"

using namespace Qt::StringLiterals;

namespace transfer {

QString appFormatName(AppFormat format)
{
    switch (format) {
    case AppFormat::Fuelio:
        return u"Fuelio"_s;
    case AppFormat::Fuelly:
        return u"Fuelly"_s;
    case AppFormat::Drivvo:
        return u"Drivvo"_s;
    case AppFormat::Spritmonitor:
        return u"Spritmonitor"_s;
    case AppFormat::LubeLogger:
        return u"LubeLogger"_s;
    case AppFormat::ACar:
        return u"aCar"_s;
    }
    return {};
}

double toKm(double distance, DistanceUnit unit)
{
    return unit == DistanceUnit::Mile ? distance * kKmPerMile : distance;
}

// A reading of 0 or less is dropped before any conversion, so it cannot pass for a real odometer
// value; 100 miles give 160.9344 km.
std::optional<double> odometerInKm(std::optional<double> reading, DistanceUnit unit)
{
    if (!reading || *reading <= 0)
        return std::nullopt;
    return toKm(*reading, unit);
}

// 10 US gallons become 37.85411784 litres, 10 UK gallons 45.4609.
double toLitres(double volume, VolumeUnit unit)
{
    switch (unit) {
    case VolumeUnit::Litre:
        return volume;
    case VolumeUnit::UsGallon:
        return volume * kLitresPerUsGallon;
    case VolumeUnit::UkGallon:
        return volume * kLitresPerUkGallon;
    }
    // Reached only by a value outside the enum, which is then taken as litres.
    return volume;
}

QString unitName(DistanceUnit unit)
{
    return unit == DistanceUnit::Mile ? u"мили"_s : u"км"_s;
}

QString unitName(VolumeUnit unit)
{
    switch (unit) {
    case VolumeUnit::Litre:
        return u"литры"_s;
    case VolumeUnit::UsGallon:
        return u"галлоны США"_s;
    case VolumeUnit::UkGallon:
        return u"британские галлоны"_s;
    }
    return {};
}

} // namespace transfer
