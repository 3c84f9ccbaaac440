/*
 * Turns a statement's value into the QVariant that a dBase field takes, or throws a
 * ConversionError that names the value, field, table and reason. toFieldValue is the way in: it
 * settles blank values and binary data first, then picks a converter by the field's type. The
 * converters read texts through the shared number and date parsers, which follow the regional
 * settings, and hand every value they cannot accept to refuse. No state is kept between calls.
 */
#include "db/vtab/value_text.h"

#include "system/error.h"
#include "system/regional.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>

namespace db {

namespace {

QString shown(const StatementValue& value)
{
    switch (value.type) {
    case StatementValue::Type::Null:
        return QStringLiteral("NULL");
    case StatementValue::Type::Integer:
        return QString::number(value.integer);
    case StatementValue::Type::Real:
        // Seventeen significant digits tell any two doubles apart, so the message shows the value
        // really held: 0.1 appears as 0.10000000000000001.
        return QString::number(value.real, 'g', 17);
    case StatementValue::Type::Text:
        return QLatin1Char('\'') + rulmo::valueExcerpt(value.text) + QLatin1Char('\'');
    case StatementValue::Type::Blob:
        return QStringLiteral("(двоичные данные)");
    }
    return {};
}

// Never returns, so the converters rely on a check having passed once they are beyond it, and need
// no return value after a refusal.
[[noreturn]] void refuse(
    const StatementValue& value, const dbase::Field& field, const QString& table, const QString& reason)
{
    // All four texts go in with one arg call: a "%1" inside the value or a name is then not taken
    // for a place to fill.
    throw rulmo::ConversionError(QStringLiteral("Значение %1 не подходит для поля %2 таблицы %3: %4.")
                                     .arg(shown(value), field.name, table, reason));
}

// The C locale reads a point as the decimal separator. Group separators are rejected, so that
// "1,234" is not taken for 1234.
QLocale strictC()
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return c;
}

// A number written with the regional decimal separator (or a point), optional sign and
// exponent, nothing else.
std::optional<double> parseNumber(const QString& text)
{
    QString t = text.trimmed();
    const QChar separator = rulmo::sys::decimalSeparator();
    // With a regional comma "1,5" and "1.5" both give 1.5, but "1.234,5" is refused: one of its
    // signs would have to be a group separator.
    if (separator != u'.') {
        if (t.contains(u'.') && t.contains(separator))
            return std::nullopt;
        t.replace(separator, u'.');
    }
    bool ok = false;
    const double d = strictC().toDouble(t, &ok);
    // Qt also reads "inf" and "nan" as numbers; neither is one a field can hold.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Kept apart from parseNumber because a double holds every whole number exactly only up to 2^53:
// 9007199254740993 would come back as 9007199254740992.
std::optional<std::int64_t> parseInteger(const QString& text)
{
    bool ok = false;
    const qlonglong v = strictC().toLongLong(text.trimmed(), &ok);
    if (ok)
        return v;
    return std::nullopt;
}

// A text of nothing but spaces counts as blank for every field type, text fields included, and is
// stored as NULL.
bool isBlank(const StatementValue& value)
{
    return value.type == StatementValue::Type::Null
        || (value.type == StatementValue::Type::Text && value.text.trimmed().isEmpty());
}

// Whole numbers: from an integer, a whole real, or a text holding one.
QVariant toInteger(const StatementValue& value, const dbase::Field& field, const QString& table)
{
    std::int64_t v = 0;
    switch (value.type) {
    case StatementValue::Type::Integer:
        v = value.integer;
        break;
    case StatementValue::Type::Real:
    case StatementValue::Type::Text: {
        std::optional<std::int64_t> exact;
        double d = value.real;
        if (value.type == StatementValue::Type::Text) {
            exact = parseInteger(value.text);
            if (!exact) {
                // Reached by texts such as "12,0" or "1e3", which are whole numbers but not
                // written as plain integers.
                const std::optional<double> parsed = parseNumber(value.text);
                if (!parsed)
                    refuse(value, field, table, QStringLiteral("это не число"));
                d = *parsed;
            }
        }
        if (exact) {
            v = *exact;
        } else {
            // 12.0 passes and 12.5 does not. A NaN is refused here too, as it never equals itself;
            // an infinity gets through to the range check.
            if (d != std::trunc(d))
                refuse(value, field, table, QStringLiteral("поле хранит только целые числа"));
            // Just inside the 64-bit limits of about 9.22e18: converting a double beyond them to
            // an integer is undefined.
            if (d < -9.2e18 || d > 9.2e18)
                refuse(value, field, table, QStringLiteral("выходит за пределы поля"));
            v = std::int64_t(d);
        }
        break;
    }
    default:
        refuse(value, field, table, QStringLiteral("это не число"));
    }
    // These two types are held to the 32-bit range; the others are measured in characters, sign
    // included: a length of 3 takes 999 and -99 but not -100.
    if (field.type == 'I' || field.type == '+') {
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            refuse(value, field, table, QStringLiteral("выходит за пределы поля"));
    } else if (QString::number(v).size() > field.length) {
        refuse(value, field, table, QStringLiteral("в поле помещается не больше %1 знаков").arg(field.length));
    }
    return QVariant::fromValue<qlonglong>(v);
}

// Numbers with decimals, rounded to the field's decimals for N and F.
QVariant toNumber(const StatementValue& value, const dbase::Field& field, const QString& table)
{
    double d = 0;
    switch (value.type) {
    case StatementValue::Type::Integer:
        d = double(value.integer);
        break;
    case StatementValue::Type::Real:
        d = value.real;
        break;
    case StatementValue::Type::Text: {
        const std::optional<double> parsed = parseNumber(value.text);
        if (!parsed)
            refuse(value, field, table, QStringLiteral("это не число"));
        d = *parsed;
        break;
    }
    default:
        refuse(value, field, table, QStringLiteral("это не число"));
    }
    // Texts were checked by parseNumber, but a real from the statement can still be infinite or
    // NaN.
    if (!std::isfinite(d))
        refuse(value, field, table, QStringLiteral("это не число"));
    if (field.type == 'N' || field.type == 'F') {
        // The whole part is measured first: a number too large for the field is too wide, and
        // scaling it for the decimals check below could overflow.
        if (std::fabs(d) >= 1
            && QString::number(std::trunc(d), 'f', 0).size() + (field.decimals > 0 ? field.decimals + 1 : 0) > field.length)
            refuse(value, field, table, QStringLiteral("в поле помещается не больше %1 знаков").arg(field.length));
        // A double carries about 15 significant digits; decimals beyond those of the field
        // would be lost, so they are refused rather than rounded away.
        const double scale = std::pow(10.0, field.decimals);
        // With two decimals 1.234 rounds to 1.23, and the difference of 0.004 is refused. 0.1 +
        // 0.2 differs from 0.3 by about 5e-17, within the relative tolerance, and is stored as
        // 0.3.
        const double rounded = std::round(d * scale) / scale;
        if (std::fabs(rounded - d) > std::fabs(d) * 1e-14)
            refuse(value, field, table, QStringLiteral("в поле не больше %1 знаков после запятой").arg(field.decimals));
        d = rounded == 0 ? 0.0 : rounded; // no "-0.00"
        // Numbers below 1 are measured only here: 0.5 in a field of length 3 with two decimals
        // would be "0.50", four characters, and is refused.
        if (QString::number(d, 'f', field.decimals).size() > field.length)
            refuse(value, field, table, QStringLiteral("в поле помещается не больше %1 знаков").arg(field.length));
    }
    return d;
}

// The regional short form is tried first and so decides when a text fits several forms. An
// unreadable text gives an invalid date, which the callers check for.
QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate date = rulmo::sys::parseShortDate(t);
    if (!date.isValid())
        date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    return date;
}

QVariant toDate(const StatementValue& value, const dbase::Field& field, const QString& table)
{
    if (value.type != StatementValue::Type::Text)
        refuse(value, field, table, QStringLiteral("это не дата"));
    const QDate date = parseDate(value.text);
    if (!date.isValid())
        refuse(value, field, table, QStringLiteral("это не дата"));
    // A dBase date has four digits for the year.
    if (date.year() < 1 || date.year() > 9999)
        refuse(value, field, table, QStringLiteral("выходит за пределы поля"));
    return date;
}

QVariant toDateTime(const StatementValue& value, const dbase::Field& field, const QString& table)
{
    if (value.type != StatementValue::Type::Text)
        refuse(value, field, table, QStringLiteral("это не дата и время"));
    const QString t = value.text.trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        // Dates without a time in the regional or dd.MM.yyyy form get the first moment of that
        // day, which is not midnight where the clocks skip it.
        const QDate date = parseDate(t);
        if (date.isValid())
            dt = date.startOfDay();
    }
    if (!dt.isValid())
        refuse(value, field, table, QStringLiteral("это не дата и время"));
    return dt;
}

// Numbers other than 0 and 1 are refused, not taken as true. Whatever matches no case breaks out
// of the switch to the refusal at the end.
QVariant toLogical(const StatementValue& value, const dbase::Field& field, const QString& table)
{
    switch (value.type) {
    case StatementValue::Type::Integer:
        if (value.integer == 0 || value.integer == 1)
            return value.integer == 1;
        break;
    case StatementValue::Type::Real:
        if (value.real == 0 || value.real == 1)
            return value.real == 1;
        break;
    case StatementValue::Type::Text: {
        const QString t = value.text.trimmed().toLower();
        if (t == u"true" || t == u"t" || t == u"yes" || t == u"y" || t == u"1")
            return true;
        if (t == u"false" || t == u"f" || t == u"no" || t == u"n" || t == u"0")
            return false;
        break;
    }
    default:
        break;
    }
    refuse(value, field, table, QStringLiteral("это не логическое значение (True или False)"));
}

QVariant toText(const StatementValue& value, const dbase::Field& field, const QString& table)
{
    QString text;
    switch (value.type) {
    case StatementValue::Type::Integer:
        text = QString::number(value.integer);
        break;
    case StatementValue::Type::Real:
        // Fifteen digits rather than seventeen, so that 0.1 becomes "0.1" without the tail of its
        // binary form.
        text = QString::number(value.real, 'g', 15);
        break;
    case StatementValue::Type::Text:
        text = value.text;
        break;
    default:
        refuse(value, field, table, QStringLiteral("это не текст"));
    }
    // Only C fields are bounded by their length, counted in UTF-16 units; too long a text is
    // refused, not cut, and its trailing spaces count.
    if (field.type == 'C' && text.size() > field.length)
        refuse(value, field, table,
            QStringLiteral("текст из %1 знаков длиннее поля (%2 знаков)").arg(text.size()).arg(field.length));
    return text;
}

} // namespace

// Up to 18 digits fit a 64-bit integer whatever they are, 19 may not: longer N fields go through
// toNumber, as do F fields without decimals.
bool isIntegerField(const dbase::Field& field)
{
    return (field.type == 'N' && field.decimals == 0 && field.length <= 18) || field.type == 'I' || field.type == '+';
}

QVariant toFieldValue(const StatementValue& value, const dbase::Field& field, const QString& table)
{
    // Comes before the choice by type, so that a blank clears a field of any type and the
    // converters never meet a NULL.
    if (isBlank(value))
        return {};
    if (value.type == StatementValue::Type::Blob)
        refuse(value, field, table, QStringLiteral("двоичные данные в таблицу не записываются"));
    // Must precede the switch: an N field without decimals would otherwise be read as a double and
    // lose digits beyond 2^53.
    if (isIntegerField(field))
        return toInteger(value, field, table);
    switch (field.type) {
    case 'N':
    case 'F':
    case 'B':
    case 'O':
        return toNumber(value, field, table);
    case 'D':
        return toDate(value, field, table);
    case 'T':
        return toDateTime(value, field, table);
    case 'L':
        return toLogical(value, field, table);
    case 'C':
    case 'M':
        return toText(value, field, table);
    default:
        refuse(value, field, table, (QStringLiteral("тип поля %1 не поддерживается").arg(QLatin1Char(field.type))));
    }
}

} // namespace db
