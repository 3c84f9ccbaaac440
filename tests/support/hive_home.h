#pragma once
// A fixture for tests of the registry's stand-in file and the set-up tool's folders: each test
// has configuration and data folders of its own; where the real registry is (Windows), the tests
// are skipped.

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

class HiveHomeTest : public ::testing::Test
{
protected:
    // Points XDG_CONFIG_HOME and XDG_DATA_HOME at config/ and data/ of a new temporary folder. A
    // fixture that adds its own steps returns at once when this one skipped or failed.
    void SetUp() override;
    // Makes the hive's folder and file writable again, so that the temporary folder can go.
    void TearDown() override;

    QString configFolder() const { return m_home.filePath(QStringLiteral("config")); }
    QString dataFolder() const { return m_home.filePath(QStringLiteral("data")); }
    // The set-up tool's default folder of file data sources.
    QString dsnFolder() const { return dataFolder() + QStringLiteral("/ODBC/Data Sources"); }
    // The stand-in file of HKEY_LOCAL_MACHINE.
    static QString hivePath();

    QTemporaryDir m_home;
};

} // namespace testsupport
