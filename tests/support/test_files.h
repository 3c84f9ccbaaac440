#pragma once
// Whole files read and written by the tests.

#include <QByteArray>
#include <QString>

namespace testsupport {

// The bytes of a file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes (or overwrites) a file with these bytes; a failure fails the test.
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace testsupport
