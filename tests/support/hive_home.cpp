/*
 * Keeps each test's hive in folders of its own by setting the environment before the test body
 * runs, then gives the owner access again afterwards.
 */
#include "tests/support/hive_home.h"

#include "system/registry.h"

#include <QFile>
#include <QFileInfo>

namespace testsupport {

void HiveHomeTest::SetUp()
{
#ifdef _WIN32
    GTEST_SKIP() << "these tests work on the registry's stand-in file; Windows has the real registry";
#endif
    ASSERT_TRUE(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataFolder()));
}

void HiveHomeTest::TearDown()
{
    const QString hive = hivePath();
    // The folder comes first: without its search permission the file inside cannot be reached to
    // change.
    QFile::setPermissions(QFileInfo(hive).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(hive, QFile::ReadOwner | QFile::WriteOwner);
}

QString HiveHomeTest::hivePath()
{
    return rulmo::sys::registryHivePath(rulmo::sys::RootKey::LocalMachine);
}

} // namespace testsupport
