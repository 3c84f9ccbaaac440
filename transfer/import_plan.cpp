/*
 * Supplies what planning an import and showing its result have in common: the wording of outcomes,
 * the key by which two rows count as equal, and the reading of the base into a snapshot.
 * readSnapshot makes its keys with the same duplicateKey that the planner applies to rows of the
 * file, so rounding and the order of parts agree on both sides. A link to a row not yet created
 * stays an index until idAmong turns it into an identifier.
 */
#include "transfer/import_plan.h"

#include "db/connection/connection.h"
#include "store/dataset_helpers.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace transfer {

QString refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::BadDate:
        return u"Неверная дата"_s;
    case Refusal::BadNumber:
        return u"Неверное число"_s;
    case Refusal::BadLogical:
        return u"Неверное значение «да/нет»"_s;
    case Refusal::MissingField:
        return u"Не заполнено обязательное поле"_s;
    case Refusal::UnknownVehicle:
        return u"Неизвестный транспорт"_s;
    case Refusal::UnknownPlace:
        return u"Неизвестное место"_s;
    case Refusal::UnknownJob:
        return u"Неизвестная работа"_s;
    case Refusal::UnknownUnit:
        return u"Неизвестная единица измерения"_s;
    }
    return {};
}

Refusal unknownRefusal(LinkTable table)
{
    switch (table) {
    case LinkTable::Vehicle:
        return Refusal::UnknownVehicle;
    case LinkTable::Place:
        return Refusal::UnknownPlace;
    case LinkTable::Job:
        return Refusal::UnknownJob;
    case LinkTable::Unit:
        return Refusal::UnknownUnit;
    }
    return Refusal::UnknownVehicle;
}

QVariant LinkTarget::idAmong(const std::vector<qlonglong>& createdIds) const
{
    if (id)
        return QVariant(*id);
    // `created` counts from 0 in the plan's list, so `createdIds` must already reach that far;
    // at() throws std::out_of_range when it does not.
    if (created >= 0)
        return QVariant(createdIds.at(std::size_t(created)));
    return QVariant();
}

QString PlannedRow::describe() const
{
    switch (outcome) {
    case RowOutcome::Write:
        return u"будет записана"_s;
    case RowOutcome::Duplicate:
        return u"уже есть в базе, пропускается"_s;
    case RowOutcome::Refused:
        break;
    }
    // A missing field holds nothing but blanks, so the message ends at the caption instead of
    // quoting them.
    if (refusal == Refusal::MissingField)
        return u"%1: «%2»"_s.arg(refusalText(refusal), refusedField);
    return u"%1: «%2» = «%3»"_s.arg(refusalText(refusal), refusedField, rulmo::valueExcerpt(refusedValue));
}

ImportCancelled::ImportCancelled()
    : rulmo::Error(u"Импорт прерван. Ничего не загружено."_s)
{
}

const PlannedRow* ImportPlan::firstRefused() const
{
    for (const PlannedRow& row : rows)
        if (row.outcome == RowOutcome::Refused)
            return &row;
    return nullptr;
}

namespace {

// An amount as whole units of the field's last decimal: equal amounts give equal texts.
QString amountKey(const QVariant& value, int decimals)
{
    // An absent amount gives "-", which keeps it apart from a real zero, whose key is "0".
    if (value.isNull() || !value.isValid())
        return u"-"_s;
    // With two decimals both 12.5 and 12.499999 give "1250", so the noise of binary fractions does
    // not make equal amounts differ.
    return QString::number(std::llround(value.toDouble() * std::pow(10.0, decimals)));
}

} // namespace

QString duplicateKey(
    ImportKind kind, const std::optional<qlonglong>& vehicle, int dayKey, const std::map<QString, QVariant>& values)
{
    auto value = [&values](const char* field) {
        const auto found = values.find(QString::fromLatin1(field));
        return found == values.end() ? QVariant() : found->second;
    };
    // A fill-up of vehicle 7 on day key 100 with volume 40.5 and sum 2000 gives the parts 7, 100,
    // 4050 and 200000. A row without a vehicle has "-" in the first place.
    QStringList parts {vehicle ? QString::number(*vehicle) : u"-"_s, QString::number(dayKey)};
    switch (kind) {
    case ImportKind::Fuel:
        parts << amountKey(value("volume"), 2) << amountKey(value("sum1"), 2);
        break;
    case ImportKind::Run:
        parts << amountKey(value("value"), 1);
        break;
    case ImportKind::Pay:
        parts << amountKey(value("value1"), 2) << amountKey(value("count1"), 3) << foldedName(value("name").toString());
        break;
    }
    // The control character keeps neighbouring parts from running together: 1 and 23 must not
    // equal 12 and 3.
    return parts.join(QChar(0x1F));
}

namespace {

std::vector<LinkTable> linksOf(ImportKind kind)
{
    std::vector<LinkTable> links;
    for (const ImportField& field : importFields(kind))
        if (field.type == FieldType::Link)
            links.push_back(field.link);
    return links;
}

std::vector<NamedRow> readNamed(db::Connection& connection, LinkTable table)
{
    const bool job = table == LinkTable::Job;
    // The order by id is what lets the name matching take the first hit as the lowest identifier.
    // Only jobs carry a third column, the vehicle.
    db::ResultSet rows = connection.query(u"select id, name%1 from %2 order by id"_s.arg(
        job ? u", trid"_s : QString(), linkTableName(table)));
    std::vector<NamedRow> named;
    while (rows.next()) {
        NamedRow row {rows.integer(0), rows.isNull(1) ? QString() : rows.text(1), std::nullopt};
        if (job && !rows.isNull(2))
            row.vehicle = rows.integer(2);
        named.push_back(std::move(row));
    }
    return named;
}

QString existingRowsStatement(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Fuel:
        return u"select trid, date1, volume, sum1 from fuel"_s;
    case ImportKind::Run:
        return u"select trid, date1, value from run"_s;
    case ImportKind::Pay:
        return u"select trid, date1, value1, count1, name from pay"_s;
    }
    return {};
}

} // namespace

BaseSnapshot readSnapshot(db::Connection& connection, ImportKind kind)
{
    BaseSnapshot snapshot;
    for (const LinkTable table : linksOf(kind))
        snapshot.named[std::size_t(table)] = readNamed(connection, table);
    db::ResultSet rows = connection.query(existingRowsStatement(kind));
    // These names must follow the column order of existingRowsStatement after trid and date1,
    // because entry i is read from column i + 2 below.
    const std::vector<QString> amounts = kind == ImportKind::Fuel ? std::vector<QString> {u"volume"_s, u"sum1"_s}
        : kind == ImportKind::Run                                 ? std::vector<QString> {u"value"_s}
                                                                  : std::vector<QString> {u"value1"_s, u"count1"_s, u"name"_s};
    while (rows.next()) {
        std::map<QString, QVariant> values;
        for (std::size_t i = 0; i < amounts.size(); ++i)
            values[amounts[i]] = rows.value(int(i) + 2);
        const std::optional<qlonglong> vehicle
            = rows.isNull(0) ? std::nullopt : std::optional<qlonglong>(rows.integer(0));
        // The planner uses -1 for a row without a day as well, so the two sides would still
        // compare equal.
        const int day = rows.isNull(1) ? -1 : int(rows.integer(1));
        snapshot.existingRows.insert(duplicateKey(kind, vehicle, day, values));
    }
    return snapshot;
}

} // namespace transfer
