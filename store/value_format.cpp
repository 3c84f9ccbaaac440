/*
 * Writes a value as text according to its field kind and the purpose of the text. Each purpose is
 * a constant that combines a number form, a date form and a function for logical values; textIn
 * chooses by kind and takes the wording from that constant. The public functions mostly pass their
 * constant on, while GridText first tries the field's own display pattern. Decimal separators and
 * short dates come from the regional settings.
 */
#include "store/value_format.h"

#include "store/dataset_helpers.h"
#include "system/regional.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QMetaType>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace store {

namespace {

// How one purpose writes the kinds whose text is a choice.
enum class NumberForm { General, Exact, TwoDecimals, GroupedTwoDecimals };
enum class DateForm { Regional, DayMonthYear };

// A new purpose needs another constant of this type and a function that passes it to textIn.
struct TextForm
{
    NumberForm number;
    DateForm date;
    QString (*logical)(bool);
};

bool isFloatingVariant(const QVariant& v)
{
    return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float;
}

// Replaces every point in the text, so it must receive plain digits without grouping. With a comma
// as separator, "1234.50" becomes "1234,50".
QString withRegionalSeparator(QString text)
{
    const QChar separator = rulmo::sys::decimalSeparator();
    if (separator != u'.')
        text.replace(u'.', separator);
    return text;
}

QString numberIn(NumberForm form, double value)
{
    switch (form) {
    case NumberForm::General:
        return NumberText(value);
    case NumberForm::Exact:
        return ExactNumberText(value);
    case NumberForm::TwoDecimals:
        return withRegionalSeparator(QString::number(value, 'f', 2));
    case NumberForm::GroupedTwoDecimals:
        return FormatMoney(value).trimmed();
    }
    return {};
}

// A date with a time loses its time of day. A value that does not convert to a date gives an empty
// text.
QString dateIn(DateForm form, const QVariant& value)
{
    const QDate date = value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
    if (!date.isValid())
        return {};
    return form == DateForm::Regional ? rulmo::sys::formatShortDate(date) : date.toString(u"dd.MM.yyyy"_s);
}

// NULL is settled before the kinds; otherwise a NULL logical value would be written as the word
// for false. A number field sends whole numbers through the number form as well, so 5 in a
// two-decimal form reads "5.00" there (with the regional separator) but "5" in an integer field.
QString textIn(const TextForm& form, const QVariant& value, db::ValueKind kind)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (kind) {
    case db::ValueKind::Integer:
        // A double keeps its decimals: no text rounds a value that a later write would store.
        if (isFloatingVariant(value))
            return numberIn(form.number, value.toDouble());
        if (IsNumberValue(value))
            return QString::number(value.toLongLong());
        break; // a text stays as stored
    case db::ValueKind::Number:
        if (IsNumberValue(value))
            return numberIn(form.number, value.toDouble());
        break;
    case db::ValueKind::Date:
        return dateIn(form.date, value);
    case db::ValueKind::Logical:
        return form.logical(value.toBool());
    case db::ValueKind::Text:
        break;
    }
    return value.toString();
}

// Also used by StatementText, so a change here alters the text written into record statements as
// well as the editor's.
const TextForm kEditForm {NumberForm::General, DateForm::Regional, LogicalText};
const TextForm kExportForm {NumberForm::Exact, DateForm::DayMonthYear, YesNoText};
const TextForm kPrintForm {NumberForm::GroupedTwoDecimals, DateForm::DayMonthYear, YesNoText};
const TextForm kFigureForm {NumberForm::TwoDecimals, DateForm::Regional, YesNoText};

} // namespace

// Tests the stored type, not whether the value converts: the text "12" and a bool both give false.
bool IsNumberValue(const QVariant& value)
{
    static constexpr int kNumberTypes[] = {QMetaType::Int, QMetaType::UInt, QMetaType::Long, QMetaType::ULong,
        QMetaType::LongLong, QMetaType::ULongLong, QMetaType::Short, QMetaType::UShort, QMetaType::Double,
        QMetaType::Float};
    return std::ranges::find(kNumberTypes, value.metaType().id()) != std::end(kNumberTypes);
}

// From 1e15 upward the 'g' format switches to exponent form; 123456789012345 is still written in
// full.
QString NumberText(double value)
{
    if (value == 0)
        return u"0"_s;
    return withRegionalSeparator(QString::number(value, 'g', 15));
}

// The sum 0.1 + 0.2 gives 0.30000000000000004 here, where NumberText gives 0.3.
QString ExactNumberText(double value)
{
    if (value == 0)
        return u"0"_s;
    return withRegionalSeparator(QString::number(value, 'f', QLocale::FloatingPointShortest));
}

QString LogicalText(bool value)
{
    return value ? u"True"_s : u"False"_s;
}

QString YesNoText(bool value)
{
    return value ? u"Да"_s : u"Нет"_s;
}

QString EditText(const QVariant& value, db::ValueKind kind)
{
    return textIn(kEditForm, value, kind);
}

QString GridText(const QVariant& value, const db::FieldInfo& field)
{
    const bool numeric = field.kind == db::ValueKind::Integer || field.kind == db::ValueKind::Number;
    // The NULL test keeps an empty cell blank; converted to a double, NULL would appear as a
    // formatted zero.
    if (numeric && !value.isNull() && !field.display.displayFormat.isEmpty())
        return FormatNumberPattern(value.toDouble(), field.display.displayFormat);
    return EditText(value, field.kind);
}

QString ExportText(const QVariant& value, db::ValueKind kind)
{
    return textIn(kExportForm, value, kind);
}

QString StatementText(const QVariant& value, db::ValueKind kind)
{
    return EditText(value, kind);
}

QString PrintText(const QVariant& value, db::ValueKind kind)
{
    return textIn(kPrintForm, value, kind);
}

QString FigureText(const QVariant& value, db::ValueKind kind)
{
    return textIn(kFigureForm, value, kind);
}

} // namespace store
