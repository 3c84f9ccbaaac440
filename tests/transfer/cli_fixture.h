#pragma once
// A program folder in a temporary directory with an empty base, for the tests of rulmo-data's
// commands run in the test's process.

#include "store/empty_base.h"
#include "tests/support/program_runs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace transfertest {

class ProgramFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("rulmo"));
        ASSERT_TRUE(testsupport::makeProgramFolder(m_folder));
        rulmo::base::makeEmptyBase(m_folder + QStringLiteral("/base"));
    }

    // The path of a table file of the base ("fuel" → ".../base/fuel.dbf").
    QString table(const char* name) const
    {
        return m_folder + QStringLiteral("/base/") + QString::fromLatin1(name) + QStringLiteral(".dbf");
    }

    QTemporaryDir m_dir;
    QString m_folder;
};

} // namespace transfertest
