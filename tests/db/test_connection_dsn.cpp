// Opening the data source by the bare file data source name: the DSN folder from the registry
// value (or the default folder), its "DefaultDir", and the errors when any of them is missing.

#include "connection_base.h"

#include "system/error.h"
#include "system/program_paths.h"
#include "system/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

using rulmo::sys::RootKey;

// The registry hive and the user's data folder live in this folder for the whole run.
QTemporaryDir& home()
{
    // Created by the first call, which main makes before the QCoreApplication exists, and deleted
    // with its contents when the program ends.
    static QTemporaryDir dir;
    return dir;
}

// Each test gets its own tables, DSN folder and closed connection. The registry hive and the
// default DSN folder are shared by the whole run, so SetUp has to clear them.
class Dsn : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without this, a value set by an earlier test would still point at that test's folder,
        // and the default folder would not be tried.
        QFile::remove(rulmo::sys::registryHivePath(RootKey::LocalMachine));
        QDir(rulmo::sys::defaultDsnFolder()).removeRecursively();
        ASSERT_TRUE(dsnFolder.isValid());
    }

    void setRegistryValue(const QString& value)
    {
        ASSERT_TRUE(rulmo::sys::WriteRegString(RootKey::LocalMachine, QString::fromLatin1(rulmo::sys::kDsnRegistryKey),
            QString::fromLatin1(rulmo::sys::kDsnRegistryValue), value));
    }

    // Returns void because ASSERT_TRUE leaves the function with a bare return.
    static void writeDsn(const QString& folder, const QByteArray& text)
    {
        // Needed for the default folder, which SetUp has just removed; an existing folder is left
        // as it is.
        QDir().mkpath(folder);
        QFile f(QDir(folder).filePath(QStringLiteral("rulmo.dsn")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QByteArray dsnText(const QString& defaultDir) const
    {
        // As the set-up writes it on Windows: CRLF lines, the driver's keys around DefaultDir.
        return "[ODBC]\r\nDRIVER=Microsoft dBase Driver (*.dbf)\r\nUID=admin\r\nDefaultDir=" + defaultDir.toUtf8()
            + "\r\nDriverId=533\r\nFIL=dBase 5.0\r\n";
    }

    // Members are destroyed in reverse order, so the connection goes before the folder that holds
    // its tables.
    conntest::Base base;
    QTemporaryDir dsnFolder;
    db::Connection connection;
};

TEST_F(Dsn, OpensTheFolderThatDefaultDirNames)
{
    setRegistryValue(dsnFolder.path() + QLatin1Char('/')); // with a trailing separator, as the set-up writes it
    writeDsn(dsnFolder.path(), dsnText(base.folder()));
    connection.open(QStringLiteral("rulmo.dsn"));
    EXPECT_TRUE(connection.isOpen());
    // Compared as QDir, so a difference such as a trailing separator does not matter.
    EXPECT_EQ(QDir(connection.tablesFolder()), QDir(base.folder()));
    db::ResultSet rs = connection.query(QStringLiteral("select count(*) from fuel"));
    ASSERT_TRUE(rs.next());
    // The six fuel rows of conntest::Base show that the tables behind the folder are really read.
    EXPECT_EQ(rs.integer(0), 6);
}

TEST_F(Dsn, ReadsTheSectionAndKeyWithoutRegardToCase)
{
    setRegistryValue(dsnFolder.path());
    // The text starts with a UTF-8 byte order mark and a comment line. The first DefaultDir stands
    // in another section and must be passed over; the right one has spaces around its key and
    // value that must not end up in the path.
    writeDsn(dsnFolder.path(),
        "\xEF\xBB\xBF; made by hand\n[Other]\nDefaultDir=/nowhere\n[odbc]\n  defaultdir = " + base.folder().toUtf8()
            + "  \n");
    connection.open(QStringLiteral("rulmo.dsn"));
    EXPECT_EQ(QDir(connection.tablesFolder()), QDir(base.folder()));
}

TEST_F(Dsn, WithoutTheRegistryValueTheDefaultFolderIsUsed)
{
    // No registry value is set here, and SetUp has removed the hive.
    writeDsn(rulmo::sys::defaultDsnFolder(), dsnText(base.folder()));
    connection.open(QStringLiteral("rulmo.dsn"));
    EXPECT_EQ(QDir(connection.tablesFolder()), QDir(base.folder()));
}

TEST_F(Dsn, RefusesWhatIsMissing)
{
    setRegistryValue(dsnFolder.path());
    struct Case
    {
        // Shown by SCOPED_TRACE when a check fails.
        const char* name;
        QByteArray dsn; // empty: no file
        const char* part;
    };
    // Never created, so the DSN file is well formed and only the folder it names is missing.
    const QString nowhere = dsnFolder.path() + QStringLiteral("/no such folder");
    const Case cases[] = {
        {"no file", QByteArray(), "rulmo.dsn"},
        {"no DefaultDir", "[ODBC]\r\nDRIVER=x\r\n", "DefaultDir"},
        {"DefaultDir in another section", "[Other]\r\nDefaultDir=" + base.folder().toUtf8() + "\r\n", "DefaultDir"},
        {"no such folder", dsnText(nowhere), "no such folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the file of the previous case would still be there, and "no file" would depend
        // on its place in the list.
        QFile::remove(QDir(dsnFolder.path()).filePath(QStringLiteral("rulmo.dsn")));
        if (!c.dsn.isEmpty())
            writeDsn(dsnFolder.path(), c.dsn);
        try {
            connection.open(QStringLiteral("rulmo.dsn"));
            // Reached only if open returned without throwing.
            ADD_FAILURE() << "opened";
        } catch (const rulmo::DataSourceError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.part))) << e.message().toStdString();
        }
        // The same connection serves all the cases, so a failed open must leave it closed.
        EXPECT_FALSE(connection.isOpen());
    }
}

TEST_F(Dsn, AFolderWithoutTablesOpensAndNamesTheMissingTable)
{
    QTemporaryDir empty;
    // Opening succeeds without any table; the error comes only with the query that names one.
    connection.openFolder(empty.path());
    try {
        connection.query(QStringLiteral("select * from fuel"));
        ADD_FAILURE();
    } catch (const rulmo::DataSourceError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no such table: fuel"))) << e.message().toStdString();
    }
}

TEST_F(Dsn, TablesAreNamedAfterTheirFilesInLowerCase)
{
    QTemporaryDir folder;
    // A table with one field and no records, so a count of 0 means that it was found. The query
    // spells the name in capitals, the file in mixed case.
    dbase::Table::create(folder.filePath(QStringLiteral("Fuel.DBF")), {{u"ID"_s, 'N', 10, 0}});
    connection.openFolder(folder.path());
    db::ResultSet rs = connection.query(QStringLiteral("select count(*) from FUEL"));
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.integer(0), 0);
}

} // namespace

int main(int argc, char** argv)
{
    // Registry hive and data folder in a folder of the test's own, before Qt reads the locations.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home().filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home().filePath(QStringLiteral("data"))));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
