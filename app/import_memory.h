#pragma once
// What the import dialog remembers per kind of data in the settings file, section [Import]: the
// field each column header was mapped to (also "left out"), the date format, the decimal
// separator and whether missing names are made.

#include "transfer/import_plan.h"

#include <QString>

#include <map>

namespace app {

struct RememberedImport
{
    std::map<QString, QString> fieldByHeader; // folded header -> field ("" = left out)
    QString dateFormat;
    QChar decimalSeparator;
    bool createMissing = false;
    bool known = false; // the file had a section for this kind
};

// Reads the memory of one kind from the settings file at `iniPath` (missing: nothing known).
RememberedImport loadImportMemory(const QString& iniPath, transfer::ImportKind kind);
// The default mapping of `header` with the remembered fields of its columns on top.
transfer::ColumnMapping rememberedMapping(
    const RememberedImport& memory, transfer::ImportKind kind, const QStringList& header);
// Writes the settings of an import done with `header`; keeps every other line of the file.
void saveImportMemory(const QString& iniPath, const transfer::ImportSettings& settings, const QStringList& header);

} // namespace app
