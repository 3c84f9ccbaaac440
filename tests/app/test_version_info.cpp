// The version entries stamped into a program file and read back from its ELF section headers;
// the file version text rule; the version text of the running program.

#include "app/version_block.h"
#include "app/version_info.h"
#include "system/error.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fields are filled by position in the table below, so their order matters.
struct ParseCase
{
    const char* text;
    int major, minor, release, build;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase; without it a failing case is printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class ParseFileVersionTable : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseFileVersionTable, NumbersFollowThePoints)
{
    const ParseCase& c = GetParam();
    app::TVersionInfo info;
    info.Major = info.Minor = info.Release = info.Build = 99; // every call fills the numbers anew
    app::ParseFileVersion(QString::fromLatin1(c.text), info);
    EXPECT_EQ(info.Major, c.major);
    EXPECT_EQ(info.Minor, c.minor);
    EXPECT_EQ(info.Release, c.release);
    EXPECT_EQ(info.Build, c.build);
}

// The number after the last point goes to Build, and those before it fill Major, Minor and Release
// in turn. So 1.2.3 leaves Release at 0 and a lone 7 is the build. An empty piece counts as 0, as
// at the end of "1.2.".
INSTANTIATE_TEST_SUITE_P(Table, ParseFileVersionTable,
    ::testing::Values(ParseCase {"0.0.3.1", 0, 0, 3, 1}, ParseCase {"1.2.3", 1, 2, 0, 3}, ParseCase {"1.2", 1, 0, 0, 2},
        ParseCase {"7", 0, 0, 0, 7}, ParseCase {"1.2.", 1, 2, 0, 0}, ParseCase {"", 0, 0, 0, 0},
        ParseCase {"10.20.300.4000", 10, 20, 300, 4000}, ParseCase {"..5", 0, 0, 0, 5}));

// Three points are the most a version may have. FAIL returns from the test, so the handler runs
// only for an error thrown by the parser.
TEST(ParseFileVersion, AFourthPointIsTheFormatError)
{
    app::TVersionInfo info;
    try {
        app::ParseFileVersion(QStringLiteral("1.2.3.4.5"), info);
        FAIL() << "five numbers were accepted";
    } catch (const rulmo::Error& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Неверный формат версии файла"));
    }
}

// A small ELF file holding the given section bytes under the given name, 32 or 64 bit, in either
// byte order: header, section contents, section name table, section header table.
QByteArray makeElf(bool is64, bool bigEndian, const QByteArray& sectionName, const QByteArray& contents)
{
    QByteArray out;
    // Appends the low bytes of a value in the chosen order: with width 2 the value 3 becomes 03 00
    // little-endian (shifts 0, 8) and 00 03 big-endian (shifts 8, 0).
    auto put = [&](quint64 value, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            out.append(char((value >> shift) & 0xFF));
        }
    };
    const int word = is64 ? 8 : 4;
    const int headerSize = is64 ? 64 : 52;
    const int entrySize = is64 ? 64 : 40;
    // Headers refer to names by offset in this table. The empty name is at 0, the given one at 1,
    // and .shstrtab at the name's length + 2, which is 16 for .rulmo_version. The explicit length
    // 1 keeps the zero byte, which would otherwise read as an empty string.
    const QByteArray names
        = QByteArray("\0", 1) + sectionName + QByteArray("\0", 1) + ".shstrtab" + QByteArray("\0", 1);
    // The parts follow each other without padding, so they must be appended in this same order for
    // the offsets to hold.
    const quint64 dataOffset = quint64(headerSize);
    const quint64 namesOffset = dataOffset + quint64(contents.size());
    const quint64 sectionsOffset = namesOffset + quint64(names.size());

    // The literal is split because E is a hex digit and the escape would otherwise swallow it.
    out.append("\x7f"
               "ELF");
    out.append(char(is64 ? 2 : 1));
    out.append(char(bigEndian ? 2 : 1));
    out.append(char(1));
    // Brings the identification to 16 bytes: 4 for the mark, 3 single bytes and these 9.
    out.append(QByteArray(9, '\0'));
    put(2, 2); // executable
    put(is64 ? 62 : 3, 2);
    put(1, 4);
    put(0, word); // entry
    put(0, word); // program headers
    put(sectionsOffset, word);
    put(0, 4);
    put(quint64(headerSize), 2);
    put(0, 2);
    put(0, 2);
    put(quint64(entrySize), 2);
    put(3, 2); // sections: none, ours, the name table
    put(2, 2);
    out.append(contents);
    out.append(names);
    // Writes exactly entrySize bytes: four 4-byte fields and six words, so 16 + 24 = 40 in a
    // 32-bit file and 16 + 48 = 64 in a 64-bit one.
    auto section = [&](quint64 name, quint64 type, quint64 offset, quint64 size) {
        put(name, 4);
        put(type, 4);
        put(0, word); // flags
        put(0, word); // address
        put(offset, word);
        put(size, word);
        put(0, 4);
        put(0, 4);
        put(1, word);
        put(0, word);
    };
    section(0, 0, 0, 0);
    section(1, 1, dataOffset, quint64(contents.size()));
    section(quint64(sectionName.size()) + 2, 3, namesOffset, quint64(names.size()));
    return out;
}

// The Translation bytes 19 04 E3 04 and the path part 041904E3 belong together: the path shows
// each byte pair with its second byte first. If only one of them changes, the strings are no
// longer found.
QByteArray testBlock()
{
    static constexpr app::VersionEntry entries[] = {
        {"\\VarFileInfo\\Translation", std::string_view("\x19\x04\xE3\x04", 4)},
        {"\\StringFileInfo\\041904E3\\FileVersion", "1.2"},
        {"\\StringFileInfo\\041904E3\\FileDescription", "Учет расходов"},
        {"\\StringFileInfo\\041904E3\\CompanyName", ""},
        {"\\StringFileInfo\\041904E3\\LegalCopyright", "(c) 2024"},
    };
    // The size is a template argument, so the entries must be constant expressions.
    static constexpr auto block = app::makeVersionBlock<app::versionBlockSize(entries)>(entries);
    return QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size()));
}

class VersionFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Replaces a file of the same name, so loops can reuse one. The file is closed on return,
    // which flushes the data before the caller reads it. EXPECT is used because ASSERT needs a
    // void function.
    QString write(const QString& name, const QByteArray& data)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }
};

// The block's bytes are the same in all four rounds; only the ELF headers around it change width
// and byte order.
TEST_F(VersionFileTest, EntriesAreReadFromEveryKindOfElfFile)
{
    for (const bool is64 : {true, false}) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << (is64 ? "64" : "32") << (bigEndian ? " big" : " little"));
            const QString path
                = write(QStringLiteral("program"), makeElf(is64, bigEndian, ".rulmo_version", testBlock()));
            app::TVersionInfo info;
            app::ReadVersionInfo(path, info);
            EXPECT_EQ(info.FileVersion, QStringLiteral("1.2"));
            // A version of 1.2 means Major 1 and Build 2.
            EXPECT_EQ(info.Major, 1);
            EXPECT_EQ(info.Minor, 0);
            EXPECT_EQ(info.Release, 0);
            EXPECT_EQ(info.Build, 2);
            EXPECT_EQ(info.FileDescription, QStringLiteral("Учет расходов"));
            EXPECT_EQ(info.CompanyName, QString()) << "an entry that exists but is empty";
            EXPECT_EQ(info.LegalCopyright, QStringLiteral("(c) 2024"));
            EXPECT_EQ(info.FileDate, QFileInfo(path).lastModified());
        }
    }
}

TEST_F(VersionFileTest, FilesWithoutTheEntriesReadAsEmptyAndZero)
{
    const QByteArray block = testBlock();
    QByteArray badMagic = block;
    badMagic[0] = 'X';
    QByteArray noEnd = block.left(block.size() - 2);
    QByteArray overlong = block;
    overlong[qsizetype(app::kVersionBlockMagic.size())] = char(0xFF); // first path length runs past the end
    // The three section headers come last and take 192 bytes, so cutting 100 leaves the first one
    // whole and 28 bytes of the second. The first 64 bytes alone are a header whose section offset
    // points past the end.
    const QByteArray whole = makeElf(true, false, ".rulmo_version", block);

    const QList<QPair<const char*, QByteArray>> files = {
        {"a text file", "FileVersion=1.2.3.4\n"},
        {"an empty file", QByteArray()},
        {"an ELF file without the section", makeElf(true, false, ".data", block)},
        {"a block with a wrong mark", makeElf(true, false, ".rulmo_version", badMagic)},
        {"a block without its end", makeElf(true, false, ".rulmo_version", noEnd)},
        {"a block with a length past its end", makeElf(true, false, ".rulmo_version", overlong)},
        {"an ELF file cut short", whole.left(whole.size() - 100)},
        {"an ELF header alone", whole.left(64)},
    };
    for (const auto& [what, data] : files) {
        SCOPED_TRACE(what);
        const QString path = write(QStringLiteral("file"), data);
        app::TVersionInfo info;
        // Stale values show that a failed read clears the result instead of leaving it untouched.
        info.FileVersion = QStringLiteral("left over");
        info.Build = 5;
        app::ReadVersionInfo(path, info);
        EXPECT_EQ(info.FileVersion, QString());
        EXPECT_EQ(info.FileDescription, QString());
        EXPECT_EQ(info.Major + info.Minor + info.Release + info.Build, 0);
    }
    app::TVersionInfo missing;
    app::ReadVersionInfo(dir.filePath(QStringLiteral("no such file")), missing);
    EXPECT_EQ(missing.FileVersion, QString());
    EXPECT_FALSE(missing.FileDate.isValid());
}

// The language part of the string paths comes from the Translation bytes, and two are too few to
// form it. The value 9.9 sits under the path with that part empty, so it shows which path was
// asked for.
TEST_F(VersionFileTest, ATranslationOfFewerThanFourBytesLeavesTheStringsUnreachable)
{
    static constexpr app::VersionEntry entries[] = {
        {"\\VarFileInfo\\Translation", std::string_view("\x19\x04", 2)},
        {"\\StringFileInfo\\\\FileVersion", "9.9"},
        {"\\StringFileInfo\\041904E3\\FileVersion", "1.2"},
    };
    static constexpr auto block = app::makeVersionBlock<app::versionBlockSize(entries)>(entries);
    const QString path = write(QStringLiteral("program"),
        makeElf(true, false, ".rulmo_version",
            QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size()))));
    app::TVersionInfo info;
    app::ReadVersionInfo(path, info);
    // The language text is empty, so the path has nothing between its two backslashes.
    EXPECT_EQ(info.FileVersion, QStringLiteral("9.9"));
}

// An empty path selects the running program, here the test program, so that file must be stamped
// too. The expected texts are literals and change together with the project version.
TEST(RunningProgramVersion, TheBuildStampsTheProjectVersionIntoTheProgramFile)
{
    app::TVersionInfo info;
    app::ReadVersionInfo(QString(), info);
    EXPECT_EQ(info.FileVersion, QStringLiteral("0.0.3.1"));
    EXPECT_EQ(info.Major, 0);
    EXPECT_EQ(info.Minor, 0);
    EXPECT_EQ(info.Release, 3);
    EXPECT_EQ(info.Build, 1);

    const app::VersionResource resource = app::VersionResource::load(app::runningProgramFile());
    EXPECT_EQ(app::QueryVersionValue(resource, QStringLiteral("\\StringFileInfo\\040904E4\\ProductVersion")),
        QStringLiteral("0.0.3.1"));
    EXPECT_EQ(app::QueryVersionValue(resource, QStringLiteral("\\StringFileInfo\\040904E4\\ProductName")),
        QStringLiteral("rulmo"));
    EXPECT_EQ(app::QueryVersionValue(resource, QStringLiteral("\\StringFileInfo\\040904E4\\OriginalFilename")),
        QStringLiteral("rulmo"));
    EXPECT_EQ(resource.query(QStringLiteral("\\VarFileInfo\\Translation")), QByteArray("\x09\x04\xE4\x04", 4));

    // The short form keeps the first two numbers.
    EXPECT_EQ(app::GetVersionText(true), QStringLiteral("0.0.3.1"));
    EXPECT_EQ(app::GetVersionText(false), QStringLiteral("0.0"));
}

} // namespace
