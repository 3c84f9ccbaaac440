#pragma once
// The settings file, an INI text file edited in place (system/ini_document.h): sections, keys,
// comments and lines the program does not know keep their order and spelling; a key set anew
// replaces only its own value.

#include "system/ini_document.h"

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
    QString m_path;
    rulmo::sys::IniDocument m_document;
};

} // namespace app
