#pragma once
// Reading the export files of other vehicle trackers: the format is found from the file's
// content (its first lines and headers), never from its name, and one reader per format turns
// the file into neutral records (app_records.h). A zip archive is opened and every export in it
// read.

#include "transfer/app_records.h"

#include "system/error.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace transfer {

// A file's text as the readers get it.
struct AppFile
{
    QString path;
    QString text;
    QString encoding;
    QStringList firstLines; // the first few lines, right-trimmed, for recognising the format
    AppUnitHints hints; // for a file that does not name its units
};

// A file's units where it names none: the user's where given, else the defaults; notes in
// `out` which of the two it was.
void takeUnits(const AppFile& file, AppExport& out, DistanceUnit distance, VolumeUnit volume);

// One format: whether a file is of it, and its records.
class AppReader
{
public:
    virtual ~AppReader() = default;
    virtual AppFormat format() const = 0;
    virtual bool recognises(const AppFile& file) const = 0;
    // Fills `out` (its format, file and encoding are set); a row it cannot take goes into
    // out.errors, a file without the parts the format must have throws AppFileError.
    virtual void read(const AppFile& file, AppExport& out) const = 0;
};

// Every reader, in the order the formats are tried.
const std::vector<std::unique_ptr<AppReader>>& appReaders();

// A file that is no export of a known tracker, or one whose structure is broken: the message
// names the file.
class AppFileError : public rulmo::Error
{
public:
    using Error::Error;
};

// "Fuelio, Fuelly, Drivvo, Spritmonitor, LubeLogger, aCar"
QString knownAppFormats();

// The export in these bytes; `path` names it in messages. Throws AppFileError.
AppExport readAppExport(const QString& path, const QByteArray& bytes, const AppUnitHints& hints = {});

// The exports of a file: one, or each one in a zip archive. Throws rulmo::FileError when it
// cannot be read, AppFileError when it (or every entry of an archive) is no known export.
std::vector<AppExport> readAppFile(const QString& path, const AppUnitHints& hints = {});

} // namespace transfer
