/*
 * Splits INI text into raw byte lines, looks entries up in them, edits single lines and joins them
 * again. No parsed form is kept: each lookup runs parse over the bytes anew, and parse asks the
 * dialect's two functions how entries and section names are spelled. Entry lookups go through
 * entryLine, which tracks the section it is in; setEntryLine uses the same search, so an edit
 * replaces the line that a lookup would find. toBytes puts back the byte-order mark and final
 * break that fromBytes recorded.
 */
#include "system/ini_document.h"

#include <QStringDecoder>

namespace rulmo::sys {

namespace {

const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString plainSectionName(const QString& bracketed)
{
    return bracketed;
}

} // namespace

std::optional<IniEntry> plainIniEntry(const QString& line)
{
    const qsizetype equals = line.indexOf(u'=');
    // An "=" in first place leaves no name, and -1 means there is none. Only the first "="
    // divides, so "a = b=c" gives the name "a" and the value "b=c".
    if (equals <= 0)
        return std::nullopt;
    return IniEntry {line.left(equals).trimmed(), line.mid(equals + 1).trimmed()};
}

QString decodeIniLine(const QByteArray& raw)
{
    // Stateless makes a sequence cut off at the end of the line count as an error, so such a line
    // falls back to the local code page too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    return utf8.hasError() ? QString::fromLocal8Bit(raw) : text;
}

IniDocument::IniDocument(IniDialect dialect)
    : m_dialect(dialect)
{
    // Both functions are filled in here, so parse can call them without checking for null.
    if (!m_dialect.entry)
        m_dialect.entry = plainIniEntry;
    if (!m_dialect.sectionName)
        m_dialect.sectionName = plainSectionName;
}

IniDocument IniDocument::fromBytes(const QByteArray& bytes, IniDialect dialect)
{
    IniDocument document(dialect);
    QByteArray data = bytes;
    // An editor may begin the file with the byte-order mark: it is no part of the first line (else
    // the first section would go unseen), and it is written back as it came.
    if (data.startsWith(kByteOrderMark)) {
        document.m_byteOrderMark = true;
        data.remove(0, kByteOrderMark.size());
    }
    if (data.isEmpty())
        return document;
    const qsizetype firstBreak = data.indexOf('\n');
    if (firstBreak > 0 && data.at(firstBreak - 1) == '\r')
        document.m_lineBreak = "\r\n";
    // The last break is taken off before the split, else "a\n" would give a second, empty line;
    // the flag lets toBytes put it back.
    document.m_endsWithBreak = data.endsWith('\n');
    if (document.m_endsWithBreak)
        data.chop(1);
    document.m_lines = data.split('\n');
    for (QByteArray& line : document.m_lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return document;
}

QByteArray IniDocument::toBytes() const
{
    QByteArray data = m_byteOrderMark ? kByteOrderMark : QByteArray();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        data += m_lines.at(i);
        if (i + 1 < m_lines.size() || m_endsWithBreak)
            data += m_lineBreak;
    }
    return data;
}

IniDocument::Line IniDocument::parse(const QByteArray& raw) const
{
    Line line;
    const QString text = decodeIniLine(raw).trimmed();
    if (text.isEmpty() || text.front() == u';' || text.front() == u'#')
        return line;
    if (text.front() == u'[') {
        if (text.size() < 2 || text.back() != u']') {
            line.kind = Line::Kind::DamagedSection;
            return line;
        }
        line.kind = Line::Kind::Section;
        // Even an empty name makes a Section line, so it ends the section above it, while
        // opensSection never matches it.
        line.section = m_dialect.sectionName(text.mid(1, text.size() - 2).trimmed());
        return line;
    }
    if (std::optional<IniEntry> entry = m_dialect.entry(text)) {
        line.kind = Line::Kind::Entry;
        line.entry = std::move(*entry);
    }
    return line;
}

bool IniDocument::opensSection(const Line& line, const QString& section) const
{
    return line.kind == Line::Kind::Section && !line.section.isEmpty() && sameName(line.section, section);
}

qsizetype IniDocument::entryLine(const QString& section, const QString& name) const
{
    bool inSection = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line line = parse(m_lines.at(i));
        // Each section line decides anew, so entries under a later section of the same name are
        // searched too, and a damaged section line switches the search off.
        if (line.kind == Line::Kind::Section || line.kind == Line::Kind::DamagedSection)
            inSection = opensSection(line, section);
        else if (inSection && line.kind == Line::Kind::Entry && sameName(line.entry.name, name))
            return i;
    }
    return -1;
}

std::optional<IniEntry> IniDocument::entry(const QString& section, const QString& name) const
{
    const qsizetype line = entryLine(section, name);
    if (line < 0)
        return std::nullopt;
    return parse(m_lines.at(line)).entry;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& name) const
{
    std::optional<IniEntry> found = entry(section, name);
    if (!found)
        return std::nullopt;
    return std::move(found->value);
}

bool IniDocument::hasSection(const std::function<bool(const QString& name)>& accept) const
{
    for (const QByteArray& raw : m_lines) {
        const Line line = parse(raw);
        if (line.kind == Line::Kind::Section && !line.section.isEmpty() && accept(line.section))
            return true;
    }
    return false;
}

// Does not look for an existing section of that name; a caller that wants no duplicate asks
// hasSection first, as Hive::addKey does.
void IniDocument::appendSection(const QString& section)
{
    if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
        m_lines.append(QByteArray());
    m_lines.append('[' + section.toUtf8() + ']');
}

void IniDocument::setEntryLine(const QString& section, const QString& name, const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    const qsizetype existing = entryLine(section, name);
    if (existing >= 0) {
        m_lines[existing] = bytes;
        return;
    }
    // After the first section's last line that is not blank, before the blank lines that part it
    // from what follows.
    qsizetype insertAt = -1;
    // With the lines "[A]", "x=1", "" and "[B]", a new entry of A goes to index 2: insertAt is 1
    // after "[A]" and 2 after "x=1", the blank line leaves it alone, and "[B]" ends the loop.
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line parsed = parse(m_lines.at(i));
        if (insertAt < 0) {
            if (opensSection(parsed, section))
                insertAt = i + 1;
            continue;
        }
        if (parsed.kind == Line::Kind::Section || parsed.kind == Line::Kind::DamagedSection)
            break;
        if (!m_lines.at(i).trimmed().isEmpty())
            insertAt = i + 1;
    }
    if (insertAt < 0) {
        appendSection(section);
        m_lines.append(bytes);
    } else {
        m_lines.insert(insertAt, bytes);
    }
}

} // namespace rulmo::sys
