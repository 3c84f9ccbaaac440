/*
 * Builds dBase table files in memory and runs python3 scripts for the tests. A test describes its
 * columns and records, gets the bytes of a whole file, may damage them at known offsets, and
 * writes them to disk for the code under test. Scripts run in a separate process whose exit code
 * and output come back in one result. Tests that need python3 call the skip macro first, because
 * the path is empty where no interpreter is found.
 */
#pragma once
// Helpers of the dBase tests: files crafted byte by byte, and python3 with the Debian dBase
// modules as the other program that writes and reads tables.

#include "tests/support/test_files.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dbftest {

// The values go into the descriptor unchecked, so a test can describe columns that no valid table
// has.
struct RawField
{
    std::string name;
    char type;
    int length;
    int decimals = 0;
};

// Low byte first: 4000 is 0x0FA0 and is stored as A0 0F. The array must already reach past at + 1.
inline void putLe16(QByteArray& bytes, int at, int value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline void putLe32(QByteArray& bytes, int at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A whole table file: header, descriptors (32 bytes, or 48 after a 68-byte header for dBase 7),
// the records as given (each with its deletion flag first) and the end mark.
inline QByteArray tableBytes(std::uint8_t version, const std::vector<RawField>& fields,
    const std::vector<QByteArray>& records, std::uint8_t languageDriver = 0xC9)
{
    const bool dBase7 = (version & 0x07) == 0x04;
    const int first = dBase7 ? 68 : 32;
    const int size = dBase7 ? 48 : 32;
    // The extra byte is the 0x0D mark after the descriptors: five fields give 32 + 5 * 32 + 1 =
    // 193. The record length likewise starts at 1 for the deletion flag.
    const int headerLength = first + size * static_cast<int>(fields.size()) + 1;
    int recordLength = 1;
    for (const RawField& f : fields)
        recordLength += f.length;
    QByteArray bytes(headerLength, '\0');
    bytes[0] = static_cast<char>(version);
    bytes[1] = 108; // 2008
    bytes[2] = 3;
    bytes[3] = 15;
    putLe32(bytes, 4, static_cast<std::uint32_t>(records.size()));
    putLe16(bytes, 8, headerLength);
    putLe16(bytes, 10, recordLength);
    bytes[29] = static_cast<char>(languageDriver);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int at = first + size * static_cast<int>(i);
        for (std::size_t c = 0; c < fields[i].name.size(); ++c)
            bytes[at + static_cast<int>(c)] = fields[i].name[c];
        const int typeAt = dBase7 ? 32 : 11;
        bytes[at + typeAt] = fields[i].type;
        // Width and decimals land at 16 and 17 of a 32-byte descriptor, or at 33 and 34 of a
        // 48-byte one.
        bytes[at + typeAt + 1 + (dBase7 ? 0 : 4)] = static_cast<char>(fields[i].length);
        bytes[at + typeAt + 2 + (dBase7 ? 0 : 4)] = static_cast<char>(fields[i].decimals);
    }
    bytes[headerLength - 1] = 0x0D;
    for (const QByteArray& r : records) {
        EXPECT_EQ(r.size(), recordLength) << "crafted record of the wrong length";
        bytes.append(r);
    }
    bytes.append('\x1A');
    return bytes;
}

using testsupport::readFile;
using testsupport::writeFile;

// Debian's python3 (the one that has python3-dbf and python3-dbfread), or the first on PATH.
inline QString python()
{
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

struct PythonResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline PythonResult runPython(const QString& script, const QStringList& arguments = {})
{
    QProcess process;
    process.start(python(), QStringList {QStringLiteral("-c"), script} + arguments);
    PythonResult result;
    // A start that fails or a timeout leaves exitCode at -1 with the reason in err; a crash also
    // gives -1.
    if (!process.waitForStarted(30000) || !process.waitForFinished(120000)) {
        result.err = "python3 did not run: " + process.errorString().toUtf8();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace dbftest

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which
// must be the test body.
#define SKIP_WITHOUT_PYTHON()                                                                                          \
    do {                                                                                                               \
        if (dbftest::python().isEmpty())                                                                               \
            GTEST_SKIP() << "python3 is not installed";                                                                \
    } while (false)
