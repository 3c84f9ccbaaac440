// The INI editor keeps what it does not set: order, spelling, comments, encodings and line breaks.

#include "app/ini_file.h"
#include "system/error.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Most tests write a file, load it, change values and compare the saved bytes, because the editor
// promises to leave alone what it was not asked to set. Each test has a temporary folder of its
// own, so path() names no existing file until the test makes one.
class IniFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("test.ini")); }
};

TEST_F(IniFileTest, MissingFileReadsEmptyAndIsCreatedInTheOrderWritten)
{
    // A missing file is not an error at loading; it reads as a file without sections.
    app::IniFile ini = app::IniFile::load(path());
    EXPECT_FALSE(ini.value(QStringLiteral("A"), QStringLiteral("x")).has_value());
    ini.setValue(QStringLiteral("B"), QStringLiteral("one"), QStringLiteral("1"));
    ini.setValue(QStringLiteral("A"), QStringLiteral("two"), QStringLiteral("2"));
    // Goes back to a section that already exists: "three" has to join "one" under [B] instead of
    // opening a second [B] at the end.
    ini.setValue(QStringLiteral("B"), QStringLiteral("three"), QStringLiteral("3"));
    ini.save();
    // Sections stand in the order they were first set, not by alphabet, with one blank line
    // between them.
    EXPECT_EQ(readFile(path()), QByteArray("[B]\none=1\nthree=3\n\n[A]\ntwo=2\n"));
}

TEST_F(IniFileTest, UnknownLinesCommentsAndOtherEncodingsSurviveASetValue)
{
    // A comment in code page 1251 ("Настройки") is not UTF-8; it must come back byte for byte.
    const QByteArray original = "; \xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8\r\n"
                                "[Other]\r\n"
                                "Keep = as it is \r\n"
                                "\r\n"
                                "[filter]\r\n"
                                "workid=7\r\n"
                                "Extra=x\r\n"
                                "\r\n"
                                "[Last]\r\n"
                                "z=1";
    writeFile(path(), original);
    app::IniFile ini = app::IniFile::load(path());
    // "Keep = as it is " is found as "keep", and the spaces around the value are dropped for the
    // reader, while the saved line keeps them.
    EXPECT_EQ(ini.value(QStringLiteral("Other"), QStringLiteral("keep")), QStringLiteral("as it is"));
    EXPECT_EQ(ini.value(QStringLiteral("Filter"), QStringLiteral("WorkID")), QStringLiteral("7"));

    // The new value is longer than the old one, so everything after it shifts and still has to
    // come back whole.
    ini.setValue(QStringLiteral("Filter"), QStringLiteral("WorkID"), QStringLiteral("12"));
    ini.setValue(QStringLiteral("Filter"), QStringLiteral("TransID"), QStringLiteral("3"));
    ini.save();

    // The existing key keeps its spelling, the new key joins its section before the blank line,
    // the Windows line breaks stay, and the last line still has no line break.
    EXPECT_EQ(readFile(path()),
        QByteArray("; \xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8\r\n"
                   "[Other]\r\n"
                   "Keep = as it is \r\n"
                   "\r\n"
                   "[filter]\r\n"
                   "workid=12\r\n"
                   "Extra=x\r\n"
                   "TransID=3\r\n"
                   "\r\n"
                   "[Last]\r\n"
                   "z=1"));
}

TEST_F(IniFileTest, KeysAreFoundOnlyInTheirOwnSectionAndCommentsAreNotKeys)
{
    // Three traps in one file: a commented key before the real one, the same key in two sections,
    // and "y" without an equals sign, which counts as no key rather than as one with an empty
    // value.
    writeFile(path(), "[A]\n;x=commented\nx=a\n[B]\nx=b\ny\n");
    const app::IniFile ini = app::IniFile::load(path());
    EXPECT_EQ(ini.value(QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("a"));
    EXPECT_EQ(ini.value(QStringLiteral("B"), QStringLiteral("x")), QStringLiteral("b"));
    EXPECT_FALSE(ini.value(QStringLiteral("B"), QStringLiteral("y")).has_value());
    EXPECT_FALSE(ini.value(QStringLiteral("C"), QStringLiteral("x")).has_value());
    EXPECT_EQ(ini.valueOr(QStringLiteral("C"), QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST_F(IniFileTest, AFolderInPlaceOfTheFileIsAFileErrorNamingIt)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("test.ini")));
    // A try block instead of EXPECT_THROW, because the message is checked too. FAIL() covers the
    // case in which nothing is thrown.
    try {
        app::IniFile::load(path());
        FAIL() << "a folder was read as a settings file";
    } catch (const rulmo::FileError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("test.ini"))) << error.what();
    }
}

TEST_F(IniFileTest, SavingIntoAMissingFolderIsAFileErrorAndWritesNothing)
{
    const QString inMissingFolder = dir.filePath(QStringLiteral("missing/test.ini"));
    // Loading passes, as for any missing file; the missing folder shows only when save() tries to
    // write.
    app::IniFile ini = app::IniFile::load(inMissingFolder);
    ini.setValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1"));
    EXPECT_THROW(ini.save(), rulmo::FileError);
    // Were the folder created on the way, the file could exist and this check would fail.
    EXPECT_FALSE(QFile::exists(inMissingFolder));
}

} // namespace
