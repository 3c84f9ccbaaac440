#include "store/dataset_helpers.h"

#include "store/value_format.h"
#include "system/error.h"
#include "system/regional.h"

#include <QMetaType>

#include <cmath>
#include <utility>

namespace store {

namespace {

bool isTextVariant(const QVariant& v)
{
    return v.metaType().id() == QMetaType::QString || v.metaType().id() == QMetaType::QByteArray;
}

// A text that stands for a number: digits with '.' or the regional decimal separator.
bool textToNumber(const QString& text, double& out)
{
    QString t = text.trimmed();
    const QChar sep = rulmo::sys::decimalSeparator();
    if (sep != QLatin1Char('.'))
        t.replace(sep, QLatin1Char('.'));
    bool ok = false;
    out = t.toDouble(&ok);
    return ok && !t.isEmpty();
}

// Equality of a field's value with a searched value: texts exactly (letter case included),
// numbers by value, a number against a text only when the text reads as that number.
bool sameValue(const QVariant& fieldValue, const QVariant& wanted)
{
    if (fieldValue.isNull() || wanted.isNull())
        return false;
    const bool fieldNumeric = IsNumberValue(fieldValue);
    const bool wantedNumeric = IsNumberValue(wanted);
    if (fieldNumeric && wantedNumeric)
        return fieldValue.toDouble() == wanted.toDouble();
    if (fieldNumeric && isTextVariant(wanted)) {
        double w = 0;
        return textToNumber(wanted.toString(), w) && w == fieldValue.toDouble();
    }
    if (wantedNumeric && isTextVariant(fieldValue)) {
        double f = 0;
        return textToNumber(fieldValue.toString(), f) && f == wanted.toDouble();
    }
    if (isTextVariant(fieldValue) || isTextVariant(wanted))
        return fieldValue.toString() == wanted.toString();
    if (fieldValue.metaType() == wanted.metaType())
        return fieldValue == wanted;
    if (fieldValue.metaType().id() == QMetaType::Bool || wanted.metaType().id() == QMetaType::Bool)
        return fieldValue.toBool() == wanted.toBool();
    return fieldValue.toString() == wanted.toString();
}

QString keyText(const db::Query& dataset, int keyField)
{
    const QVariant v = dataset.value(keyField);
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qlonglong>(d));
        return NumberText(d);
    }
    if (IsNumberValue(v))
        return QString::number(v.toLongLong());
    // The key stands bare in the statement, so only an integer may stand there.
    bool ok = false;
    const qlonglong key = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw rulmo::ConversionError(QStringLiteral("Key field %1 of %2 holds \"%3\", which is not an integer")
                                         .arg(dataset.fieldInfo(keyField).name, dataset.name(), v.toString()));
    return QString::number(key);
}

// Row loops end each item with a comma, and this takes the last one off. A list whose last line
// has no comma, such as a bare "update ... set", stays unchanged.
void chopFinalComma(QStringList& lines)
{
    if (!lines.isEmpty() && lines.last().endsWith(QLatin1Char(',')))
        lines.last().chop(1);
}

// Fields whose names begin with an underscore are kept out of update and insert statements. The
// insert applies this same test to its column list and its value list, which keeps the two
// aligned.
bool isWritable(const db::FieldInfo& info)
{
    return !info.name.startsWith(QLatin1Char('_'));
}

// Changes the display settings of a field of the dataset; a field it does not have is left alone.
template <typename Change>
void changeFieldDisplay(db::Query& dataset, const QString& fieldName, Change change)
{
    const int field = dataset.fieldIndex(fieldName);
    if (field < 0)
        return;
    db::FieldDisplay display = dataset.fieldInfo(field).display;
    change(display);
    dataset.setFieldDisplay(field, display);
}

bool isDigitMark(QChar c)
{
    return c == QLatin1Char('#') || c == QLatin1Char('0');
}

} // namespace

// Scans from the first row and leaves the cursor on the first match. On a miss the cursor returns
// to the first row, so the earlier position is lost either way.
bool LocateByValue(db::Query& dataset, const QString& fieldName, const QVariant& value)
{
    const int field = dataset.fieldByName(fieldName);
    dataset.first();
    while (!dataset.eof()) {
        if (sameValue(dataset.value(field), value))
            return true;
        dataset.next();
    }
    dataset.first();
    return false;
}

// True means the cursor is back on the row with the same key. False is also the answer when the
// dataset was closed and has just been opened, since there was no position to keep.
bool ReopenKeepPosition(db::Query& dataset, const QString& keyFieldName)
{
    if (!dataset.isActive()) {
        dataset.open();
        return false;
    }
    if (dataset.isEmpty())
        return false;
    const int keyField = dataset.fieldByName(keyFieldName);
    // The key must be read before close(), while the old row is still current.
    const qlonglong key = dataset.value(keyField).toLongLong();
    dataset.close();
    dataset.open();
    return LocateByValue(dataset, keyFieldName, key);
}

// A field that is absent or not numeric is passed over silently, so callers may apply one set of
// formats to differing queries.
void SetFieldDisplayFormat(db::Query& dataset, const QString& fieldName, const QString& pattern)
{
    const int field = dataset.fieldIndex(fieldName);
    if (field < 0)
        return;
    const db::FieldInfo& info = dataset.fieldInfo(field);
    if (info.kind != db::ValueKind::Integer && info.kind != db::ValueKind::Number)
        return;
    // The whole display record is copied, changed in one member and put back, so the title and
    // width set earlier survive.
    db::FieldDisplay display = info.display;
    display.displayFormat = pattern;
    dataset.setFieldDisplay(field, display);
}

void SetFieldDisplayWidth(db::Query& dataset, const QString& fieldName, int width)
{
    changeFieldDisplay(dataset, fieldName, [width](db::FieldDisplay& display) { display.displayWidth = width; });
}

void SetColumnTitle(db::Query& dataset, const QString& fieldName, const QString& title)
{
    changeFieldDisplay(dataset, fieldName, [&title](db::FieldDisplay& display) { display.title = title; });
}

QString DateToKeyText(const QDate& date)
{
    return QString::number(DateToKey(date));
}

int DateToKey(const QDate& date)
{
    if (!date.isValid())
        return 18991230;
    // 5 March 2024 gives 2024 * 10000 + 3 * 100 + 5 = 20240305. For four-digit years, comparing
    // keys as integers orders them as dates.
    return date.year() * 10000 + date.month() * 100 + date.day();
}

// The key for an empty date, 18991230, comes back as the real date 30.12.1899 and not as an
// invalid one.
QDate KeyToDate(int key)
{
    const QString digits = QString::number(key);
    if (digits.size() < 7)
        throw rulmo::ConversionError(
            QStringLiteral("\"%1\" is not a valid date key: it needs the digits yyyymmdd").arg(digits));
    bool okYear = false;
    bool okMonth = false;
    bool okDay = false;
    const int year = digits.mid(0, 4).toInt(&okYear);
    const int month = digits.mid(4, 2).toInt(&okMonth);
    // With seven digits the day is the single last one: 2024035 splits into 2024, 03 and 5.
    const int day = digits.mid(6, 2).toInt(&okDay);
    const QDate date(year, month, day);
    if (!okYear || !okMonth || !okDay || !date.isValid())
        throw rulmo::ConversionError(QStringLiteral("\"%1\" is not a valid date key: no such date").arg(digits));
    return date;
}

QString KeyToDateText(int key)
{
    return KeyToDate(key).toString(QLatin1String(kDisplayDateQtFormat));
}

namespace {

int countDigitMarks(QStringView pattern)
{
    int marks = 0;
    for (QChar c : pattern)
        marks += isDigitMark(c) ? 1 : 0;
    return marks;
}

// A number written after a pattern of "#" and "0" digit marks: the integer part, then the
// decimals, each mark taking one digit; the minus sign goes before the first digit written.
class PatternedNumber
{
public:
    // Keeps views into `pattern` instead of copies, so that string must outlive the object.
    // FormatNumberPattern meets this by calling text() within the same expression.
    PatternedNumber(double value, const QString& pattern)
    {
        const qsizetype point = pattern.indexOf(QLatin1Char('.'));
        m_hasPoint = point >= 0;
        m_intPattern = point < 0 ? QStringView(pattern) : QStringView(pattern).left(point);
        m_fracPattern = point < 0 ? QStringView() : QStringView(pattern).mid(point + 1);
        m_intMarks = countDigitMarks(m_intPattern);

        // Rounded to the pattern's decimals; the sign is written only when a non-zero digit remains.
        const QString rounded = QString::number(std::fabs(value), 'f', countDigitMarks(m_fracPattern));
        // Rounding comes before the split, so a carry reaches the integer part: 9.996 with two
        // decimals is "10.00", giving "10" and "00".
        const qsizetype roundedPoint = rounded.indexOf(QLatin1Char('.'));
        m_intDigits = roundedPoint < 0 ? rounded : rounded.left(roundedPoint);
        m_fracDigits = roundedPoint < 0 ? QString() : rounded.mid(roundedPoint + 1);
        bool nonZero = false;
        for (QChar c : rounded)
            nonZero = nonZero || (c.isDigit() && c != QLatin1Char('0'));
        // -0.004 with two decimals rounds to "0.00" and so gets no minus.
        m_signPending = value < 0 && nonZero;
        if (m_intDigits == QLatin1String("0"))
            m_intDigits.clear(); // no significant integer digit: only "0" marks show one
        m_out.reserve(pattern.size() + 4);
    }

    // Meant for one call per object, since it appends to m_out and uses up the pending sign.
    QString text()
    {
        writeIntegerPart();
        if (m_hasPoint)
            writeFractionPart();
        return m_out;
    }

private:
    // Every digit passes through here, which places the minus after the pattern's leading blanks
    // and directly before the first digit.
    void putDigit(QChar digit)
    {
        if (m_signPending) {
            m_out += QLatin1Char('-');
            m_signPending = false;
        }
        m_out += digit;
    }

    // Digits are aligned to the marks from the right, and other characters are copied even where
    // the marks before them show nothing. With kMoneyFormat, 1234567.891 has 7 digits for 13
    // marks, so the first six marks stay empty and the integer part is "  1 234 567" with two
    // leading blanks.
    void writeIntegerPart()
    {
        const int extra = static_cast<int>(m_intDigits.size()) - m_intMarks; // digits beyond the marks
        int mark = 0;
        for (QChar c : m_intPattern) {
            if (!isDigitMark(c)) {
                m_out += c;
                continue;
            }
            // Digits that exceed the marks go out before the first one, so nothing is cut off:
            // 12345 with "#0" writes 123 here, then 4 and 5 at the two marks.
            if (mark == 0) {
                for (int i = 0; i < extra; ++i)
                    putDigit(m_intDigits.at(i));
            }
            const int fromRight = m_intMarks - 1 - mark; // 0 for the units mark
            ++mark;
            if (fromRight < m_intDigits.size())
                putDigit(m_intDigits.at(m_intDigits.size() - 1 - fromRight));
            else if (c == QLatin1Char('0'))
                putDigit(QLatin1Char('0'));
        }
        // Without integer marks the loop above wrote no digits, so they follow here: 12.5 with
        // ".00" still shows its 12.
        if (m_intMarks == 0) {
            for (QChar digit : std::as_const(m_intDigits))
                putDigit(digit);
        }
    }

    // Trailing "#" decimals that would show only zeros are dropped, "0" decimals always show.
    int lastShownDecimal() const
    {
        // Stays -1 when no decimal is to be shown. With "0.0##", 1.25 is rounded to "1.250" and
        // the result is index 1, so the final zero is dropped.
        int lastShown = -1;
        int index = 0;
        for (QChar c : m_fracPattern) {
            if (!isDigitMark(c))
                continue;
            // For a finite value m_fracDigits holds one digit per decimal mark, because the
            // constructor rounded to that count. This keeps the index in range.
            if (c == QLatin1Char('0') || m_fracDigits.at(index) != QLatin1Char('0'))
                lastShown = index;
            ++index;
        }
        return lastShown;
    }

    void writeFractionPart()
    {
        const int lastShown = lastShownDecimal();
        // The separator depends on a decimal being shown: 3 with "0.##" gives "3" with nothing
        // after it.
        if (lastShown >= 0)
            m_out += rulmo::sys::decimalSeparator();
        int index = 0;
        for (QChar c : m_fracPattern) {
            // The index advances on digit marks alone, so literals between decimals do not shift
            // the digits.
            if (!isDigitMark(c))
                m_out += c;
            else if (index++ <= lastShown)
                putDigit(m_fracDigits.at(index - 1));
        }
    }

    bool m_hasPoint = false;
    QStringView m_intPattern;
    QStringView m_fracPattern;
    int m_intMarks = 0;
    // Digits of the rounded absolute value, without sign; empty when the integer part is zero.
    QString m_intDigits;
    QString m_fracDigits;
    bool m_signPending = false;
    QString m_out;
};

} // namespace

QString FormatNumberPattern(double value, const QString& pattern)
{
    return PatternedNumber(value, pattern).text();
}

QString FormatMoney(double value)
{
    return FormatNumberPattern(value, QLatin1String(kMoneyFormat));
}

QString FieldToSqlValue(const QVariant& value, db::ValueKind kind)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    QString text = StatementText(value, kind);
    if (kind == db::ValueKind::Date && text.isEmpty())
        return QStringLiteral("NULL"); // an invalid date
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString FieldToSqlValue(const db::Query& dataset, int field)
{
    return FieldToSqlValue(dataset.value(field), dataset.fieldInfo(field).kind);
}

// Each field gets a line of its own, for example "update work set", "[NAME] = 'x'", "where id =
// 5". The table name goes in as given, while field names are bracketed.
QStringList RecordStatementLines(
    const db::Query& dataset, const QString& tableName, StatementKind kind, const QString& keyFieldName)
{
    QStringList lines;
    const int fieldCount = dataset.fieldCount();
    switch (kind) {
    case StatementKind::Update: {
        const int keyField = dataset.fieldByName(keyFieldName);
        lines << QStringLiteral("update ") + tableName + QStringLiteral(" set");
        // The key field is set along with the others unless its name begins with an underscore.
        for (int f = 0; f < fieldCount; ++f) {
            const db::FieldInfo& info = dataset.fieldInfo(f);
            if (isWritable(info))
                lines << QLatin1Char('[') + info.name + QStringLiteral("] = ") + FieldToSqlValue(dataset, f)
                        + QLatin1Char(',');
        }
        // Must run before the where line is added, since it looks only at the last line.
        chopFinalComma(lines);
        lines << QStringLiteral("where id = ") + keyText(dataset, keyField);
        break;
    }
    case StatementKind::Insert:
        lines << QStringLiteral("insert into ") + tableName + QStringLiteral(" (");
        for (int f = 0; f < fieldCount; ++f) {
            const db::FieldInfo& info = dataset.fieldInfo(f);
            if (isWritable(info))
                lines << QLatin1Char('[') + info.name + QStringLiteral("],");
        }
        chopFinalComma(lines);
        lines << QStringLiteral(")");
        // The values follow as a select without a from clause, in the same field order as the
        // column list above.
        lines << QStringLiteral("select ");
        for (int f = 0; f < fieldCount; ++f) {
            if (isWritable(dataset.fieldInfo(f)))
                lines << FieldToSqlValue(dataset, f) + QLatin1Char(',');
        }
        chopFinalComma(lines);
        break;
    case StatementKind::Delete: {
        const int keyField = dataset.fieldByName(keyFieldName);
        lines << QStringLiteral("delete from ") + tableName;
        lines << QStringLiteral("where id = ") + keyText(dataset, keyField);
        break;
    }
    }
    return lines;
}

// The row is read from `dataset` after `statementQuery` is closed, so the two must be different
// queries.
void ExecRecordStatement(db::Query& dataset, db::Query& statementQuery, const QString& tableName, StatementKind kind,
    const QString& keyFieldName)
{
    statementQuery.close();
    statementQuery.sql().clear();
    statementQuery.sql() = RecordStatementLines(dataset, tableName, kind, keyFieldName);
    statementQuery.execSql();
    // Reached only when the statement succeeded; if execSql() throws, the tag keeps its value.
    dataset.setTag(0);
}

} // namespace store
