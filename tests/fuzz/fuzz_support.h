#pragma once
// What the fuzz harnesses share: a scratch folder of their own for the files they write, and
// the layout of an input that holds a table file and its memo file.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Starts Qt's core once and points the configuration and data folders (registry hive, file data
// source folder) into the scratch folder, so a harness never touches the user's own files.
void initialize();

// The scratch folder of this process, made by initialize().
QString scratchFolder();

// A folder under the scratch folder, emptied.
QString freshFolder(const QString& name);

// Writes a file whole; false when it could not.
bool writeFile(const QString& path, const QByteArray& bytes);

// An input holding a table file and its memo file: a 4-byte little-endian length of the table
// file, the table file, then the memo file (the rest). A length beyond the input takes all of it.
struct TableFiles
{
    QByteArray table;
    QByteArray memo;
};
TableFiles splitTableFiles(const std::uint8_t* data, std::size_t size);
QByteArray joinTableFiles(const TableFiles& files);

} // namespace fuzzing
