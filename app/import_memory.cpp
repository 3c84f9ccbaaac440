/*
 * Stores the import settings as four keys per kind in one section, each key starting with the
 * kind's name so that the kinds do not overwrite each other. The columns are a list of
 * header=field pairs joined by semicolons. On loading, the pairs become a map by folded header,
 * and rememberedMapping lays it over the default mapping, so fields follow the column names and
 * not their positions.
 */
#include "app/import_memory.h"

#include "app/ini_file.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace app {

namespace {

const QString kSection = u"Import"_s;

QString key(transfer::ImportKind kind, const char* what)
{
    return transfer::importKindName(kind) + u'.' + QLatin1StringView(what);
}

// Header names may hold any character: each is percent-encoded in the list.
QString encode(const QString& text)
{
    // This also hides the list's own separators: a header "a;b" is stored as "a%3Bb", so splitting
    // at ";" and "=" stays unambiguous.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString decode(const QString& text)
{
    return QUrl::fromPercentEncoding(text.toLatin1());
}

} // namespace

RememberedImport loadImportMemory(const QString& iniPath, transfer::ImportKind kind)
{
    RememberedImport memory;
    const IniFile ini = IniFile::load(iniPath);
    const std::optional<QString> columns = ini.value(kSection, key(kind, "columns"));
    // Only the columns key decides this; the other three may be missing and then give an empty
    // format, no separator and false.
    memory.known = columns.has_value();
    for (const QString& pair : columns.value_or(QString()).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        // Skips a pair without "=" or with an empty header. If two headers fold to the same name,
        // the later pair wins.
        if (equals > 0)
            memory.fieldByHeader[transfer::foldedName(decode(pair.left(equals)))] = decode(pair.mid(equals + 1));
    }
    memory.dateFormat = ini.valueOr(kSection, key(kind, "dateFormat"), QString());
    const QString decimal = ini.valueOr(kSection, key(kind, "decimal"), QString());
    // Anything else leaves the separator null, and the dialog then keeps the one already chosen.
    if (decimal == u","_s || decimal == u"."_s)
        memory.decimalSeparator = decimal[0];
    memory.createMissing = ini.valueOr(kSection, key(kind, "createMissing"), QString()) == u"1"_s;
    return memory;
}

transfer::ColumnMapping rememberedMapping(
    const RememberedImport& memory, transfer::ImportKind kind, const QStringList& header)
{
    transfer::ColumnMapping mapping = transfer::defaultMapping(kind, header);
    for (qsizetype c = 0; c < header.size(); ++c) {
        const auto found = memory.fieldByHeader.find(transfer::foldedName(header[c]));
        if (found == memory.fieldByHeader.end())
            continue;
        const QString& field = found->second;
        // An empty field passes on purpose: it means the column was left out, and that overrides
        // the default.
        if (!field.isEmpty() && !transfer::findImportField(kind, field))
            continue; // a field this program no longer has
        // A field belongs to one column only. If the default gave it to column 0 and the memory
        // gives it to column 2, column 0 is cleared first.
        for (QString& other : mapping)
            if (!field.isEmpty() && other == field)
                other.clear();
        mapping[c] = field;
    }
    return mapping;
}

void saveImportMemory(const QString& iniPath, const transfer::ImportSettings& settings, const QStringList& header)
{
    IniFile ini = IniFile::load(iniPath);
    QStringList pairs;
    // A column beyond the end of the mapping is stored with an empty field, that is, as left out.
    for (qsizetype c = 0; c < header.size(); ++c)
        pairs << encode(header[c]) + u'=' + encode(settings.mapping.value(c));
    ini.setValue(kSection, key(settings.kind, "columns"), pairs.join(u';'));
    ini.setValue(kSection, key(settings.kind, "dateFormat"), settings.dateFormat);
    ini.setValue(kSection, key(settings.kind, "decimal"), QString(settings.decimalSeparator));
    ini.setValue(kSection, key(settings.kind, "createMissing"), settings.createMissing ? u"1"_s : u"0"_s);
    ini.save();
}

} // namespace app
