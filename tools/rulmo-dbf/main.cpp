// rulmo-dbf info|dump|pack FILE: looks into a dBase table file, prints its records as CSV, or
// packs it.
//
// dump prints one line of field names, then one line per record, in UTF-8. Values are written as
// Python prints what python3-dbfread reads from the same field, so the two can be compared:
// dates yyyy-mm-dd, logicals True/False, N fields holding an integer text as an integer, other
// numbers as Python's shortest float text ("40.5", "3.0", "1e+16"), empty fields as nothing.
// With --deleted, deleted records are printed too, with a first column "*" that marks them.

#include "dbase/dbf_table.h"
#include "system/command_line.h"
#include "system/error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTextStream>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Python's repr() of a float.
QString pythonFloat(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // The shortest scientific form of a double takes at most 24 characters
    // ("-1.7976931348623157e+308"), so the conversion can't run out of room and its error code
    // isn't looked at.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const QByteArray text(buffer, static_cast<qsizetype>(result.ptr - buffer)); // "-1.2345e+03", shortest
    const qsizetype e = text.indexOf('e');
    QByteArray mantissa = text.left(e);
    const int exponent = text.mid(e + 1).toInt();
    const bool negative = mantissa.startsWith('-');
    if (negative)
        mantissa.remove(0, 1);
    // From here the mantissa is bare digits with the point implied after the first: 40.5 arrives
    // as "4.05e+01" and becomes digits "405" with exponent 1. Zero is "0" with exponent 0.
    mantissa.replace(".", "");
    QByteArray out = negative ? "-" : "";
    // Python's repr() uses plain notation in this range only: 0.0001 stays as it is, while 0.00001
    // becomes "1e-05" and 10 to the 16th "1e+16".
    if (exponent >= -4 && exponent < 16) {
        if (exponent >= 0) {
            QByteArray integer = mantissa.left(exponent + 1);
            // The shortest form drops trailing zeros, so they are put back up to the point: 1200
            // has digits "12" and exponent 3, needs four integer digits and gets two zeros. With
            // no digits left for the fraction, ".0" is added, giving "1200.0".
            integer.append(QByteArray(exponent + 1 - integer.size(), '0'));
            QByteArray fraction = mantissa.mid(exponent + 1);
            out += integer + "." + (fraction.isEmpty() ? QByteArray("0") : fraction);
        } else {
            // 0.00125 has digits "125" and exponent -3, so two zeros go between the point and the
            // digits.
            out += "0." + QByteArray(-exponent - 1, '0') + mantissa;
        }
    } else {
        out += mantissa.left(1);
        if (mantissa.size() > 1)
            out += "." + mantissa.mid(1);
        out += exponent < 0 ? "e-" : "e+";
        // Python writes at least two exponent digits; longer ones such as 100 are not cut.
        out += QByteArray::number(std::abs(exponent)).rightJustified(2, '0');
    }
    return QString::fromLatin1(out);
}

// An N field's text as Python's int() would take it, or nothing when it is not an integer text.
std::optional<QString> integerText(QByteArray text)
{
    // N fields are padded with blanks, which int() ignores as well.
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith('-') || text.startsWith('+')) {
        negative = text.startsWith('-');
        text.remove(0, 1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // The check and the result stay in text, so an integer too long for a double to hold exactly
    // keeps all its digits. A point, an inner blank or a second sign makes it not an integer.
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    qsizetype lead = 0;
    // The last digit is never stripped: "007" becomes "7" and "000" becomes "0". A minus before
    // zero is dropped below, as an integer has no negative zero.
    while (lead < text.size() - 1 && text[lead] == '0')
        ++lead;
    text.remove(0, lead);
    if (text == "0")
        negative = false;
    return QString::fromLatin1((negative ? "-" : "") + text);
}

// Gives one field of a record as dump prints it, before CSV quoting. `raw` points at the start of
// the whole record, deletion mark included, since field offsets count from there. `index` must be
// a valid field number; it isn't checked here.
QString fieldText(const dbase::Table& table, int index, const char* raw)
{
    const dbase::Field& field = table.fields()[static_cast<std::size_t>(index)];
    switch (field.type) {
    case 'N': {
        // Emptiness is decided by the decoder before the text is looked at, so an empty number
        // prints as nothing rather than as 0.
        const std::optional<double> number = table.decodeNumber(index, raw);
        if (!number)
            return {};
        // The raw text chooses the form, not the value: "12" prints as 12, but "12.0" has a point
        // and goes to pythonFloat, which gives 12.0.
        if (const auto integer = integerText(QByteArray(raw + field.offset, field.length)))
            return *integer;
        return pythonFloat(*number);
    }
    case 'F':
    case 'B':
    case 'O': {
        // B counts as a number only when it is eight bytes wide, the size of a double. Other
        // widths leave the switch and go through the general decoding below.
        if (field.type == 'B' && field.length != 8)
            break;
        const std::optional<double> number = table.decodeNumber(index, raw);
        return number ? pythonFloat(*number) : QString();
    }
    default:
        break;
    }
    // For the remaining types the decoder picks the value's type, and the text form follows that
    // type, not the field letter.
    const QVariant value = table.decode(index, raw);
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        QString text = moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Python prints microseconds, and only when they aren't zero: 250 ms becomes ".250000", 5
        // ms becomes ".005000", and a whole second gets no fraction.
        if (const int ms = moment.time().msec())
            text += QStringLiteral(".%1").arg(ms * 1000, 6, 10, QLatin1Char('0'));
        return text;
    }
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toHex());
    default:
        return value.toString();
    }
}

// Quotes a value only when it holds a comma, a quote or a line break, doubling the inner quotes:
// say "hi" becomes "say ""hi""". Field names go through here too, so the header line follows the
// same rule.
QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Only labels the version byte for info. A version not listed gets a general word and is not
// refused.
QString versionText(std::uint8_t version)
{
    switch (version) {
    case 0x03:
        return QStringLiteral("dBase III без мемо");
    case 0x83:
        return QStringLiteral("dBase III с мемо");
    case 0x8B:
        return QStringLiteral("dBase IV с мемо");
    case 0x04:
        return QStringLiteral("dBase 7 без мемо");
    case 0x8C:
        return QStringLiteral("dBase 7 с мемо");
    case 0x30:
    case 0x31:
    case 0x32:
        return QStringLiteral("Visual FoxPro");
    default:
        return QStringLiteral("другой");
    }
}

void info(const dbase::Table& table, QTextStream& out)
{
    const dbase::Header& h = table.header();
    out << "Файл: " << QDir::toNativeSeparators(table.path()) << "\n";
    out << "Версия: 0x" << QString::number(h.version, 16).rightJustified(2, QLatin1Char('0')).toUpper() << " ("
        << versionText(h.version) << ")\n";
    out << "Последнее изменение: "
        << (h.lastUpdate.isValid() ? h.lastUpdate.toString(Qt::ISODate) : QStringLiteral("—")) << "\n";
    out << "Записей: " << h.recordCount << "\n";
    out << "Длина заголовка: " << h.headerLength << "\n";
    out << "Длина записи: " << h.recordLength << "\n";
    out << "Драйвер языка: 0x" << QString::number(h.languageDriver, 16).rightJustified(2, QLatin1Char('0')).toUpper()
        << " (кодовая страница " << table.codePage() << ")\n";
    if (table.memoLayout() != dbase::MemoLayout::None)
        out << "Мемо-файл: " << QDir::toNativeSeparators(table.memoPath()) << " ("
            << (table.memoLayout() == dbase::MemoLayout::DBase4 ? "dBase IV" : "dBase III") << ")\n";
    out << "Поля:\n";
    // A negative width aligns to the left. The field rows below repeat these widths, so a change
    // here must be made there too, or the columns drift apart.
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6\n")
               .arg(QStringLiteral("№"), 3)
               .arg(QStringLiteral("Имя"), -11)
               .arg(QStringLiteral("Тип"), 3)
               .arg(QStringLiteral("Ширина"), 6)
               .arg(QStringLiteral("Знаков"), 6)
               .arg(QStringLiteral("Смещение"), 8);
    int number = 0;
    for (const dbase::Field& f : table.fields())
        out << QStringLiteral("  %1 %2 %3 %4 %5 %6\n")
                   .arg(++number, 3)
                   .arg(f.name, -11)
                   .arg(QString(QLatin1Char(f.type)), 3)
                   .arg(f.length, 6)
                   .arg(f.decimals, 6)
                   .arg(f.offset, 8);
}

// Streams the table in blocks through one reused buffer, so memory use doesn't grow with the
// number of records. Each record passes through fieldText and csvField, and lines come out in file
// order.
void dump(const dbase::Table& table, bool withDeleted, QTextStream& out)
{
    QStringList names;
    if (withDeleted)
        names << QStringLiteral("*");
    for (const dbase::Field& f : table.fields())
        names << csvField(f.name);
    out << names.join(QLatin1Char(',')) << "\n";
    const int recordLength = table.header().recordLength;
    // As many whole records as fit in 1 MiB: 10485 for records of 100 bytes. A record longer than
    // that still gives a block of one, without which the loop would not advance. The record length
    // must be above zero.
    const std::uint32_t block = std::max(1, (1 << 20) / recordLength);
    QByteArray buffer(static_cast<qsizetype>(block) * recordLength, Qt::Uninitialized);
    const int fieldCount = static_cast<int>(table.fields().size());
    for (std::uint32_t first = 0; first < table.recordCount(); first += block) {
        // The last block is usually shorter: 2500 records of 1000 bytes are read as 1048, 1048 and
        // 404.
        const std::uint32_t count = std::min(block, table.recordCount() - first);
        table.readRaw(first, count, buffer.data());
        for (std::uint32_t i = 0; i < count; ++i) {
            const char* raw = buffer.constData() + static_cast<qsizetype>(i) * recordLength;
            // The first byte of a dBase record is its deletion mark, a star for a deleted record.
            const bool deleted = raw[0] == '*';
            if (deleted && !withDeleted)
                continue;
            QStringList values;
            // A live record gets an empty first cell, so its values stay under their own column
            // names.
            if (withDeleted)
                values << (deleted ? QStringLiteral("*") : QString());
            for (int f = 0; f < fieldCount; ++f)
                values << csvField(fieldText(table, f, raw));
            out << values.join(QLatin1Char(',')) << "\n";
        }
    }
}

const char* const kHelp = "Использование:\n"
                          "  rulmo-dbf info ФАЙЛ             заголовок и поля\n"
                          "  rulmo-dbf dump [--deleted] ФАЙЛ записи в CSV (UTF-8); --deleted: и удалённые,\n"
                          "                                  отмеченные «*» в первом столбце\n"
                          "  rulmo-dbf pack ФАЙЛ             убрать удалённые записи из файла\n"
                          "  rulmo-dbf --help | --version\n";

} // namespace

int main(int argc, char** argv)
{
    // Answered before the application object exists and before arguments are counted, so --help
    // works without a command and a file.
    if (const auto option = rulmo::sys::standardOption(argc, argv); option != rulmo::sys::StandardOption::None)
        return rulmo::sys::answerStandardOption(option, "rulmo-dbf", QString::fromUtf8(kHelp));
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The flag is taken out wherever it stands, so exactly the command and the file must remain.
    const bool withDeleted = args.removeAll(QStringLiteral("--deleted")) > 0;
    if (args.size() != 2)
        return rulmo::sys::usageError("rulmo-dbf", QStringLiteral("нужны команда и файл"));
    const QString& command = args[0];
    const QString& file = args[1];
    if (withDeleted && command != QLatin1String("dump"))
        return rulmo::sys::usageError("rulmo-dbf", QStringLiteral("--deleted бывает только у команды dump"));
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    try {
        if (command == QLatin1String("info")) {
            // The opened table is a temporary that lives until the end of this statement, long
            // enough for the call that uses it.
            info(*dbase::Table::open(file, dbase::OpenMode::Shared), out);
        } else if (command == QLatin1String("dump")) {
            dump(*dbase::Table::open(file, dbase::OpenMode::Shared), withDeleted, out);
        } else if (command == QLatin1String("pack")) {
            // Packing changes the file, so it is opened exclusively, while the reading commands
            // share it.
            auto table = dbase::Table::open(file, dbase::OpenMode::Exclusive);
            // Must be read before pack(), which changes the count: 120 before and 100 after are
            // reported as 20 removed.
            const std::uint32_t before = table->recordCount();
            table->pack();
            out << QDir::toNativeSeparators(file) << " - OK: в файле "
                << rulmo::sys::russianCount(table->recordCount(), QStringLiteral("запись"), QStringLiteral("записи"),
                       QStringLiteral("записей"))
                << ", удалено " << before - table->recordCount() << "\n";
        } else {
            return rulmo::sys::usageError("rulmo-dbf", QStringLiteral("неизвестная команда \"%1\"").arg(command));
        }
    } catch (const rulmo::Error& e) {
        // A dump that fails midway leaves the records already written on standard output; the exit
        // code 1 tells that they are incomplete.
        out.flush();
        std::fprintf(stderr, "rulmo-dbf: %s\n", e.what());
        return 1;
    }
    return 0;
}
