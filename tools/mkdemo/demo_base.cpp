/*
 * Builds a demonstration database by simulating two cars day by day. makeDemoBase first has
 * makeEmptyBase create the tables, then writes the reference rows, then walks each car from its
 * purchase to the end date, adding fuel, odometer and purchase rows as the distance and the
 * calendar call for them. Writer turns field names into positions in a table, Random supplies the
 * draws and Car carries the state that changes from day to day. The key table comes last because
 * it needs the final row ids.
 */
#include "tools/mkdemo/demo_base.h"

#include "dbase/dbf_table.h"
#include "store/empty_base.h"

#include <QDir>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

namespace rulmo::demo {

namespace {

// splitmix64: a small generator whose sequence is the same on every platform and compiler.
class Random
{
public:
    explicit Random(std::uint64_t seed)
        : m_state(seed)
    {
    }
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A number in [low, high].
    int between(int low, int high) { return low + int(next() % std::uint64_t(high - low + 1)); }
    // The shift keeps 53 bits, as many as a double holds exactly, so the fraction runs from 0 to
    // just under 1.
    double real(double low, double high) { return low + (high - low) * double(next() >> 11) / double(1ULL << 53); }

private:
    std::uint64_t m_state;
};

double money(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// Puts the date into one number that sorts like the date: 7 March 2023 gives 20230000 + 300 + 7 =
// 20230307.
int dateKey(const QDate& date)
{
    return date.year() * 10000 + date.month() * 100 + date.day();
}

using Values = std::initializer_list<std::pair<const char*, QVariant>>;

// Appends rows by field name, so the order of the fields in the file does not matter here.
class Writer
{
public:
    Writer(const QString& folder, const char* table)
        : m_table(dbase::Table::open(
            QDir(folder).filePath(QLatin1String(table) + QStringLiteral(".dbf")), dbase::OpenMode::Exclusive))
    {
    }
    void add(Values values)
    {
        std::vector<QVariant> record(m_table->fields().size());
        for (const auto& [name, value] : values) {
            // The position is used as fieldIndex gives it, so a name must be a field of this
            // table.
            record[std::size_t(m_table->fieldIndex(QString::fromLatin1(name)))] = value;
        }
        m_table->appendRecord(record);
    }
    dbase::Table& table() { return *m_table; }

private:
    std::unique_ptr<dbase::Table> m_table;
};

// Ids of the reference rows written below.
enum Vehicle { kGranta = 1, kOctavia = 2 };
// The three stations must stay consecutive and in this order, because a fill-up picks one with
// between(kStationCentre, kStationRiver).
enum PlaceId { kStationCentre = 1, kStationRing = 2, kStationRiver = 3, kShop = 4, kService = 5 };
enum Job { kOilChange = 1, kInsurance = 2 };
// Stored in MID of a purchase; no rows are written for them here.
enum Unit { kPiece = 1, kLitre = 2 };

// One car's simulation state: the odometer and the oil fields move on with the days, while the
// purchase day, the daily distance and the consumption stay as set.
struct Car
{
    Vehicle id;
    QDate since; // bought on this day
    double odometer; // km at the purchase
    double kmPerDay;
    double litresPer100;
    double lastOilChange; // odometer of the last oil change
    QDate lastOilDate;
    QDate insuredUntil;
};

} // namespace

DemoSummary makeDemoBase(const QString& folder, const QDate& endDate, int years)
{
    rulmo::base::makeEmptyBase(folder);
    DemoSummary summary;
    summary.lastDay = endDate;
    // Both ends count: three years to 2024-05-21 start on 2021-05-22.
    summary.firstDay = endDate.addYears(-years).addDays(1);

    {
        Writer trans(folder, "trans");
        trans.add({{"ID", kGranta}, {"NAME", QStringLiteral("Лада Гранта")}});
        trans.add({{"ID", kOctavia}, {"NAME", QStringLiteral("Шкода Октавия")}});
        Writer ptype(folder, "ptype");
        ptype.add({{"ID", 1}, {"NAME", QStringLiteral("АЗС")}});
        ptype.add({{"ID", 2}, {"NAME", QStringLiteral("Магазин")}});
        ptype.add({{"ID", 3}, {"NAME", QStringLiteral("Автосервис")}});
        Writer place(folder, "place");
        // PTID here and WTID below repeat the literal ids given to the ptype and wtype rows, so
        // the two must change together.
        place.add({{"ID", kStationCentre}, {"NAME", QStringLiteral("АЗС на Ленинском")}, {"PTID", 1}});
        place.add({{"ID", kStationRing}, {"NAME", QStringLiteral("АЗС у кольцевой")}, {"PTID", 1}});
        place.add({{"ID", kStationRiver}, {"NAME", QStringLiteral("АЗС в Заречье")}, {"PTID", 1},
            {"COMMENT", QStringLiteral("Круглосуточно, есть мойка")}});
        place.add({{"ID", kShop}, {"NAME", QStringLiteral("Автомагазин \"Колесо\"")}, {"PTID", 2}});
        place.add({{"ID", kService}, {"NAME", QStringLiteral("Сервис на Садовой")}, {"PTID", 3}});
        Writer wtype(folder, "wtype");
        wtype.add({{"ID", 1}, {"NAME", QStringLiteral("Техническое обслуживание")}});
        wtype.add({{"ID", 2}, {"NAME", QStringLiteral("Документы")}});
        Writer work(folder, "work");
        work.add({{"ID", kOilChange}, {"NAME", QStringLiteral("Замена масла")}, {"RUN", 10000}, {"PERIOD", 1},
            {"WTID", 1}, {"TRID", 0}, {"COMMENT", QStringLiteral("Масло и масляный фильтр")}});
        work.add({{"ID", kInsurance}, {"NAME", QStringLiteral("Страховка ОСАГО")}, {"RUN", 0}, {"PERIOD", 1},
            {"WTID", 2}, {"TRID", 0}});
    }

    Writer fuel(folder, "fuel");
    Writer run(folder, "run");
    Writer pay(folder, "pay");
    // Each counter is raised before use, so ids start at 1 and the final value is the highest id,
    // which the key table needs.
    int fuelId = 0;
    int runId = 0;
    int payId = 0;
    // Each draw depends on how many came before it, so adding, removing or moving one changes the
    // rows that follow.
    Random random(20240521);

    // Writes one pay row and counts it. The value is stored as passed, not multiplied by the
    // count, so the washer fluid call multiplies by its two pieces itself.
    auto purchase = [&](const QDate& day, Vehicle car, const QString& name, double count, Unit unit, double value,
                        int place, int job, bool once, const QString& comment = QString()) {
        pay.add({{"ID", ++payId}, {"DATE2", day}, {"DATE1", dateKey(day)}, {"NAME", name}, {"COUNT1", count},
            {"MID", int(unit)}, {"VALUE1", money(value)}, {"PID", place}, {"WID", job}, {"TRID", int(car)},
            {"ISONE", once}, {"COMMENT", comment.isEmpty() ? QVariant() : QVariant(comment)}});
        ++summary.purchases;
    };

    Car cars[] = {
        {kGranta, summary.firstDay, 42150, 38, 7.9, 41800, summary.firstDay.addDays(-60),
            summary.firstDay.addDays(120)},
        {kOctavia, summary.firstDay.addMonths(14), 18300, 52, 7.1, 18300, summary.firstDay.addMonths(14),
            summary.firstDay.addMonths(14)},
    };
    for (Car& car : cars) {
        purchase(car.since, car.id, QStringLiteral("Коврики в салон"), 1, kPiece, 2400, kShop, 0, true,
            QStringLiteral("Резиновые, с бортиком"));
        purchase(car.since, car.id, QStringLiteral("Аптечка и огнетушитель"), 2, kPiece, 1650, kShop, 0, true);
    }

    // Counting both ends keeps the divisor above zero and progress below 1: over 1096 days the
    // last one gives 1095/1096.
    const int days = int(summary.firstDay.daysTo(endDate)) + 1;
    for (Car& car : cars) {
        // The odometer as the car was bought, so its distances count from that day.
        run.add({{"ID", ++runId}, {"TRID", int(car.id)}, {"DATE2", car.since}, {"DATE1", dateKey(car.since)},
            {"VALUE", std::round(car.odometer)}});
        ++summary.readings;
        double sinceFill = 0;
        // Starts a day late because the purchase day already has its reading.
        for (QDate day = car.since.addDays(1); day <= endDate; day = day.addDays(1)) {
            // Weekends and holidays drive longer, some days not at all.
            const bool weekend = day.dayOfWeek() >= 6;
            // One day in ten stands still and takes one draw instead of two. Otherwise the Granta
            // does 38 * 0.5 = 19 to 38 * 1.3 = 49.4 km on a weekday.
            const double driven
                = random.between(0, 9) == 0 ? 0 : car.kmPerDay * random.real(weekend ? 0.6 : 0.5, weekend ? 2.2 : 1.3);
            car.odometer += driven;
            sinceFill += driven;
            const double progress = double(summary.firstDay.daysTo(day)) / double(days);
            // The limit is drawn anew each day: up to 380 km there is no fill-up, above 520 there
            // is one for certain, and in between it is chance.
            if (sinceFill > random.between(380, 520)) {
                // 450 km at 7.9 litres per 100 km make 35.55 litres, then varied to between 33.06
                // and 38.39.
                const double litres = sinceFill * car.litresPer100 / 100.0 * random.real(0.93, 1.08);
                const double price = 47.2 + 8.6 * progress + random.real(-0.4, 0.4);
                const int station = random.between(kStationCentre, kStationRiver);
                fuel.add(
                    {{"ID", ++fuelId}, {"TRID", int(car.id)}, {"PID", station}, {"DATE2", day}, {"DATE1", dateKey(day)},
                        {"VOLUME", money(litres)}, {"SUM1", money(litres * price)}, {"RATE", random.between(2, 5)}});
                ++summary.fillUps;
                run.add({{"ID", ++runId}, {"TRID", int(car.id)}, {"DATE2", day}, {"DATE1", dateKey(day)},
                    {"VALUE", std::round(car.odometer)}});
                ++summary.readings;
                sinceFill = 0;
            }
            // The oil every 10 000 km or once a year, whichever comes first.
            if (car.odometer - car.lastOilChange >= random.between(9200, 9900) || car.lastOilDate.daysTo(day) >= 360) {
                purchase(day, car.id, QStringLiteral("Масло моторное 5W-40"), 4, kLitre, 3100 + 900 * progress, kShop,
                    kOilChange, false);
                purchase(day, car.id, QStringLiteral("Фильтр масляный"), 1, kPiece, 520 + 160 * progress, kShop,
                    kOilChange, false);
                purchase(day, car.id, QStringLiteral("Замена масла и фильтра"), 1, kPiece, 1400 + 400 * progress,
                    kService, kOilChange, false, QStringLiteral("Пробег %1 км").arg(qRound(car.odometer)));
                // Distance and date are reset together: the condition tests either, so leaving one
                // old would repeat the oil change the next day.
                car.lastOilChange = car.odometer;
                car.lastOilDate = day;
            }
            if (day == car.insuredUntil) {
                purchase(day, car.id, QStringLiteral("Полис ОСАГО"), 1, kPiece, 8900 + random.between(0, 2500), 0,
                    kInsurance, false);
                car.insuredUntil = day.addYears(1);
            }
            // Tyres in spring and autumn, washer fluid and odds and ends now and then.
            if ((day.month() == 4 || day.month() == 10) && day.day() == 12) {
                purchase(day, car.id, QStringLiteral("Шиномонтаж, сезонная замена"), 4, kPiece, 2200 + 800 * progress,
                    kService, 0, false);
            }
            if (day.day() == 3 && day.month() % 2 == 1) {
                purchase(day, car.id, QStringLiteral("Омывающая жидкость"), 2, kPiece, 2 * (260 + 60 * progress),
                    kStationRing, 0, false);
            }
            // Both ends are included, so the chance is 1 in 121 a day, about three washes a year.
            if (random.between(0, 120) == 0) {
                purchase(day, car.id, QStringLiteral("Мойка кузова"), 1, kPiece, 600 + 200 * progress, kStationRiver, 0,
                    false);
            }
        }
    }

    // The key table hands out identifiers after the highest one used in every table.
    const QMap<QString, int> last {{QStringLiteral("fuel"), fuelId}, {QStringLiteral("run"), runId},
        {QStringLiteral("pay"), payId}, {QStringLiteral("trans"), 2}, {QStringLiteral("ptype"), 3},
        {QStringLiteral("place"), 5}, {QStringLiteral("wtype"), 2}, {QStringLiteral("work"), 2}};
    // The literal numbers in the map above are the highest ids of the reference rows and must
    // follow when a row is added there.
    Writer keys(folder, "keytable");
    dbase::Table& keyTable = keys.table();
    const int tableField = keyTable.fieldIndex(u"table");
    const int idField = keyTable.fieldIndex(u"id");
    for (std::uint32_t record = 0; record < keyTable.recordCount(); ++record) {
        std::vector<QVariant> values = keyTable.record(record);
        // dBase pads character fields with blanks, which would keep the name from matching a key
        // of the map.
        const QString table = values[std::size_t(tableField)].toString().trimmed();
        if (last.contains(table)) {
            // The stored number is never lowered: a 7 against a last id of 3 stays 7.
            values[std::size_t(idField)] = std::max(values[std::size_t(idField)].toInt(), last.value(table));
            keyTable.writeRecord(record, values);
        }
    }
    return summary;
}

} // namespace rulmo::demo
