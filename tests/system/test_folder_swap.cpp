// What a swap of a base folder leaves when a crash stops it, and what the next open makes of it:
// one folder under the base's name, old or new, its carried settings file with it, nothing else
// of the swap beside it, and nothing of anyone else's touched. A swap that runs holds the next
// opens off.

#include "system/folder_swap.h"

#include "system/error.h"
#include "tests/support/print_qt.h"
#include "tests/support/test_files.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// A folder of the parent, by name, with the contents of its file "which".
using Folders = std::map<QString, QByteArray>;

struct RecoveryCase
{
    const char* what;
    Folders before;
    QByteArray settingsBefore; // "" when there is no settings file
    QByteArray carried; // the settings file carried inside "base" or "base.restore-Ab12Cd"; "" for none
    const char* carrier;
    Folders after;
    QByteArray settingsAfter;
};

class FolderSwapTest : public ::testing::Test
{
protected:
    QString base() const { return dir.filePath(u"base"_s); }
    QString settings() const { return dir.filePath(u"rulmo.ini"_s); }

    void lay(const Folders& folders)
    {
        for (const auto& [name, which] : folders) {
            ASSERT_TRUE(QDir().mkpath(dir.filePath(name)));
            writeFile(dir.filePath(name + u"/which"_s), which);
        }
    }
    Folders folders() const
    {
        Folders found;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            found[name] = readFile(dir.filePath(name + u"/which"_s));
        return found;
    }

    QTemporaryDir dir;
};

TEST_F(FolderSwapTest, AnOpenPutsBackOrTidiesWhatAStoppedSwapLeft)
{
    const RecoveryCase cases[] = {
        {"nothing of a swap", {{u"base"_s, "old"}}, "old", "", "", {{u"base"_s, "old"}}, "old"},
        {"stopped before the old folder went aside", {{u"base"_s, "old"}, {u"base.restore-Ab12Cd"_s, "new"}}, "old",
            "new", "base.restore-Ab12Cd", {{u"base"_s, "old"}}, "old"},
        {"stopped with the old folder aside",
            {{u"base.restore-Ab12Cd.old"_s, "old"}, {u"base.restore-Ab12Cd"_s, "new"}}, "old", "new",
            "base.restore-Ab12Cd", {{u"base"_s, "old"}}, "old"},
        {"stopped after the new folder took the name", {{u"base.restore-Ab12Cd.old"_s, "old"}, {u"base"_s, "new"}},
            "old", "new", "base", {{u"base"_s, "new"}}, "new"},
        {"stopped before the old folder was removed", {{u"base.restore-Ab12Cd.old"_s, "old"}, {u"base"_s, "new"}},
            "new", "", "", {{u"base"_s, "new"}}, "new"},
        {"a first restore stopped before the swap", {{u"base.restore-Ab12Cd"_s, "new"}}, "", "new",
            "base.restore-Ab12Cd", {}, ""},
        {"a first restore stopped after the swap", {{u"base"_s, "new"}}, "", "new", "base", {{u"base"_s, "new"}},
            "new"},
        // Earlier versions set the old folder aside as "base.old": put back when nothing has the
        // name, left alone beside a base (it may be the user's own copy).
        {"an earlier version's stop", {{u"base.old"_s, "old"}}, "old", "", "", {{u"base"_s, "old"}}, "old"},
        {"a folder base.old beside the base", {{u"base.old"_s, "copy"}, {u"base"_s, "old"}}, "old", "", "",
            {{u"base.old"_s, "copy"}, {u"base"_s, "old"}}, "old"},
        {"other folders", {{u"base"_s, "old"}, {u"basement"_s, "x"}, {u"other.restore-Ab12Cd"_s, "y"}}, "old", "", "",
            {{u"base"_s, "old"}, {u"basement"_s, "x"}, {u"other.restore-Ab12Cd"_s, "y"}}, "old"},
    };
    for (const RecoveryCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, which] : folders())
            QDir(dir.filePath(name)).removeRecursively();
        QFile::remove(settings());
        lay(c.before);
        if (!c.settingsBefore.isEmpty())
            writeFile(settings(), c.settingsBefore);
        if (!c.carried.isEmpty())
            writeFile(dir.filePath(QString::fromLatin1(c.carrier) + u"/rulmo.ini.restore"_s), c.carried);

        rulmo::sys::recoverFolderSwap(base(), {settings()});
        EXPECT_EQ(folders(), c.after);
        EXPECT_EQ(QFileInfo::exists(settings()) ? readFile(settings()) : QByteArray(), c.settingsAfter);
        EXPECT_FALSE(QFileInfo::exists(base() + u"/rulmo.ini.restore"_s));
        rulmo::sys::recoverFolderSwap(base(), {settings()});
        EXPECT_EQ(folders(), c.after) << "a second open changes nothing more";
    }
}

TEST_F(FolderSwapTest, ASettingsCopyStoppedOnItsWayIsRemoved)
{
    lay({{u"base"_s, "old"}});
    writeFile(settings(), "old");
    writeFile(settings() + u".restore"_s, "half");
    rulmo::sys::recoverFolderSwap(base(), {settings()});
    EXPECT_FALSE(QFileInfo::exists(settings() + u".restore"_s));
    EXPECT_EQ(readFile(settings()), QByteArray("old"));
}

TEST_F(FolderSwapTest, ASwapCarriesItsFileAndLeavesNothingBeside)
{
    lay({{u"base"_s, "old"}});
    writeFile(settings(), "old");
    {
        rulmo::sys::FolderSwap swap(base(), {settings()});
        writeFile(swap.newFolder() + u"/which"_s, "new");
        writeFile(swap.carriedPath(settings()), "new");
        // While it runs, an open leaves its folder alone.
        rulmo::sys::recoverFolderSwap(base(), {settings()});
        EXPECT_TRUE(QFileInfo(swap.newFolder()).isDir());
        swap.swapIn();
        EXPECT_THROW(swap.swapIn(), rulmo::FileError);
    }
    EXPECT_EQ(folders(), (Folders {{u"base"_s, "new"}}));
    EXPECT_EQ(readFile(settings()), QByteArray("new"));
    EXPECT_EQ(QDir(base()).entryList(QDir::Files), QStringList {u"which"_s});
}

TEST_F(FolderSwapTest, ASwapDroppedBeforeItsEndChangesNothing)
{
    lay({{u"base"_s, "old"}});
    {
        rulmo::sys::FolderSwap swap(base());
        writeFile(swap.newFolder() + u"/which"_s, "new");
    }
    EXPECT_EQ(folders(), (Folders {{u"base"_s, "old"}}));
}

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
