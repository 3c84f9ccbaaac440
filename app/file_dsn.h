#pragma once
// The file data source "rulmo.dsn": the copy beside the program names the tables' folder in its
// "DefaultDir", and a copy of it goes to the machine's file data source folder, where the
// connection looks the bare name up.

#include <QByteArray>
#include <QString>

#include <optional>

namespace app {

inline constexpr const char* kDsnFileName = "rulmo.dsn";

struct FileDsnOutcome
{
    QString dsnFolder; // the folder the copy went to (or was meant to go to)
    bool defaultFolder = false; // the registry named no folder, so the set-up tool's default was used
    bool copyAttempted = false;
    bool copied = false;
    // What the copy wrote, when it was made. The connection takes this rather than reading the
    // file back: a program started from another folder may have copied its own file over it since.
    std::optional<QByteArray> copiedText;
};

// Writes "DefaultDir" = baseFolder into ownFolder/dsnFileName, every other line as shippedFolder's
// file of that name holds it (a file with only that entry when that one is missing); beside the
// program the two folders are the same, an installed program writes the user's own copy of the
// shipped file. Then copies the written file into the file data source folder
// when `copyAlways` is set or no file of that name is there. The folder comes from the registry value
// "DefaultDSNDir"; when that value is missing or empty, the set-up tool's default folder is used and
// created. A failed copy is not an error here: the connection reports what it cannot find.
// Throws rulmo::FileError when the shipped file cannot be read or the own one cannot be written.
FileDsnOutcome PrepareFileDSN(const QString& shippedFolder, const QString& ownFolder, const QString& baseFolder,
    const QString& dsnFileName, bool copyAlways);

// The file beside the program, rewritten in place.
inline FileDsnOutcome PrepareFileDSN(
    const QString& programFolder, const QString& baseFolder, const QString& dsnFileName, bool copyAlways)
{
    return PrepareFileDSN(programFolder, programFolder, baseFolder, dsnFileName, copyAlways);
}

} // namespace app
