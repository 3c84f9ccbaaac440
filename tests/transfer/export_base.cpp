/*
 * Builds the database the export tests run on and states what the exported files must say of it.
 * makeExportBase fills a folder with the demonstration database and then appends rows tied
 * together by their ids, with quotes, semicolons and line breaks in their texts. screenCases
 * spells out by hand, for each screen, the header and the line those rows must produce. Nothing
 * links the two but the values themselves, so a change to a row needs the same change in the
 * expected lines.
 */
#include "export_base.h"

#include "tests/support/table_files.h"
#include "tools/mkdemo/demo_base.h"

#include <QDir>

#include <map>

using namespace Qt::StringLiterals;

namespace transfertest {

namespace {

// Values go by field name, so a row names only what it needs; the rating left out of the fuel row
// is an empty column in its exported line.
void add(const QString& folder, const QString& table, const std::map<QString, QVariant>& values)
{
    testsupport::appendNamedRow(QDir(folder).filePath(table + u".dbf"_s), values);
}

} // namespace

int makeExportBase(const QString& folder)
{
    const rulmo::demo::DemoSummary summary = rulmo::demo::makeDemoBase(folder, kDemoEnd);
    const QDate leapDay(2024, 2, 29);
    const QDate march1(2024, 3, 1);
    const QDate march2(2024, 3, 2);
    add(folder, u"trans"_s, {{u"ID"_s, kOddVehicle}, {u"NAME"_s, u"Газель \"Бизнес\"; фургон"_s}});
    add(folder, u"ptype"_s, {{u"ID"_s, 7}, {u"NAME"_s, u"Шиномонтаж; мойка"_s}});
    // The line break here is a bare LF, while the payment's comment below has CRLF; the expected
    // lines keep each as it is.
    add(folder, u"place"_s,
        {{u"ID"_s, 7}, {u"NAME"_s, u"Гараж \"У дома\""_s}, {u"PTID"_s, 7},
            {u"COMMENT"_s, u"Ворота с торца\nкод 1234"_s}});
    add(folder, u"wtype"_s, {{u"ID"_s, 7}, {u"NAME"_s, u"Кузов; краска"_s}, {u"COMMENT"_s, u"Раз в \"три\" года"_s}});
    add(folder, u"work"_s,
        {{u"ID"_s, 7}, {u"NAME"_s, u"Антикор"_s}, {u"PERIOD"_s, 2.5}, {u"WTID"_s, 7}, {u"TRID"_s, kOddVehicle}});
    add(folder, u"fuel"_s,
        {{u"ID"_s, 900}, {u"TRID"_s, kOddVehicle}, {u"PID"_s, 7}, {u"DATE2"_s, leapDay},
            {u"DATE1"_s, testsupport::dateKey(leapDay)}, {u"VOLUME"_s, 45.67}, {u"SUM1"_s, 2510.5}});
    add(folder, u"run"_s,
        {{u"ID"_s, 900}, {u"TRID"_s, kOddVehicle}, {u"DATE2"_s, march1}, {u"DATE1"_s, testsupport::dateKey(march1)},
            {u"VALUE"_s, 123456.5}});
    add(folder, u"pay"_s,
        {{u"ID"_s, 900}, {u"DATE2"_s, march2}, {u"DATE1"_s, testsupport::dateKey(march2)},
            {u"NAME"_s, u"Щётки \"Bosch\"; 2 шт"_s}, {u"COUNT1"_s, 2}, {u"MID"_s, 1}, {u"VALUE1"_s, 1234.56},
            {u"PID"_s, 7}, {u"WID"_s, 7}, {u"TRID"_s, kOddVehicle}, {u"ISONE"_s, true},
            {u"COMMENT"_s, u"первая\r\nвторая"_s}});
    // No date and zero for each reference: a row whose columns have nothing to look up.
    add(folder, u"pay"_s,
        {{u"ID"_s, 901}, {u"NAME"_s, u"Без даты"_s}, {u"MID"_s, 0}, {u"PID"_s, 0}, {u"WID"_s, 0}, {u"TRID"_s, 0}});
    // The 1 is the fuel row added above; another one would have to be counted here too.
    return summary.fillUps + 1;
}

const std::vector<ScreenCase>& screenCases()
{
    using store::Screen;
    // Numbers take a decimal comma without padding, so 2510.5 becomes 2510,5. A text with a
    // semicolon, quote or line break is quoted and its own quotes doubled. Ids turn into names,
    // and ISONE into "Да".
    static const std::vector<ScreenCase> cases {
        {Screen::Fuel, u"fuel.csv"_s, "Дата;Объем (л);Сумма (руб);Рейтинг;Место;Транспорт",
            "29.02.2024;45,67;2510,5;;\"Гараж \"\"У дома\"\"\";\"Газель \"\"Бизнес\"\"; фургон\""},
        {Screen::Run, u"run.csv"_s, "Дата;Пробег (км);Транспорт",
            "01.03.2024;123456,5;\"Газель \"\"Бизнес\"\"; фургон\""},
        {Screen::Pay, u"pay.csv"_s,
            "Дата;Наименование;Количество;Сумма (руб);Разовая;Ед.Изм.;Транспорт;Работа;Место;Комментарий",
            "02.03.2024;\"Щётки \"\"Bosch\"\"; 2 шт\";2;1234,56;Да;шт;\"Газель \"\"Бизнес\"\"; фургон\";Антикор;"
            "\"Гараж \"\"У дома\"\"\";\"первая\r\nвторая\""},
        {Screen::Place, u"place.csv"_s, "Наименование;Тип;Комментарий",
            "\"Гараж \"\"У дома\"\"\";\"Шиномонтаж; мойка\";\"Ворота с торца\nкод 1234\""},
        {Screen::PlaceType, u"ptype.csv"_s, "NAME", "\"Шиномонтаж; мойка\""},
        {Screen::Trans, u"trans.csv"_s, "Наименование", "\"Газель \"\"Бизнес\"\"; фургон\""},
        {Screen::Work, u"work.csv"_s, "Наименование;Пробег (км);Период (лет);Тип;Транспорт;Комментарий",
            "Антикор;;2,5;\"Кузов; краска\";\"Газель \"\"Бизнес\"\"; фургон\";"},
        {Screen::WorkType, u"wtype.csv"_s, "Наименование;Комментарий", "\"Кузов; краска\";\"Раз в \"\"три\"\" года\""},
    };
    return cases;
}

} // namespace transfertest
