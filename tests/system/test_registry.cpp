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

using namespace rulmo::sys;

namespace {

const QString kDsnKey = QString::fromLatin1(kDsnRegistryKey);

class RegistryTest : public testsupport::HiveHomeTest
{
protected:
    void SetUp() override
    {
        HiveHomeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_hive = hivePath();
        ASSERT_EQ(m_hive, configFolder() + "/rulmo/HKEY_LOCAL_MACHINE.ini");
    }

    void writeHive(const QByteArray& text) const
    {
        QDir().mkpath(configFolder() + "/rulmo");
        QFile file(m_hive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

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

QByteArray repeated(const char* utf8, int count)
{
    return QByteArray(utf8).repeated(count);
}

TEST_F(RegistryTest, ReadsByTheBufferRule)
{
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
    const QString dsnDir = "C:\\Program Files\\Common Files\\ODBC\\Data Sources\\";
    const Case cases[] = {
        {"value with its trailing backslash", kDsnKey, "DefaultDSNDir", dsnDir},
        {"key path in other letter case", "SOFTWARE\\odbc\\Odbc.Ini\\ODBC FILE DSN", "DefaultDSNDir", dsnDir},
        {"key path with a trailing backslash", "SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN\\", "DefaultDSNDir", dsnDir},
        {"value name in other letter case", kDsnKey, "defaultdsndir", dsnDir},
        {"empty name reads the default value", kDsnKey, "", "the default value"},
        {"a value named @ is not the default", kDsnKey, "@", "a value named at"},
        {"text cut at the first NUL", kDsnKey, "Cut", "abc"},
        {"blanks around a plain value dropped", kDsnKey, "Blanks", "trimmed at both ends"},
        {"blanks inside quotes kept", kDsnKey, "Kept", "  kept blanks  "},
        {"empty value", kDsnKey, "Empty", ""},
        {"255 characters fit", kDsnKey, "Long255", QString(255, u'x')},
        {"256 characters do not fit", kDsnKey, "Long256", ""},
        {"255 Cyrillic letters fit, one byte each", kDsnKey, "Cyrillic255", QString(255, u'ж')},
        {"256 Cyrillic letters do not fit", kDsnKey, "Cyrillic256", ""},
        {"the whole value counts, also past a NUL", kDsnKey, "Cut255", "ab"},
        {"a long tail past a NUL makes it too long", kDsnKey, "Cut256", ""},
        {"a character outside the BMP counts once", kDsnKey, "Astral255", QString(254, u'x') + "😀"},
        {"missing value", kDsnKey, "NoSuchValue", ""},
        {"missing key", "Software\\ODBC\\Missing", "DefaultDSNDir", ""},
        {"a key above is not the key", "Software\\ODBC", "DefaultDSNDir", ""},
        {"value of another key", "Software\\Other", "DefaultDSNDir", "elsewhere"},
        {"empty key path", "", "DefaultDSNDir", ""},
        {"empty name between backslashes", "Software\\\\Other", "DefaultDSNDir", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.key, c.name), c.expected) << c.what;
    EXPECT_EQ(ReadRegString(RootKey::CurrentUser, kDsnKey, "DefaultDSNDir"), "") << "other root has no hive";
}

TEST_F(RegistryTest, MissingOrUnreadableHiveReadsEmpty)
{
    EXPECT_EQ(read(kDsnKey, "DefaultDSNDir"), "");
    EXPECT_FALSE(RegKeyExists(RootKey::LocalMachine, kDsnKey));
    ASSERT_TRUE(QDir().mkpath(m_hive)); // a folder where the file belongs
    EXPECT_EQ(read(kDsnKey, "DefaultDSNDir"), "");
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, kDsnKey));
    EXPECT_FALSE(WriteRegString(RootKey::LocalMachine, kDsnKey, "DefaultDSNDir", "x"));
}

TEST_F(RegistryTest, WritingKeepsEverythingElse)
{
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

    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, "SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN\\", "DEFAULTDSNDIR",
        "/home/u/.local/share/ODBC/Data Sources/"));
    QByteArray expected = before;
    expected.replace("DefaultDSNDir=old", "DEFAULTDSNDIR=/home/u/.local/share/ODBC/Data Sources/");
    EXPECT_EQ(hiveText(), expected) << "value replaced in place";

    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, kDsnKey, "Added", "new"));
    expected.replace("# trailing comment\r\n", "# trailing comment\r\nAdded=new\r\n");
    EXPECT_EQ(hiveText(), expected) << "new value at the end of the key's first section";

    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, "Software\\New\\Key", "", "default"));
    expected += "\r\n[Software\\New\\Key]\r\n@=default\r\n";
    EXPECT_EQ(hiveText(), expected) << "new key appended";

    EXPECT_EQ(read(kDsnKey, "DefaultDSNDir"), "/home/u/.local/share/ODBC/Data Sources/");
    EXPECT_EQ(read(kDsnKey, "Other"), "spaced");
    EXPECT_EQ(read("software\\new\\KEY", ""), "default");
}

TEST_F(RegistryTest, WrittenValuesReadBackUnchanged)
{
    const QString values[] = {
        "",
        "plain",
        "C:\\ends in a backslash\\",
        "  blanks at both ends  ",
        "\"starts with a quote",
        "inner \"quotes\" and \\ backslashes",
        "line\nbreaks\r\nand\ttabs\x01",
        "Русский текст",
        "=starts with equals; has ; and # inside",
        QString(255, u'z'),
    };
    const QString names[] = {"", "Plain", "@", "with=equals", " blank edged ", "[bracket", ";semicolon", "Имя"};
    for (const QString& name : names) {
        for (const QString& value : values) {
            ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, "Software\\Round\\Trip", name, value));
            EXPECT_EQ(read("Software\\Round\\Trip", name), value) << name.toStdString() << " = " << value.toStdString();
        }
    }
    EXPECT_EQ(read("Software\\Round\\Trip", "Plain"), QString(255, u'z'));
    EXPECT_EQ(read("Software\\Round\\Trip", ""), QString(255, u'z')) << "the default value is its own entry";

    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, "Software\\Round\\Trip", "Nul", QString("ab") + QChar(0) + "c"));
    EXPECT_EQ(read("Software\\Round\\Trip", "Nul"), "ab");
    EXPECT_TRUE(hiveText().contains("Nul=\"ab\\0c\"")) << hiveText().toStdString();
}

TEST_F(RegistryTest, KeysAreCreatedWithTheKeysAbove)
{
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, ""));
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, "A\\\\B"));
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, "Line\nbreak"));
    EXPECT_FALSE(QFile::exists(m_hive));

    ASSERT_TRUE(CreateRegKey(RootKey::LocalMachine, "SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN\\"));
    EXPECT_EQ(hiveText(), "[SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN]\n");
    EXPECT_TRUE(RegKeyExists(RootKey::LocalMachine, kDsnKey));
    EXPECT_TRUE(RegKeyExists(RootKey::LocalMachine, "software\\odbc"));
    EXPECT_FALSE(RegKeyExists(RootKey::LocalMachine, "Software\\OD"));
    EXPECT_FALSE(RegKeyExists(RootKey::CurrentUser, kDsnKey));

    // Creating a key that exists, also one above, changes nothing.
    ASSERT_TRUE(CreateRegKey(RootKey::LocalMachine, "software\\odbc\\odbc.ini\\odbc file dsn"));
    ASSERT_TRUE(CreateRegKey(RootKey::LocalMachine, "Software\\ODBC"));
    EXPECT_EQ(hiveText(), "[SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN]\n");

    // A value for a key that exists only as one above another gets its own section.
    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, "Software\\ODBC\\ODBC.INI", "v", "1"));
    EXPECT_EQ(hiveText(), "[SOFTWARE\\ODBC\\ODBC.INI\\ODBC File DSN]\n\n[Software\\ODBC\\ODBC.INI]\nv=1\n");
    EXPECT_EQ(read("Software\\ODBC\\ODBC.INI", "v"), "1");
    EXPECT_EQ(read(kDsnKey, "v"), "");

    ASSERT_TRUE(CreateRegKey(RootKey::CurrentUser, "Software\\rulmo"));
    EXPECT_TRUE(QFile::exists(configFolder() + "/rulmo/HKEY_CURRENT_USER.ini"));
    EXPECT_FALSE(RegKeyExists(RootKey::LocalMachine, "Software\\rulmo"));
}

TEST_F(RegistryTest, ReadOnlyHiveRefusesWrites)
{
    const QByteArray text = "[Software\\ODBC\\ODBC.INI\\ODBC File DSN]\nDefaultDSNDir=C:\\Kept\\\n";
    writeHive(text);
    ASSERT_TRUE(QFile::setPermissions(m_hive, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    EXPECT_FALSE(WriteRegString(RootKey::LocalMachine, kDsnKey, "DefaultDSNDir", "C:\\New\\"));
    EXPECT_FALSE(WriteRegString(RootKey::LocalMachine, kDsnKey, "DefaultDSNDir", "C:\\Kept\\"));
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, "Software\\Other"));
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, kDsnKey));
    EXPECT_EQ(hiveText(), text);
    EXPECT_EQ(read(kDsnKey, "DefaultDSNDir"), "C:\\Kept\\");
}

TEST_F(RegistryTest, ReadOnlyFolderRefusesWrites)
{
    ASSERT_TRUE(QDir().mkpath(configFolder() + "/rulmo"));
    ASSERT_TRUE(QFile::setPermissions(configFolder() + "/rulmo", QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, kDsnKey));
    EXPECT_FALSE(WriteRegString(RootKey::LocalMachine, kDsnKey, "DefaultDSNDir", "x"));
    EXPECT_FALSE(QFile::exists(m_hive));
    EXPECT_EQ(QDir(configFolder() + "/rulmo").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
}

TEST_F(RegistryTest, FolderBlockedByAFileRefusesWrites)
{
    ASSERT_TRUE(QDir().mkpath(configFolder()));
    QFile blocker(configFolder() + "/rulmo");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(CreateRegKey(RootKey::LocalMachine, kDsnKey));
    EXPECT_FALSE(WriteRegString(RootKey::LocalMachine, kDsnKey, "DefaultDSNDir", "x"));
    EXPECT_EQ(read(kDsnKey, "DefaultDSNDir"), "");
}

TEST_F(RegistryTest, WritingLeavesNoTemporaryFiles)
{
    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, kDsnKey, "DefaultDSNDir", "x"));
    ASSERT_TRUE(WriteRegString(RootKey::LocalMachine, kDsnKey, "DefaultDSNDir", "y"));
    EXPECT_EQ(QDir(configFolder() + "/rulmo").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList {"HKEY_LOCAL_MACHINE.ini"});
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
