#pragma once
// CSV text that a spreadsheet with Russian regional settings opens as it is: UTF-8 with a byte
// order mark, fields separated by ";", lines ended by CR LF, and a field that holds a ";", a
// double quote or a line break put in double quotes with its inner quotes doubled (RFC 4180).
// Numbers come already written by the caller (with the regional decimal separator).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace store {

// One field as it stands in the file: quoted when it must be.
QString CsvField(const QString& text);

// The whole file: the byte order mark, then one line per row.
QByteArray CsvBytes(const std::vector<QStringList>& rows);

// Writes CsvBytes(rows) to `path`, replacing the file; throws rulmo::FileError when it cannot.
void WriteCsvFile(const QString& path, const std::vector<QStringList>& rows);

} // namespace store
