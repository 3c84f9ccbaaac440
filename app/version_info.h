#pragma once
// The program's version, read at run time from the version entries that the build stamps into
// the program file, so that the text always matches the build.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

namespace app {

struct TVersionInfo
{
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Release = 0;
    std::int32_t Build = 0;
    QString FileVersion;
    QString FileDescription;
    QString CompanyName;
    QString LegalCopyright;
    QDateTime FileDate; // last write of the file, local time
};

// The version entries of one file; empty when the file has none (or is no program file).
class VersionResource
{
public:
    static VersionResource load(const QString& fileName);
    bool isEmpty() const { return m_entries.isEmpty(); }
    // The bytes stored under a query path; a null array when there is no such entry.
    QByteArray query(const QString& path) const;

private:
    QList<QPair<QByteArray, QByteArray>> m_entries;
};

// The running program's own file.
QString runningProgramFile();

// Fills `info` anew from the named file (the running program when the name is empty).
// Throws rulmo::Error "Неверный формат версии файла" for a file version with more than three points.
void ReadVersionInfo(const QString& fileName, TVersionInfo& info);

// Sets Major, Minor, Release and Build from a file version text: each point stores the running
// number into the next of Major, Minor, Release; the number after the last point is the Build.
void ParseFileVersion(const QString& text, TVersionInfo& info);

// One string of a loaded resource by its query path; empty when missing or empty.
QString QueryVersionValue(const VersionResource& resource, const QString& path);

// "Major.Minor", or "Major.Minor.Release.Build" when `full`, of the running program.
QString GetVersionText(bool full);

} // namespace app
