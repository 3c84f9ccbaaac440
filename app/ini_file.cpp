#include "app/ini_file.h"

#include "system/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace app {

namespace {

QByteArray trimmed(const QByteArray& line)
{
    return line.trimmed();
}

bool isSectionHeader(const QByteArray& line)
{
    const QByteArray t = trimmed(line);
    return t.startsWith('[') && t.indexOf(']') > 0;
}

QString sectionName(const QByteArray& line)
{
    const QByteArray t = trimmed(line);
    return QString::fromUtf8(t.mid(1, t.indexOf(']') - 1)).trimmed();
}

bool isComment(const QByteArray& line)
{
    const QByteArray t = trimmed(line);
    return t.startsWith(';') || t.startsWith('#');
}

// The key of a "key=value" line, or a null text for any other line.
QString keyName(const QByteArray& line)
{
    if (isComment(line) || isSectionHeader(line)) {
        return {};
    }
    const int eq = line.indexOf('=');
    if (eq < 0) {
        return {};
    }
    return QString::fromUtf8(line.left(eq)).trimmed();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

const QByteArray IniFile::kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

IniFile IniFile::load(const QString& path)
{
    IniFile ini;
    ini.m_path = path;
    QFile file(path);
    if (!file.exists()) {
        ini.m_endsWithBreak = true;
        return ini;
    }
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        throw rulmo::FileError(
            QStringLiteral("Не удается прочитать файл \"%1\": %2").arg(nativePath(path), file.errorString()));
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw rulmo::FileError(
            QStringLiteral("Не удается прочитать файл \"%1\": %2").arg(nativePath(path), file.errorString()));
    }
    // A text editor may begin the file with the UTF-8 byte-order mark: it is not part of the first
    // line (else the first section would go unseen), and it is written back as it came.
    if (data.startsWith(kByteOrderMark)) {
        ini.m_byteOrderMark = true;
        data.remove(0, kByteOrderMark.size());
    }
    if (data.isEmpty()) {
        return ini;
    }
    if (data.contains("\r\n")) {
        ini.m_lineBreak = "\r\n";
    }
    ini.m_endsWithBreak = data.endsWith('\n');
    if (ini.m_endsWithBreak) {
        data.chop(1);
    }
    for (QByteArray& line : data.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        ini.m_lines.append(line);
    }
    return ini;
}

int IniFile::sectionLine(const QString& section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (isSectionHeader(m_lines[i]) && sameName(sectionName(m_lines[i]), section)) {
            return i;
        }
    }
    return -1;
}

int IniFile::sectionEnd(int header) const
{
    int i = header + 1;
    while (i < m_lines.size() && !isSectionHeader(m_lines[i])) {
        ++i;
    }
    return i;
}

int IniFile::keyLine(int header, const QString& key) const
{
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const QString name = keyName(m_lines[i]);
        if (!name.isNull() && sameName(name, key)) {
            return i;
        }
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const int header = sectionLine(section);
    if (header < 0) {
        return std::nullopt;
    }
    const int line = keyLine(header, key);
    if (line < 0) {
        return std::nullopt;
    }
    const QByteArray& text = m_lines[line];
    return QString::fromUtf8(text.mid(text.indexOf('=') + 1)).trimmed();
}

QString IniFile::valueOr(const QString& section, const QString& key, const QString& fallback) const
{
    return value(section, key).value_or(fallback);
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    int header = sectionLine(section);
    if (header < 0) {
        // A new section follows the last one after a blank line.
        if (!m_lines.isEmpty() && !trimmed(m_lines.last()).isEmpty()) {
            m_lines.append(QByteArray());
        }
        m_lines.append('[' + section.toUtf8() + ']');
        header = int(m_lines.size()) - 1;
    }
    const int line = keyLine(header, key);
    if (line >= 0) {
        const QByteArray& old = m_lines[line];
        // The key keeps the spelling it has in the file.
        m_lines[line] = old.left(old.indexOf('=')).trimmed() + '=' + value.toUtf8();
        return;
    }
    // After the section's last entry, before the blank lines that part it from the next one.
    int insertAt = sectionEnd(header);
    while (insertAt > header + 1 && trimmed(m_lines[insertAt - 1]).isEmpty()) {
        --insertAt;
    }
    m_lines.insert(insertAt, key.toUtf8() + '=' + value.toUtf8());
}

QByteArray IniFile::bytes() const
{
    QByteArray data = m_byteOrderMark ? kByteOrderMark : QByteArray();
    for (int i = 0; i < m_lines.size(); ++i) {
        data += m_lines[i];
        if (i + 1 < m_lines.size() || m_endsWithBreak) {
            data += m_lineBreak;
        }
    }
    return data;
}

QString IniFile::text() const
{
    return QString::fromUtf8(bytes());
}

void IniFile::save() const
{
    const QByteArray data = bytes();
    QSaveFile file(m_path);
    // A folder where no temporary file can be made still lets an existing file be rewritten.
    file.setDirectWriteFallback(true);
    // Flushed before the commit: the commit would put the file in place even when writing out
    // its buffer failed.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush() || !file.commit()) {
        throw rulmo::FileError(
            QStringLiteral("Не удается записать файл \"%1\": %2").arg(nativePath(m_path), file.errorString()));
    }
}

} // namespace app
