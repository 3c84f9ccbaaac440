#pragma once
// A new database of the program's ten tables in a temporary base folder, made as the program is
// shipped with it; messages recorded instead of shown; readers of the files that bypass the data
// source (from the test support).

#include "dbase/dbf_table.h"
#include "store/user_messages.h"
#include "tests/support/print_qt.h"
#include "tests/support/table_files.h"
#include "tests/support/test_main.h"
#include "store/empty_base.h"

#include <QLocale>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace storetest {

using namespace Qt::StringLiterals;

inline const QStringList& keyTableNames()
{
    static const QStringList names {
        u"fuel"_s, u"metric"_s, u"pay"_s, u"place"_s, u"ptype"_s, u"run"_s, u"trans"_s, u"work"_s, u"wtype"_s};
    return names;
}

// The ten tables of a new database as the program is shipped with it: reserved rows, five
// units, counters at 0 (metric at 5), comments in memo files.
class BaseFolder : public testsupport::TableFolder
{
public:
    BaseFolder() { rulmo::base::makeEmptyBase(folder()); }

    qlonglong counter(const QString& table) const
    {
        auto file = dbase::Table::open(path(QStringLiteral("keytable")), dbase::OpenMode::Shared);
        for (std::uint32_t r = 0; r < file->recordCount(); ++r) {
            if (!file->isDeleted(r) && file->value(r, 0).toString() == table)
                return file->value(r, 1).toLongLong();
        }
        ADD_FAILURE() << "no counter for " << table.toStdString();
        return -1;
    }
};

// Records what the rules would show; answers questions from a queue (Yes when it runs dry).
class RecordingMessages : public store::UserMessages
{
public:
    struct Shown
    {
        QString caption;
        QString text;
    };
    std::vector<Shown> shown;
    QStringList questions;
    QStringList logLines;
    std::deque<bool> answers;

    void showMessage(const QString& caption, const QString& text) override { shown.push_back({caption, text}); }
    bool askYesNo(const QString& question) override
    {
        questions << question;
        if (answers.empty())
            return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void log(const QString& line) override { logLines << line; }
};

using testsupport::readWithDbfread;
using testsupport::useRussianSettings;

// Tests under the Russian regional settings, the C locale restored after each.
class RussianSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { useRussianSettings(); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace storetest
