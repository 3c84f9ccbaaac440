#pragma once
// An INI text file edited in place: sections, keys, comments and lines the program does not know
// keep their order and spelling; a key set anew replaces only its own value.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace app {

class IniFile
{
public:
    // Reads the file; a missing file reads as empty. Throws rulmo::FileError when the file exists
    // but cannot be read.
    static IniFile load(const QString& path);

    const QString& path() const { return m_path; }
    // Where save() writes: another file than the one read (a copy of a shipped file, say).
    void setPath(const QString& path) { m_path = path; }

    // The value of a key, or nothing when the section or the key is missing. Section and key
    // names compare without regard to letter case; blanks around names and values do not count.
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString valueOr(const QString& section, const QString& key, const QString& fallback) const;

    // Replaces the value of the first such key; a missing key is added at the end of its section,
    // a missing section at the end of the file.
    void setValue(const QString& section, const QString& key, const QString& value);

    // Writes the whole text back (atomically where the folder allows it). Throws rulmo::FileError.
    void save() const;

    // The file's text as it would be written (UTF-8).
    QString text() const;

private:
    QByteArray bytes() const;
    // Index of the header line of a section, -1 when absent.
    int sectionLine(const QString& section) const;
    // Index one past the last line that belongs to the section starting at `header`.
    int sectionEnd(int header) const;
    // Index of the key's line inside the section starting at `header`, -1 when absent.
    int keyLine(int header, const QString& key) const;

    // Lines are kept as the bytes read, so that a line the program never sets is written back
    // unchanged whatever its encoding; names and values are UTF-8.
    QString m_path;
    QList<QByteArray> m_lines;
    QByteArray m_lineBreak = "\n";
    bool m_endsWithBreak = true;
    bool m_byteOrderMark = false;
    static const QByteArray kByteOrderMark;
};

} // namespace app
