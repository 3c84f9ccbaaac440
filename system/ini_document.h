#pragma once
// INI text as the program reads and edits it: the settings file, the data source file and the
// registry hive. Lines keep their bytes and order, so that an edit changes only the lines it
// sets; a UTF-8 byte-order mark, the line break and a missing last break come back as read.
//
// A line is blank, a comment (";" or "#" first), a section ("[name]"), an entry ("name=value")
// or something else, which is kept and ignored. A line that opens with "[" but does not close
// with "]" is a damaged section line: it names no section, and the entries under it belong to
// none, so that they are not taken for entries of the section above. A line that is not UTF-8
// is read in the local 8-bit code page; what the program writes is UTF-8.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace rulmo::sys {

struct IniEntry
{
    QString name;
    QString value;
};

// How a file spells its entries and section names; the hive quotes some names and values and
// names its sections by key paths.
struct IniDialect
{
    // The entry of a trimmed line that is no blank, comment or section line, or nothing.
    std::optional<IniEntry> (*entry)(const QString& line) = nullptr;
    // The name a section line's bracketed text stands for; empty when it names nothing.
    QString (*sectionName)(const QString& bracketed) = nullptr;
};

// "name=value", blanks around both dropped; a line without a name before "=" is no entry.
std::optional<IniEntry> plainIniEntry(const QString& line);

// A line's text: UTF-8 when it is valid UTF-8, else the local 8-bit code page.
QString decodeIniLine(const QByteArray& raw);

class IniDocument
{
public:
    explicit IniDocument(IniDialect dialect = {});
    static IniDocument fromBytes(const QByteArray& bytes, IniDialect dialect = {});
    QByteArray toBytes() const;

    // The first entry of that name in the sections of that name, its name as the file spells it.
    // Section and entry names compare without regard to letter case.
    std::optional<IniEntry> entry(const QString& section, const QString& name) const;
    std::optional<QString> value(const QString& section, const QString& name) const;

    // Whether a section's name is accepted by `accept`.
    bool hasSection(const std::function<bool(const QString& name)>& accept) const;
    // A new section at the end, after a blank line.
    void appendSection(const QString& section);

    // Puts `line` in place of the entry that entry() finds; without one, after the last line that
    // is not blank in the first section of that name; without such a section, in a new one.
    void setEntryLine(const QString& section, const QString& name, const QString& line);

private:
    struct Line
    {
        enum class Kind { Other, Section, DamagedSection, Entry };
        Kind kind = Kind::Other;
        QString section; // Section: its name, empty when it names nothing
        IniEntry entry; // Entry
    };
    Line parse(const QByteArray& raw) const;
    bool opensSection(const Line& line, const QString& section) const;
    // Index of the line of the entry that entry() finds, or -1.
    qsizetype entryLine(const QString& section, const QString& name) const;

    IniDialect m_dialect;
    QList<QByteArray> m_lines;
    QByteArray m_lineBreak = "\n";
    bool m_endsWithBreak = true;
    bool m_byteOrderMark = false;
};

} // namespace rulmo::sys
