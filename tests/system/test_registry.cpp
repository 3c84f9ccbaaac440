// The registry hive: reading by the 256-byte rule, writing that keeps the rest of the file, and a
// hive that may not be written.

#include "system/program_paths.h"
#include "system/registry.h"
#include "tests/support/hive_home.h"
#include "tests/support/print_qt.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace rulmo::sys;

namespace {

// The key most tests work on. Its section is found in any letter case, so the hives below may
// spell it differently.
const QString kDsnKey = QString::fromLatin1(kDsnRegistryKey);

// Works on both sides of the registry functions: writeHive puts raw bytes into the hive file,
// hiveText returns the bytes a call left there, and read goes through ReadRegString. A test can so
// check the file's text apart from the value read.
class RegistryTest : public testsupport::HiveHomeTest
{
protected:
    void SetUp() override
    {
        HiveHomeTest::SetUp();
        // A skip or a fatal failure in the base class returns only from its own SetUp, so it has
        // to be asked for here before the paths are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_hive = hivePath();
        // The tests build paths from configFolder() as well as from m_hive. If the two disagreed,
        // they would prepare one file and check another.
        ASSERT_EQ(m_hive, configFolder() + u"/rulmo/HKEY_LOCAL_MACHINE.ini"_s);
    }

    // Replaces the whole hive. An assertion that fails here ends this helper only, not the test
    // that called it. The file is closed on return, so the bytes are on hand for the next registry
    // call.
    void writeHive(const QByteArray& text) const
    {
        // Opening a file for writing does not create missing folders.
        QDir().mkpath(configFolder() + u"/rulmo"_s);
        QFile file(m_hive);
        // Opened without text mode, so line ends reach the file just as the test spells them.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Gives empty bytes both for an empty hive and for one that cannot be opened; tests that need
    // the file to be absent ask QFile::exists instead.
    QByteArray hiveText() const
    {
        QFile file(m_hive);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString read(const QString& key, const QString& name) const
    {
        return ReadRegString(RootKey::LocalMachine, key, name);
    }

    QString m_hive;
};

// The count is of characters, not bytes: 255 times "ж" makes 510 bytes of UTF-8.
QByteArray repeated(const char* utf8, int count)
{
    return QByteArray(utf8).repeated(count);
}

// A value of up to 255 characters comes back whole, and one of 256 comes back empty rather than
// cut. The length is taken from the whole stored value, before the text is cut at a NUL.
TEST_F(RegistryTest, ReadsByTheBufferRule)
{
    // The long values sit right at the limit. Cut255 is "ab", a NUL and 252 letters, 255 in all,
    // and reads as "ab"; one letter more makes Cut256 too long. Astral255 is 254 letters and one
    // emoji, which counts as one character although QString stores it as two units. Backslashes
    // are plain text in an unquoted value, while \0 inside quotes stands for a NUL.
    writeHive("; machine settings\n"
              "[Software\\ODBC\\ODBC.INI\\ODBC File DSN]\n"
              "DefaultDSNDir=C:\\Program Files\\Common Files\\ODBC\\Data Sources\\\n"
              "@=the default value\n"
              "Cut=\"abc\\0def\"\n"
              "Blanks = trimmed at both ends   \n"
              "Kept=\"  kept blanks  \"\n"
              "\"@\"=a value named at\n"
              "Empty=\n"
              "Long255="
        + repeated("x", 255) + "\n" + "Long256=" + repeated("x", 256) + "\n" + "Cyrillic255=" + repeated("ж", 255)
        + "\n" + "Cyrillic256=" + repeated("ж", 256) + "\n" + "Cut255=\"ab\\0" + repeated("y", 252) + "\"\n"
        + "Cut256=\"ab\\0" + repeated("y", 253) + "\"\n" + "Astral255=" + repeated("x", 254) + "😀\n"
        + "[Software\\Other]\n"
          "DefaultDSNDir=elsewhere\n");

    struct Case
    {
        const char* what;
        QString key;
        QString name;
        QString expected;
    };
    // In the file this last backslash stands right before the line end. Taken as a line
    // continuation it would swallow the "@=" line after it.
    const QString dsnDir = u"C:\\Program Files\\Common Files\\ODBC\\Data Sources\\"_s;
    const Case cases[] = {
        {"value with its trailing backslash", kDsnKey, u"DefaultDSNDir"_s, dsnDir},
        {"key path in other letter case", u"SOFTWARE\\odbc\\Odbc.Ini\\ODBC FILE DSN"_s, u"DefaultDSNDir"_s, dsnDir},
        {"key path with a trailing backslash", u"SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN\\"_s, u"DefaultDSNDir"_s,
            dsnDir},
        {"value name in other letter case", kDsnKey, u"defaultdsndir"_s, dsnDir},
        {"empty name reads the default value", kDsnKey, u""_s, u"the default value"_s},
        {"a value named @ is not the default", kDsnKey, u"@"_s, u"a value named at"_s},
        {"text cut at the first NUL", kDsnKey, u"Cut"_s, u"abc"_s},
        {"blanks around a plain value dropped", kDsnKey, u"Blanks"_s, u"trimmed at both ends"_s},
        {"blanks inside quotes kept", kDsnKey, u"Kept"_s, u"  kept blanks  "_s},
        {"empty value", kDsnKey, u"Empty"_s, u""_s},
        {"255 characters fit", kDsnKey, u"Long255"_s, QString(255, u'x')},
        {"256 characters do not fit", kDsnKey, u"Long256"_s, u""_s},
        {"255 Cyrillic letters fit, one byte each", kDsnKey, u"Cyrillic255"_s, QString(255, u'ж')},
        {"256 Cyrillic letters do not fit", kDsnKey, u"Cyrillic256"_s, u""_s},
        {"the whole value counts, also past a NUL", kDsnKey, u"Cut255"_s, u"ab"_s},
        {"a long tail past a NUL makes it too long", kDsnKey, u"Cut256"_s, u""_s},
        {"a character outside the BMP counts once", kDsnKey, u"Astral255"_s, QString(254, u'x') + u"😀"_s},
        {"missing value", kDsnKey, u"NoSuchValue"_s, u""_s},
        {"missing key", u"Software\\ODBC\\Missing"_s, u"DefaultDSNDir"_s, u""_s},
        {"a key above is not the key", u"Software\\ODBC"_s, u"DefaultDSNDir"_s, u""_s},
        {"value of another key", u"Software\\Other"_s, u"DefaultDSNDir"_s, u"elsewhere"_s},
        {"empty key path", u""_s, u"DefaultDSNDir"_s, u""_s},
        {"empty name between backslashes", u"Software\\\\Other"_s, u"DefaultDSNDir"_s, u""_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.key, c.name), c.expected) << c.what;
    EXPECT_EQ(ReadRegString(RootKey::CurrentUser, kDsnKey, u"DefaultDSNDir"_s), u""_s) << "other root has no hive";
}

// A reader cannot tell a missing hive from one that does not open, since both give empty text; a
// writer learns of the failure from the returned false.
TEST_F(RegistryTest, MissingOrUnreadableHiveReadsEmpty)
{
    EXPECT_EQ(read(kDsnKey, u"DefaultDSNDir"_s), u""_s);
    EXPECT_FALSE(RegKeyExists(RootKey::LocalMachine, kDsnKey));
    ASSERT_TRUE(QDir().mkpath(m_hive)); // a folder where the file belongs
    EXPECT_EQ(read(kDsnKey, u"DefaultDSNDir"_s), u""_s);
    // A folder under the hive's name stops writing whatever rights the user running the test has.
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, kDsnKey));
    EXPECT_FALSE(WriteRegString(RootKey::LocalMachine, kDsnKey, u"DefaultDSNDir"_s, u"x"_s));
}

// After each write the expected bytes are made from the earlier ones by a single edit, so a change
// anywhere else in the file fails the comparison.
TEST_F(RegistryTest, WritingKeepsEverythingElse)
{
    // Holds what a reader that parses the hive and writes it out anew would lose: a byte order
    // mark, CRLF line ends, comments, blanks around a value, a second section of the same key, a
    // line without "=", and bytes that are not UTF-8.
    const QByteArray before = "\xEF\xBB\xBF; kept comment\r\n"
                              "[Software\\ODBC\\ODBC.INI\\ODBC File DSN]\r\n"
                              "Other = spaced  \r\n"
                              "DefaultDSNDir=old\r\n"
                              "# trailing comment\r\n"
                              "\r\n"
                              "[software\\odbc\\odbc.ini\\odbc file dsn]\r\n"
                              "DefaultDSNDir=second copy is never read\r\n"
                              "\r\n"
                              "[Unrelated]\r\n"
                              "broken line without equals\r\n"
                              "Name=\xff\xfe not UTF-8\r\n";
    writeHive(before);

    // Key and value name are spelled unlike the file, and the key ends in a backslash. The entry
    // is still found and its line takes the caller's spelling of the name, while the section
    // header keeps its own.
    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, u"SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN\\"_s,
        u"DEFAULTDSNDIR"_s, u"/home/u/.local/share/ODBC/Data Sources/"_s));
    QByteArray expected = before;
    // The replaced text includes "old", so the entry in the second section stays as it is.
    expected.replace("DefaultDSNDir=old", "DEFAULTDSNDIR=/home/u/.local/share/ODBC/Data Sources/");
    EXPECT_EQ(hiveText(), expected) << "value replaced in place";

    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, kDsnKey, u"Added"_s, u"new"_s));
    // The new line goes below the section's last comment but above the blank line that parts it
    // from the next section, and ends in CRLF like the rest.
    expected.replace("# trailing comment\r\n", "# trailing comment\r\nAdded=new\r\n");
    EXPECT_EQ(hiveText(), expected) << "new value at the end of the key's first section";

    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, u"Software\\New\\Key"_s, u""_s, u"default"_s));
    // An empty value name is written as "@", and a blank line goes before the new section.
    expected += "\r\n[Software\\New\\Key]\r\n@=default\r\n";
    EXPECT_EQ(hiveText(), expected) << "new key appended";

    EXPECT_EQ(read(kDsnKey, u"DefaultDSNDir"_s), u"/home/u/.local/share/ODBC/Data Sources/"_s);
    // Blanks around the value are dropped in reading only; the comparison above shows them still
    // in the file.
    EXPECT_EQ(read(kDsnKey, u"Other"_s), u"spaced"_s);
    EXPECT_EQ(read(u"software\\new\\KEY"_s, u""_s), u"default"_s);
}

// Pairs each name with each value on a single key, so most writes replace an entry that already
// holds something of another shape.
TEST_F(RegistryTest, WrittenValuesReadBackUnchanged)
{
    // Written plainly, several of these would come back changed: outer blanks would be trimmed, a
    // leading quote would open a quoted value, a line break would end the entry. The last one has
    // the greatest length that can be read; 256 characters would read back empty.
    const QString values[] = {
        u""_s,
        u"plain"_s,
        u"C:\\ends in a backslash\\"_s,
        u"  blanks at both ends  "_s,
        u"\"starts with a quote"_s,
        u"inner \"quotes\" and \\ backslashes"_s,
        u"line\nbreaks\r\nand\ttabs\x01"_s,
        u"Русский текст"_s,
        u"=starts with equals; has ; and # inside"_s,
        QString(255, u'z'),
    };
    // The empty name is the default value and must stay apart from a value really named "@". The
    // others hold characters that mean something in the file: "=" ends a name, "[" opens a
    // section, ";" starts a comment.
    const QString names[]
        = {u""_s, u"Plain"_s, u"@"_s, u"with=equals"_s, u" blank edged "_s, u"[bracket"_s, u";semicolon"_s, u"Имя"_s};
    for (const QString& name : names) {
        for (const QString& value : values) {
            ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, u"Software\\Round\\Trip"_s, name, value));
            EXPECT_EQ(read(u"Software\\Round\\Trip"_s, name), value)
                << name.toStdString() << " = " << value.toStdString();
        }
    }
    // Both entries got their last value before the later names were written, so finding it here
    // shows that writing one name leaves the others alone.
    EXPECT_EQ(read(u"Software\\Round\\Trip"_s, u"Plain"_s), QString(255, u'z'));
    EXPECT_EQ(read(u"Software\\Round\\Trip"_s, u""_s), QString(255, u'z')) << "the default value is its own entry";

    // Kept out of the table above because it does not read back unchanged: all four characters are
    // stored, but reading stops at the NUL and gives "ab".
    ASSERT_TRUE(WriteRegString(
        RootKey::LocalMachine, u"Software\\Round\\Trip"_s, u"Nul"_s, QString(u"ab"_s) + QChar(0) + u"c"_s));
    EXPECT_EQ(read(u"Software\\Round\\Trip"_s, u"Nul"_s), u"ab"_s);
    EXPECT_TRUE(hiveText().contains("Nul=\"ab\\0c\"")) << hiveText().toStdString();
}

// Only the full path gets a section. The keys above it exist because a longer path runs through
// them, without any line of their own.
TEST_F(RegistryTest, KeysAreCreatedWithTheKeysAbove)
{
    // Refused paths: an empty one, one with an empty name between backslashes, and one whose line
    // break would split the section header. None of them may leave a file behind.
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, u""_s));
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, u"A\\\\B"_s));
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, u"Line\nbreak"_s));
    EXPECT_FALSE(QFile::exists(m_hive));

    ASSERT_TRUE(CreateRegKey(RootKey::LocalMachine, u"SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN\\"_s));
    // The trailing backslash is dropped, and the caller's letter case is what goes into the
    // header.
    EXPECT_EQ(hiveText(), "[SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN]\n");
    EXPECT_TRUE(RegKeyExists(RootKey::LocalMachine, kDsnKey));
    EXPECT_TRUE(RegKeyExists(RootKey::LocalMachine, u"software\\odbc"_s));
    // "Software\OD" is how the text of the path begins, but a key above has to end at a backslash.
    EXPECT_FALSE(RegKeyExists(RootKey::LocalMachine, u"Software\\OD"_s));
    EXPECT_FALSE(RegKeyExists(RootKey::CurrentUser, kDsnKey));

    // Creating a key that exists, also one above, changes nothing.
    ASSERT_TRUE(CreateRegKey(RootKey::LocalMachine, u"software\\odbc\\odbc.ini\\odbc file dsn"_s));
    ASSERT_TRUE(CreateRegKey(RootKey::LocalMachine, u"Software\\ODBC"_s));
    EXPECT_EQ(hiveText(), "[SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN]\n");

    // A value for a key that exists only as one above another gets its own section.
    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, u"Software\\ODBC\\ODBC.INI"_s, u"v"_s, u"1"_s));
    EXPECT_EQ(hiveText(), "[SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN]\n\n[Software\\ODBC\\ODBC.INI]\nv=1\n");
    EXPECT_EQ(read(u"Software\\ODBC\\ODBC.INI"_s, u"v"_s), u"1"_s);
    // A value belongs to its own key; the key below does not inherit it.
    EXPECT_EQ(read(kDsnKey, u"v"_s), u""_s);

    // Each root has its own file, so a key made under one does not appear under the other.
    ASSERT_TRUE(CreateRegKey(RootKey::CurrentUser, u"Software\\rulmo"_s));
    EXPECT_TRUE(QFile::exists(configFolder() + u"/rulmo/HKEY_CURRENT_USER.ini"_s));
    EXPECT_FALSE(RegKeyExists(RootKey::LocalMachine, u"Software\\rulmo"_s));
}

// Only the file is read-only here and its folder stays writable. Replacing the file by renaming
// another over it would get past that, so the refusal has to come from the permissions of the hive
// itself.
TEST_F(RegistryTest, ReadOnlyHiveRefusesWrites)
{
    const QByteArray text = "[Software\\ODBC\\ODBC.INI\\ODBC File DSN]\nDefaultDSNDir=C:\\Kept\\\n";
    writeHive(text);
    ASSERT_TRUE(QFile::setPermissions(m_hive, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    EXPECT_FALSE(WriteRegString(RootKey::LocalMachine, kDsnKey, u"DefaultDSNDir"_s, u"C:\\New\\"_s));
    // Writing the value already there and creating a key that exists would change nothing, yet
    // both are refused: true also tells the caller that the hive can be written.
    EXPECT_FALSE(WriteRegString(RootKey::LocalMachine, kDsnKey, u"DefaultDSNDir"_s, u"C:\\Kept\\"_s));
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, u"Software\\Other"_s));
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, kDsnKey));
    EXPECT_EQ(hiveText(), text);
    EXPECT_EQ(read(kDsnKey, u"DefaultDSNDir"_s), u"C:\\Kept\\"_s);
}

TEST_F(RegistryTest, ReadOnlyFolderRefusesWrites)
{
    ASSERT_TRUE(QDir().mkpath(configFolder() + u"/rulmo"_s));
    // The right to enter is kept, so the checks below can still look into the folder; only making
    // files in it is denied.
    ASSERT_TRUE(QFile::setPermissions(configFolder() + u"/rulmo"_s, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, kDsnKey));
    EXPECT_FALSE(WriteRegString(RootKey::LocalMachine, kDsnKey, u"DefaultDSNDir"_s, u"x"_s));
    EXPECT_FALSE(QFile::exists(m_hive));
    // Lists hidden entries too, so a temporary file left by a refused write would show.
    EXPECT_EQ(QDir(configFolder() + u"/rulmo"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
}

// With a plain file in the place of the folder, the path to the hive cannot even be created.
TEST_F(RegistryTest, FolderBlockedByAFileRefusesWrites)
{
    ASSERT_TRUE(QDir().mkpath(configFolder()));
    QFile blocker(configFolder() + u"/rulmo"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, kDsnKey));
    EXPECT_FALSE(WriteRegString(RootKey::LocalMachine, kDsnKey, u"DefaultDSNDir"_s, u"x"_s));
    EXPECT_EQ(read(kDsnKey, u"DefaultDSNDir"_s), u""_s);
}

// The first write creates the hive and the second replaces its contents; neither may leave a
// helper file beside it.
TEST_F(RegistryTest, WritingLeavesNoTemporaryFiles)
{
    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, kDsnKey, u"DefaultDSNDir"_s, u"x"_s));
    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, kDsnKey, u"DefaultDSNDir"_s, u"y"_s));
    EXPECT_EQ(QDir(configFolder() + u"/rulmo"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList {u"HKEY_LOCAL_MACHINE.ini"_s});
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
