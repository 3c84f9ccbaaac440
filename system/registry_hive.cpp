// The registry on systems without one: an INI-format hive file per root key.
//
// The file is read and edited by the program's INI reader (ini_document.h); "[key path]" opens a
// key, "name=value" is a string value, "@=value" the key's default value, lines starting with ";"
// or "#" are comments. A name or value that would
// not survive the plain form (blanks at its ends, control characters, a leading double quote, a
// name with "=" or the name "@" itself) is written in double quotes with backslash escapes
// (\\ \" \n \r \t \0 \xHH). Writing keeps every other line of the file as it was and replaces
// the file in one step.

#include "system/registry.h"

#include "system/durable_files.h"
#include "system/ini_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>
#include <utility>

namespace rulmo::sys {
namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool hasControl(const QString& text)
{
    for (const QChar c : text) {
        if (isControl(c))
            return true;
    }
    return false;
}

// Reads a double-quoted text starting at text[start] == '"'; the decoded text and the index
// after the closing quote, or nothing when the quote is not closed.
std::optional<std::pair<QString, qsizetype>> readQuoted(const QString& text, qsizetype start)
{
    QString out;
    qsizetype i = start + 1;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'"')
            return std::make_pair(out, i + 1);
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            ++i;
            continue;
        }
        const QChar e = text.at(i + 1);
        i += 2;
        switch (e.unicode()) {
        case u'\\':
            out += u'\\';
            break;
        case u'"':
            out += u'"';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        case u'0':
            out += QChar(0);
            break;
        case u'x': {
            const int high = i + 1 < text.size() ? hexDigit(text.at(i)) : -1;
            const int low = high >= 0 ? hexDigit(text.at(i + 1)) : -1;
            if (low >= 0) {
                out += QChar(high * 16 + low);
                i += 2;
            } else {
                out += QLatin1String("\\x");
            }
            break;
        }
        default:
            out += u'\\';
            out += e;
        }
    }
    return std::nullopt;
}

QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case 0:
            out += QLatin1String("\\0");
            break;
        default:
            if (isControl(c))
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

bool needsQuotes(const QString& text)
{
    if (text.isEmpty())
        return false;
    return text.front() == u'"' || text.front().isSpace() || text.back().isSpace() || hasControl(text);
}

QString entryLine(const QString& name, const QString& value)
{
    QString out;
    if (name.isEmpty())
        out = QStringLiteral("@");
    else if (needsQuotes(name) || name == QLatin1String("@") || name.contains(u'=') || name.front() == u'['
        || name.front() == u';' || name.front() == u'#')
        out = quoted(name);
    else
        out = name;
    out += u'=';
    out += needsQuotes(value) ? quoted(value) : value;
    return out;
}

// An entry line of the hive: a name in quotes may hold "=", "@" alone names the default value
// (empty name), and a value in quotes is decoded.
std::optional<IniEntry> hiveEntry(const QString& text)
{
    IniEntry entry;
    qsizetype equals = -1;
    if (text.front() == u'"') {
        const auto name = readQuoted(text, 0);
        if (!name)
            return std::nullopt;
        const QString rest = text.mid(name->second).trimmed();
        if (!rest.startsWith(u'='))
            return std::nullopt;
        entry.name = name->first;
        equals = text.indexOf(u'=', name->second);
    } else {
        equals = text.indexOf(u'=');
        if (equals <= 0)
            return std::nullopt;
        entry.name = text.left(equals).trimmed();
        if (entry.name == QLatin1String("@"))
            entry.name.clear();
    }
    const QString value = text.mid(equals + 1).trimmed();
    entry.value = value;
    if (value.startsWith(u'"')) {
        const auto decoded = readQuoted(value, 0);
        if (decoded && decoded->second == value.size())
            entry.value = decoded->first;
    }
    return entry;
}

// A section names the key path between its brackets.
constexpr IniDialect kHiveDialect {hiveEntry, normalRegKeyPath};

// One hive file in memory: its lines as they stand in the file, parsed on demand.
class Hive
{
public:
    // A missing file is an empty hive; nothing when the file exists but cannot be read.
    static std::optional<Hive> load(const QString& path)
    {
        if (!QFileInfo::exists(path))
            return Hive(IniDocument(kHiveDialect));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        return Hive(IniDocument::fromBytes(data, kHiveDialect));
    }

    QByteArray text() const { return m_document.toBytes(); }

    std::optional<QString> value(const QString& key, const QString& name) const
    {
        return m_document.value(key, name);
    }

    bool hasKey(const QString& key) const
    {
        const QString below = key + u'\\';
        return m_document.hasSection([&](const QString& section) {
            return sameName(section, key) || section.startsWith(below, Qt::CaseInsensitive);
        });
    }

    void addKey(const QString& key)
    {
        if (!hasKey(key))
            m_document.appendSection(key);
    }

    void setValue(const QString& key, const QString& name, const QString& value)
    {
        m_document.setEntryLine(key, name, entryLine(name, value));
    }

private:
    explicit Hive(IniDocument document)
        : m_document(std::move(document))
    {
    }

    IniDocument m_document;
};

// The hive file and its folder are written only when we may write them and they are not marked
// read-only (no write permission for anyone), also when running with the rights to override that
// mark. What does not exist yet is created.
bool mayWrite(const QFileInfo& file)
{
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const QFileInfo folder(file.absolutePath());
    if (folder.exists() && (!folder.isDir() || !folder.isWritable() || !(folder.permissions() & anyWrite)))
        return false;
    if (!file.exists())
        return true;
    return file.isFile() && file.isWritable() && (file.permissions() & anyWrite);
}

template <typename Change> bool changeHive(RootKey root, Change change)
{
    const QString path = registryHivePath(root);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!mayWrite(info))
        return false;
    std::optional<Hive> hive = Hive::load(path);
    if (!hive)
        return false;
    const QByteArray before = hive->text();
    change(*hive);
    const QByteArray after = hive->text();
    if (info.exists() && after == before)
        return true;
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(after) == after.size() && commitDurably(file);
}

QString hiveFileName(RootKey root)
{
    switch (root) {
    case RootKey::CurrentUser:
        return QStringLiteral("HKEY_CURRENT_USER.ini");
    case RootKey::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE.ini");
    }
    return {};
}

// The key path as a section name, or empty when it names no key or cannot stand in a section line.
QString hiveKey(const QString& keyPath)
{
    const QString key = normalRegKeyPath(keyPath);
    return hasControl(key) || key != key.trimmed() ? QString() : key;
}

// Bytes the text takes in the single-byte ANSI code page: one per character (a character
// outside the code page becomes one replacement byte), surrogate pairs counting once.
qsizetype ansiByteCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

} // namespace

QString registryHivePath(RootKey root)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/rulmo/") + hiveFileName(root);
}

QString ReadRegString(RootKey root, const QString& keyPath, const QString& valueName)
{
    const QString key = normalRegKeyPath(keyPath);
    const QString path = registryHivePath(root);
    if (key.isEmpty() || path.isEmpty())
        return {};
    const std::optional<Hive> hive = Hive::load(path);
    if (!hive)
        return {};
    std::optional<QString> value = hive->value(key, valueName);
    if (!value || ansiByteCount(*value) + 1 > kRegValueBufferBytes)
        return {};
    const qsizetype nul = value->indexOf(QChar(0));
    if (nul >= 0)
        value->truncate(nul);
    return *value;
}

bool CreateRegKey(RootKey root, const QString& keyPath)
{
    const QString key = hiveKey(keyPath);
    if (key.isEmpty())
        return false;
    return changeHive(root, [&key](Hive& hive) { hive.addKey(key); });
}

bool WriteRegString(RootKey root, const QString& keyPath, const QString& valueName, const QString& value)
{
    const QString key = hiveKey(keyPath);
    if (key.isEmpty())
        return false;
    return changeHive(root, [&](Hive& hive) { hive.setValue(key, valueName, value); });
}

bool RegKeyExists(RootKey root, const QString& keyPath)
{
    const QString key = normalRegKeyPath(keyPath);
    const QString path = registryHivePath(root);
    if (key.isEmpty() || path.isEmpty())
        return false;
    const std::optional<Hive> hive = Hive::load(path);
    return hive && hive->hasKey(key);
}

} // namespace rulmo::sys
