#pragma once
// The tables of an empty rulmo database: their fields, the rows it is shipped with, and the
// maker that writes them into a folder.

#include "dbase/dbf_table.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace rulmo::base {

struct TableDefinition
{
    QString name; // the file is name + ".dbf"
    std::vector<dbase::FieldDefinition> fields;
    dbase::CreateOptions options;
    std::vector<std::vector<QVariant>> rows; // the rows a new database holds, values in field order
};

// The ten tables in the order they are made (the key table last).
std::vector<TableDefinition> emptyBaseTables();

// Writes the ten tables into `folder` (made when missing). Checks first that none of their files
// exists and throws rulmo::FileError naming the first one that does, before writing anything.
void makeEmptyBase(const QString& folder);

} // namespace rulmo::base
