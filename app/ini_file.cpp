/*
 * Holds a settings file in memory between load() and save(): lookups and changes touch only the
 * parsed document, and nothing reaches the disk before save(). Read and write failures leave as
 * FileError with the path and a reason.
 */
#include "app/ini_file.h"

#include "system/durable_files.h"
#include "system/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace app {

namespace {

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

IniFile IniFile::load(const QString& path)
{
    IniFile ini;
    ini.m_path = path;
    QFile file(path);
    // The path is already set here, so a later save() can create the missing file.
    if (!file.exists())
        return ini;
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        throw rulmo::FileError(
            QStringLiteral("Не удается прочитать файл \"%1\": %2").arg(nativePath(path), file.errorString()));
    }
    const QByteArray data = file.readAll();
    // readAll() returns what it got even after an error; without this check a cut-off text could
    // be saved over the full file.
    if (file.error() != QFileDevice::NoError) {
        throw rulmo::FileError(
            QStringLiteral("Не удается прочитать файл \"%1\": %2").arg(nativePath(path), file.errorString()));
    }
    ini.m_document = rulmo::sys::IniDocument::fromBytes(data);
    return ini;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    return m_document.value(section, key);
}

QString IniFile::valueOr(const QString& section, const QString& key, const QString& fallback) const
{
    return value(section, key).value_or(fallback);
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // The key keeps the spelling it has in the file.
    const std::optional<rulmo::sys::IniEntry> existing = m_document.entry(section, key);
    // With "Format=a" in the file, setting "format" to "b" gives "Format=b".
    m_document.setEntryLine(section, key, (existing ? existing->name : key) + u'=' + value);
}

QString IniFile::text() const
{
    return QString::fromUtf8(m_document.toBytes());
}

void IniFile::save() const
{
    const QByteArray data = m_document.toBytes();
    if (rulmo::sys::fileHolds(m_path, data))
        return;
    QSaveFile file(m_path);
    // A folder where no temporary file can be made still lets an existing file be rewritten.
    file.setDirectWriteFallback(true);
    QString reason;
    // The steps stop at the first failure. Only commitDurably can fill `reason`, so after a failed
    // open or write the text comes from the file itself. Without a commit, QSaveFile drops its
    // temporary file and the old one stays, unless the direct write fallback was in use.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()
        || !rulmo::sys::commitDurably(file, &reason)) {
        throw rulmo::FileError(QStringLiteral("Не удается записать файл \"%1\": %2")
                                   .arg(nativePath(m_path), reason.isEmpty() ? file.errorString() : reason));
    }
}

} // namespace app
