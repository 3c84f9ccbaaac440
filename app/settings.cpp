/*
 * Moves the remembered options between the program state and the settings file. LoadSettings reads
 * each entry as text and converts it with a small reader that falls back to a default, so one bad
 * entry does not disturb the others. An absent entry and an empty one are treated alike.
 * SaveSettings loads the file again and replaces just its own entries before saving.
 */
#include "app/settings.h"

#include "app/ini_file.h"
#include "store/program_state.h"
#include "system/program_paths.h"
#include "system/regional.h"

namespace app {

namespace {

const QString kOptions = QStringLiteral("Options");
const QString kFilter = QStringLiteral("Filter");
// The spelling is part of the file format: with another one, existing files would lose their value
// and readOption would return its fallback.
const QString kCopyDsn = QStringLiteral("CopyDSNFroStart");
const QString kWorkId = QStringLiteral("WorkID");
const QString kTransId = QStringLiteral("TransID");
const QString kDateBegin = QStringLiteral("DateBegin");
const QString kDateEnd = QStringLiteral("DateEnd");

bool readOption(const IniFile& ini, const QString& section, const QString& key, bool fallback)
{
    const QString text = ini.valueOr(section, key, QString());
    if (text.isEmpty()) {
        return fallback;
    }
    // Just the first character counts: "1" and "10" are true, "0" and "true" are false.
    return text.front() == QLatin1Char('1');
}

int readInteger(const IniFile& ini, const QString& section, const QString& key)
{
    bool ok = false;
    const int value = ini.valueOr(section, key, QString()).toInt(&ok);
    // Text that is not wholly a number, such as "12a", gives 0, the same as a missing entry.
    return ok ? value : 0;
}

QDateTime readDate(const IniFile& ini, const QString& section, const QString& key, const QDateTime& fallback)
{
    const QString text = ini.valueOr(section, key, QString());
    if (text.isEmpty()) {
        return fallback;
    }
    // The date was written in the short date format of its day; after a change of the desktop's
    // language it may be in another one, so the usual written forms are tried before the default.
    QDate date = rulmo::sys::parseShortDate(text);
    if (!date.isValid())
        date = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(text.trimmed(), Qt::ISODate);
    // A stored date comes back at 00:00, while the fallback keeps its own time of day.
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : fallback;
}

} // namespace

void LoadSettings(store::ProgramState& state, const QString& folder, const QString& fileName, const QDateTime& now)
{
    const IniFile ini = IniFile::load(rulmo::sys::joinPath(folder, fileName));
    const QDate today = now.date();
    state.copyDsnAtStart = readOption(ini, kOptions, kCopyDsn, true);
    state.selectedJob = readInteger(ini, kFilter, kWorkId);
    state.selectedVehicle = readInteger(ini, kFilter, kTransId);
    state.periodStart
        = readDate(ini, kFilter, kDateBegin, QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
    // SaveSettings leaves this entry alone, but one already in the file is still honoured here and
    // fixes the end of the period.
    state.periodEnd = readDate(ini, kFilter, kDateEnd, now);
}

void SaveSettings(const store::ProgramState& state, const QString& folder, const QString& fileName)
{
    IniFile ini = IniFile::load(rulmo::sys::joinPath(folder, fileName));
    ini.setValue(kOptions, kCopyDsn, state.copyDsnAtStart ? QStringLiteral("1") : QStringLiteral("0"));
    ini.setValue(kFilter, kWorkId, QString::number(state.selectedJob));
    ini.setValue(kFilter, kTransId, QString::number(state.selectedVehicle));
    ini.setValue(kFilter, kDateBegin, rulmo::sys::formatShortDate(state.periodStart.date()));
    ini.save();
}

} // namespace app
