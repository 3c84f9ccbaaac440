#pragma once
// The settings file "rulmo.ini" beside the program: the period, vehicle and job last chosen and
// the option that copies the file data source at every start.

#include <QDateTime>
#include <QString>

namespace store {
struct ProgramState;
}

namespace app {

inline constexpr const char* kSettingsFileName = "rulmo.ini";

// Sets the copy-at-start option, the selected job and vehicle and the period from folder/fileName;
// a missing file or key gives the defaults (option on, ids 0, the first day of the month of `now`
// at 00:00 to `now`). Throws rulmo::FileError when the file exists but cannot be read.
void LoadSettings(store::ProgramState& state, const QString& folder, const QString& fileName,
    const QDateTime& now = QDateTime::currentDateTime());

// Writes "CopyDSNFroStart", "WorkID", "TransID" and "DateBegin" (the date only), in this order,
// keeping every other line of the file; "DateEnd" is never written. Throws rulmo::FileError.
void SaveSettings(const store::ProgramState& state, const QString& folder, const QString& fileName);

} // namespace app
